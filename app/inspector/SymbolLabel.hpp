#pragma once
// A caption-font text with a symbol before it, both in one colour: a note (secondary) or a
// warning (orange). The symbol is a freedesktop icon name: the desktop theme's "-symbolic" variant,
// else the drawing bundled with the application.
//
// GUI thread.

#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;

namespace ostraline {

// The symbol named `name`: the theme's symbolic icon, else the bundled one (null when neither).
QIcon inspectorSymbol(const QString& name);

class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    enum class Kind { note, warning };

    SymbolLabel(const QString& symbolName, Kind kind, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    Kind kind() const { return kind_; }
    QString symbolName() const { return symbolName_; }
    // The colour of the text and the symbol.
    QColor colour() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();

    QString symbolName_;
    Kind kind_;
    QLabel* icon_;
    QLabel* text_;
};

} // namespace ostraline
