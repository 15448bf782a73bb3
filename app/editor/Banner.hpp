#pragma once
// One line above the editor's screens that tells the user something: a symbol and a text in the
// callout font, 8 points in from every edge, across the whole width with the content at the leading
// edge, over a wash of its tint at 0.15 opacity. The retake banner adds a second line, a flexible
// space and a "Dismiss" link.
//
// GUI thread.

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace ostraline {

class Banner : public QWidget {
    Q_OBJECT
public:
    explicit Banner(QWidget* parent = nullptr);

    // The symbol by its freedesktop name, drawn with the style's `fallback` when the theme lacks it.
    void setSymbol(const char* name, int fallback);
    const QString& symbol() const { return symbol_; }
    void setText(const QString& text);
    QString text() const;
    void setTint(const QColor& tint);
    const QColor& tint() const { return tint_; }

    // The second line, shown when it has a text.
    void setDetail(const QString& detail);
    QString detail() const;
    // Adds the "Dismiss" link at the trailing edge; it emits dismissed().
    void addDismiss();
    QPushButton* dismissButton() const { return dismiss_; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshSymbol();

    QString symbol_;
    int fallback_ = 0;
    QColor tint_;
    QLabel* icon_;
    QLabel* text_;
    QLabel* detail_;
    QPushButton* dismiss_ = nullptr;
};

} // namespace ostraline
