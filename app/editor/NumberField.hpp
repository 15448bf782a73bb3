#pragma once
// A short text field for one real number: it shows the value with two decimals in the user's locale
// (following changes of the locale) in digits of one width, and when the user commits an entry
// (Return, or leaving a field they typed in) that reads as a finite number in that locale, it reports
// it. Any other text changes nothing and the field shows its value again. setValue() never reports.
//
// GUI thread.

#include <QLineEdit>
#include <QLocale>
#include <optional>

namespace ostraline {

class NumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberField(int width, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }

    // The number a text reads as in `locale`: finite numbers only ("nan", "inf" and overflowing
    // exponents read as none).
    static std::optional<double> read(const QString& text, const QLocale& locale);
    // Two decimals in `locale`.
    static QString format(double value, const QLocale& locale);

signals:
    void entered(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void commit();
    void display(double value);

    double value_ = 0;
};

} // namespace ostraline
