#pragma once
// A push button whose action removes something ("Remove Music", "Remove"): red text, so that it
// stands apart from the buttons beside it.
//
// GUI thread.

#include <QPushButton>

namespace ostraline {

class DestructiveButton : public QPushButton {
    Q_OBJECT
public:
    explicit DestructiveButton(const QString& text, QWidget* parent = nullptr);
};

} // namespace ostraline
