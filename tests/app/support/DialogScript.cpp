#include "app/support/DialogScript.hpp"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

namespace ostraline::test {

DialogScript::DialogScript(std::deque<Step> steps, std::chrono::milliseconds patience)
    : steps_(std::move(steps))
    , patience_(patience) {
    clock_.start();
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

void DialogScript::poll() {
    // A combo box's list is a popup above its dialog: it is what the next step acts on.
    QWidget* modal = QApplication::activePopupWidget();
    if (!modal) modal = QApplication::activeModalWidget();
    if (!modal || steps_.empty()) return;
    if (clock_.elapsed() > patience_.count()) {
        ADD_FAILURE() << "the dialog script is stuck with " << steps_.size() << " steps left";
        steps_.clear();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        return;
    }
    if (steps_.front()(modal)) steps_.pop_front();
}

} // namespace ostraline::test
