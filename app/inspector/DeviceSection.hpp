#pragma once
// "Device": the drawn device around the recording, one of the built-in devices or none, and an
// orange note when the recording's shape differs so much from the device's screen that it will be
// letterboxed inside it. Writes need no refresh step.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"

#include <optional>

class QComboBox;
class QLabel;

namespace ostraline {

class EditorSession;

class DeviceSection : public InspectorSection {
    Q_OBJECT
public:
    explicit DeviceSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    // The letterbox note for the project's recording and device, or none when it is not due.
    static std::optional<QString> letterboxNote(const Project& project);

    QComboBox* framePicker() const { return frame_; }
    // The note's row (shown only when due) and its text.
    QWidget* letterboxRow() const { return noteRow_; }
    QLabel* letterboxText() const { return noteText_; }

private:
    EditorSession& session_;
    QComboBox* frame_;
    QWidget* noteRow_;
    QLabel* noteText_;
};

} // namespace ostraline
