/*
 * Shows the length and pixel size of the project's source and passes three button clicks on to the
 * session. refresh() sends the numbers through the two static formatters, which rely on whole() to
 * turn away values that a 64-bit integer cannot hold, since casting those would be undefined.
 */
#include "inspector/RecordingSection.hpp"

#include "session/EditorSession.hpp"

#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <cstdint>
#include <optional>

namespace ostraline {

namespace {

// The number truncated toward zero, when it is finite and a 64-bit integer holds it.
std::optional<std::int64_t> whole(double value) {
    // A double holds 2^63 exactly, but not the largest 64-bit integer, 2^63 - 1. So the upper test
    // refuses the limit itself, while the lower one lets -2^63 through, which fits.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || value >= limit || value < -limit) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(value));
}

const QString unknown = QStringLiteral("\u2014");

QLabel* valueText(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

QString RecordingSection::formatLength(double seconds) {
    const std::optional<std::int64_t> total = whole(seconds);
    // The test on seconds catches values such as -0.5, which truncate to 0 and would otherwise
    // read "0:00".
    if (!total || *total < 0 || seconds < 0) return unknown;
    const long long minutes = *total / 60;
    // For 3725.8 the total is 3725, the minutes are 62 and the rest is 3725 - 3720 = 5, giving
    // "62:05".
    const long long rest = *total - minutes * 60;
    return QString::asprintf("%lld:%02lld", minutes, rest);
}

QString RecordingSection::formatSize(Size size) {
    // Each side is judged on its own, so an infinite width beside a height of 1080 gives "—×1080".
    const auto number = [](double value) {
        const std::optional<std::int64_t> n = whole(value);
        return n ? QString::asprintf("%lld", static_cast<long long>(*n)) : unknown;
    };
    return number(size.width) + QStringLiteral("\u00d7") + number(size.height);
}

RecordingSection::RecordingSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Recording"), parent)
    , session_(session)
    , length_(valueText(this))
    , source_(valueText(this)) {
    // Both labels stay empty until the first refresh().
    addRow(QStringLiteral("Length"), length_);
    addRow(QStringLiteral("Source"), source_);

    retake_ = new QPushButton(QStringLiteral("Re-record, Keep the Edit"), this);
    retake_->setToolTip(QStringLiteral("Record again. Your look and settings carry over."));
    addRow(retake_);
    replace_ = new QPushButton(QStringLiteral("Replace with a Video File\u2026"), this);
    replace_->setToolTip(QStringLiteral("Swap in an existing movie and keep the edit"));
    addRow(replace_);
    open_ = new QPushButton(QStringLiteral("Open Another Project\u2026"), this);
    addRow(open_);
    connect(retake_, &QPushButton::clicked, this, [this] { session_.startRetake(); });
    connect(replace_, &QPushButton::clicked, this, [this] { session_.replaceRecordingFromFile(); });
    connect(open_, &QPushButton::clicked, this, [this] { session_.open(); });
}

void RecordingSection::refresh(const Project& project) {
    length_->setText(formatLength(project.source.duration));
    source_->setText(formatSize(project.source.size));
}

} // namespace ostraline
