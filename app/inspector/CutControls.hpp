#pragma once
// The screen page's "Cut" section: marks an in and an out point at the playhead (output time),
// removes the stretch between them as a manual cut, clears the marks, and lists the stored cuts
// (source time, sorted by start) to restore one at a time or all at once. Marking and removing are
// the session's; restoring is an edit of the project's cuts followed by the refresh steps.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"
#include "model/Span.hpp"

#include <QString>
#include <optional>
#include <vector>

class QFrame;
class QPushButton;
class QVBoxLayout;

namespace ostraline {

class EditorSession;

class CutControls : public InspectorSection {
    Q_OBJECT
public:
    // The status line under the buttons, from the two marks (seconds of output time).
    struct Status {
        QString text;
        // Orange when it calls for action, else the secondary colour.
        bool warning;
        // A readout of numbers (digits of one width) rather than a hint.
        bool numbers;
        friend bool operator==(const Status&, const Status&) = default;
    };
    static Status status(std::optional<double> in, std::optional<double> out);
    // Whether "Remove" can be pressed: both marks, more than 0.05 s apart.
    static bool canRemove(std::optional<double> in, std::optional<double> out);
    // "1.00s – 2.50s".
    static QString spanText(const Span& cut);

    explicit CutControls(EditorSession& session, QWidget* parent = nullptr);

    // The controls read the session only.
    void refresh(const Project& project) override;

private:
    void showSession();
    void showCuts(const std::vector<Span>& cuts);
    // Removes the cuts `restores` picks from the document (without one, nothing), then refreshes.
    void restore(const std::function<bool(const Span&)>& restores);

    EditorSession& session_;
    QPushButton* remove_;
    QPushButton* clear_;
    QLabel* status_;
    QFrame* divider_;
    QWidget* list_;
    QVBoxLayout* rows_;
    QPushButton* restoreAll_;
    std::vector<Span> listed_;
};

} // namespace ostraline
