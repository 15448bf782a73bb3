#pragma once
// The sheet shown over the main window before the first recording (and from "Permissions…"): what
// each of the four permissions is for and what is lost without it, which are granted, a way to ask
// for each or to open where it is set up, and a footer button that runs the application's continue
// action. It keeps no state: every row and the footer follow the permissions model. It refreshes
// the model when it is shown and whenever the application becomes active while it is shown.
//
// A window-modal dialog with no dismiss action of its own: Escape and the window's close button do
// nothing; only the footer button, through the continue action, closes it. GUI thread.

#include "shell/Permissions.hpp"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace ostraline {

class PermissionRow;

class OnboardingView : public QDialog {
    Q_OBJECT
public:
    // `permissions` must outlive the sheet; `onContinue` runs when the footer button is pressed.
    OnboardingView(Permissions& permissions, std::function<void()> onContinue, QWidget* parent = nullptr);
    ~OnboardingView() override;

    // Escape and closing the window do nothing: the sheet is left through its footer button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Permissions& permissions_;
    std::function<void()> onContinue_;
    std::vector<PermissionRow*> rows_;
    QLabel* footerNote_ = nullptr;
    QPushButton* continueButton_ = nullptr;
};

} // namespace ostraline
