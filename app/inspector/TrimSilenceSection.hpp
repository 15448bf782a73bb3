#pragma once
// The audio page's "Trim silence" section: "Remove dead air" and, only while it is on, the
// detection's sensitivity and shortest gap, a note on the gap, "Re-analyse" (or the progress of
// the analysis under way) and the summary of what the stored silences remove. Every change hands a
// whole SilenceTrim, as shown with the one field changed (the padding, which has no control, as
// shown), to the session; the section writes nothing itself.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"
#include "model/AudioSettings.hpp"

#include <functional>

class QCheckBox;
class QPushButton;

namespace ostraline {

class BusyIndicator;
class ContinuousSlider;
class EditorSession;
class SymbolLabel;

class TrimSilenceSection : public InspectorSection {
    Q_OBJECT
public:
    explicit TrimSilenceSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    // "Gaps under 1.3s are left alone." for a shortest gap of 1.26 s.
    static QString gapNote(double minimumSilence);

private:
    void show(const SilenceTrim& silence);
    void showSession();
    void setSilence(const std::function<void(SilenceTrim&)>& change);

    EditorSession& session_;
    SilenceTrim shown_;
    QCheckBox* enabled_;
    ContinuousSlider* sensitivity_;
    ContinuousSlider* shortestGap_;
    QLabel* gapNote_;
    QWidget* analysis_;
    QPushButton* reanalyse_;
    BusyIndicator* analysing_;
    SymbolLabel* summary_;
};

} // namespace ostraline
