#pragma once
// The audio page's "Captions" section, one of three layouts: with a caption track in
// the shown project, how the captions look (shown or not, word highlight, position, size) and
// "Remove"; otherwise, while a transcription runs, its progress; otherwise the language to
// transcribe in and "Generate Captions". Track edits change the open document in place (only while
// it has a caption track) and need no refresh step; generating is the session's.
//
// "Generate Captions" is offered for the open document's own audio: disabled when the movie is
// counted to hold no audio track (not by how the last recording was set up).
//
// GUI thread.

#include "inspector/InspectorSection.hpp"
#include "model/CaptionTrack.hpp"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace ostraline {

class BusyIndicator;
class ContinuousSlider;
class EditorSession;
class SegmentedPicker;
class SymbolLabel;

class CaptionControls : public InspectorSection {
    Q_OBJECT
public:
    enum class Layout { track, progress, generation };

    // Whether "Generate Captions" can be pressed and the note below it.
    struct Generation {
        bool enabled;
        QString note;
        friend bool operator==(const Generation&, const Generation&) = default;
    };
    // From whether a document is open, its movie's counted audio tracks (none while not yet
    // counted: it may have audio) and whether any transcription language is installed.
    static Generation generation(bool hasDocument, std::optional<int> audioTrackCount, bool hasLocales);
    // "12 lines".
    static QString lineCount(std::size_t cues);

    explicit CaptionControls(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;
    Layout shownLayout() const { return layout_; }

private:
    void showSessionState();
    void showTrack(const CaptionTrack& track);
    void showLocales();
    // Changes the open document's caption track, only while it has one.
    void editTrack(const std::function<void(CaptionTrack&)>& change);
    void setStyle(const std::function<void(CaptionStyle&)>& change);

    EditorSession& session_;
    std::optional<CaptionTrack> shown_;
    Layout layout_ = Layout::generation;

    // The rows of each layout.
    std::vector<QWidget*> trackRows_;
    std::vector<QWidget*> generationRows_;

    QCheckBox* showCaptions_;
    QCheckBox* highlight_;
    SegmentedPicker* position_;
    ContinuousSlider* size_;
    QLabel* lines_;

    BusyIndicator* progress_;

    SymbolLabel* noLanguage_;
    QComboBox* language_;
    QPushButton* generate_;
    QLabel* note_;
};

} // namespace ostraline
