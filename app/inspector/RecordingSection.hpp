#pragma once
// "Recording": the recorded movie's length (cuts not subtracted) and pixel size, and the three ways
// to change what is edited: record again keeping the edit, put a movie file in place of the
// recording, or open another project. Each button makes one call of the session, which reports its
// own failures.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"

class QLabel;
class QPushButton;

namespace ostraline {

class EditorSession;

class RecordingSection : public InspectorSection {
    Q_OBJECT
public:
    explicit RecordingSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    // "m:ss" of the whole seconds (no hours: 3725 s is "62:05"); "—" for a negative, infinite or
    // not-a-number time or one beyond 2^63 s.
    static QString formatLength(double seconds);
    // "1920×1080" of the whole pixels; "—" in place of a number that is not finite or beyond the
    // range of a 64-bit integer.
    static QString formatSize(Size size);

    QLabel* lengthText() const { return length_; }
    QLabel* sourceText() const { return source_; }
    QPushButton* retakeButton() const { return retake_; }
    QPushButton* replaceButton() const { return replace_; }
    QPushButton* openButton() const { return open_; }

private:
    EditorSession& session_;
    QLabel* length_;
    QLabel* source_;
    QPushButton* retake_;
    QPushButton* replace_;
    QPushButton* open_;
};

} // namespace ostraline
