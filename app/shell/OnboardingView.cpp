/*
 * Shows the sheet that asks for the permissions: a header, one row per item and a footer with the
 * continue button. The rows store no permission state; each reads the shared Permissions object
 * when refreshed. A click in a row asks that object to request the permission or open its
 * settings, its change signals lead to OnboardingView::refresh(), and that updates the rows and
 * then the footer. Showing the sheet or coming back to the application asks the object to look
 * again. The object must outlive the view, since the view and its rows hold references to it.
 */
#include "shell/OnboardingView.hpp"

#include "shell/Symbols.hpp"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <array>

namespace ostraline {

namespace {

using Item = Permissions::Item;
using State = Permissions::State;

constexpr int sheetWidth = 560;

// What a row says about its item.
struct ItemTexts {
    const char* symbol;
    const char* title;
    const char* purpose;
    const char* consequence;
    bool consequenceIsWarning; // orange; otherwise the secondary colour
};

ItemTexts textsFor(Item item) {
    switch (item) {
    case Item::screenRecording:
        return {"video-display", "Screen Recording", "Capture your screen. Nothing works without this.",
                "Recording cannot start.", true};
    case Item::accessibility:
        return {"input-mouse", "Accessibility",
                "Read clicks and keystrokes, so zooms land on what you clicked.",
                "Zooms fall back to guessing from where the pointer rests, which is vaguer.", false};
    case Item::microphone:
        return {"audio-input-microphone", "Microphone", "Record your voice alongside the screen.",
                "Recordings will have no voice in them.", false};
    case Item::speech:
        return {"media-view-subtitles", "Speech Recognition",
                "Generate captions, transcribed on this computer.", "Captions cannot be generated.", false};
    }
    // Reached only for a value that no case handles; QString::fromUtf8() turns the null pointers
    // into null strings.
    return {};
}

// Where the session itself cannot be recorded, "Allow" cannot help: the row says what will.
constexpr const char* needsX11SessionText =
    "Screen recording needs an X11 session. Log in to an X11 (Xorg) session, then relaunch.";

// The platform's text styles, scaled from the application's font (whose size the desktop sets).
qreal basePixelSize() {
    const QFont font = QApplication::font();
    // A font is sized either in pixels or in points; pixelSize() is -1 when points were used.
    if (font.pixelSize() > 0) return font.pixelSize();
    // Converts at 96 dots per inch with 72 points to the inch: 10 points give 10 × 96 / 72 = 13.33
    // pixels.
    return font.pointSizeF() * 96.0 / 72.0;
}

QFont fontOfPixelSize(qreal pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    // Whole pixels, and at least 1, because setPixelSize() does not accept zero or less.
    font.setPixelSize(qMax(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

QFont calloutFont(QFont::Weight weight = QFont::Normal) {
    // A base of 13.33 pixels gives 12.3, which is rounded to 12.
    return fontOfPixelSize(basePixelSize() * 12.0 / 13.0, weight);
}

QFont captionFont() {
    // The floor of 10 keeps small text readable: a base of 12 pixels would give 9.2 and gets 10
    // instead.
    return fontOfPixelSize(qMax<qreal>(10, basePixelSize() * 10.0 / 13.0));
}

QColor orange() {
    return QColor(0xf0, 0x8a, 0x00);
}
QColor green() {
    return QColor(0x2e, 0xb0, 0x4f);
}
QColor secondary(const QWidget* widget) {
    // Starts from the widget's own text colour, so it suits light and dark themes. The result is a
    // fixed colour: a label given it does not follow a later change of theme.
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.55);
    return colour;
}

QString colourName(const QColor& colour) {
    // The form #AARRGGBB keeps the alpha, and Qt style sheets read it.
    return colour.name(QColor::HexArgb);
}

void setTextColour(QLabel* label, const QColor& colour) {
    // Changes one role in a copy of the label's palette, so its other colours stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    // Without this QLabel guesses the format and could read a text as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A button in the accent colour (the prominent style); `large` for the footer's.
QPushButton* prominentButton(const QString& text, bool large, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    const QPalette palette = button->palette();
    // The palette's colours are written into the style sheet once, when the button is made. The
    // large form gets a radius of 6 and a padding of 7 by 18 pixels, the small one 5 and 3 by 10;
    // darker(120) divides the brightness by 1.2 while the button is pressed.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                       " padding: %4px %5px; }"
                       "QPushButton:pressed { background: %6; }")
            .arg(colourName(palette.color(QPalette::Highlight)),
                 colourName(palette.color(QPalette::HighlightedText)), QString::number(large ? 6 : 5),
                 QString::number(large ? 7 : 3), QString::number(large ? 18 : 10),
                 colourName(palette.color(QPalette::Highlight).darker(120))));
    button->setFont(large ? fontOfPixelSize(basePixelSize()) : calloutFont());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The list's background: the secondary background colour in a rounded rectangle.
class RoundedPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        // A factor of 106 makes the window colour slightly darker. The corners outside the path
        // are not painted, so the parent's background shows there.
        painter.fillPath(path, palette().color(QPalette::Window).darker(106));
    }
};

// The "Required" tag: small semibold text on an orange capsule at 0.2 opacity.
class RequiredTag : public QLabel {
public:
    explicit RequiredTag(QWidget* parent)
        : QLabel(QStringLiteral("Required"), parent) {
        setObjectName(QStringLiteral("requiredTag"));
        setFont(fontOfPixelSize(9, QFont::DemiBold));
        setContentsMargins(5, 1, 5, 1);
        // Keeps the tag at its size hint, so that the capsule hugs the text and is not stretched
        // by the title line.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = orange();
        fill.setAlphaF(0.2);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A radius of half the height makes the ends semicircles: a tag 17 pixels high leaves an
        // area of 16 after the inset, and so a radius of 8.
        painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
        // Must end here: QLabel::paintEvent() opens its own painter on this widget, and a widget
        // can have only one active at a time. The text then lands on top of the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// One permission: its symbol, title, purpose, what is lost while it is not granted, and its state
// control (the green check, "Allow" or "Open Settings").
class PermissionRow : public QWidget {
public:
    // Builds the controls for all states once; refresh() at the end chooses the one to show, and
    // later refreshes only switch between them.
    PermissionRow(Permissions& permissions, Item item, QWidget* parent)
        : QWidget(parent)
        , permissions_(permissions)
        , item_(item) {
        const ItemTexts texts = textsFor(item);
        setObjectName(QStringLiteral("row-") + Permissions::name(item));

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(12);

        symbol_ = new QLabel(this);
        symbol_->setObjectName(QStringLiteral("symbol"));
        // A fixed column keeps the titles of all rows in line, however wide their symbols are. The
        // divider's indent in OnboardingView counts on this width.
        symbol_->setFixedWidth(26);
        symbol_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        symbol_->setContentsMargins(0, 2, 0, 0);
        layout->addWidget(symbol_, 0, Qt::AlignTop);

        // A local despite its trailing underscore; the row's layout takes it over below.
        auto* texts_ = new QVBoxLayout;
        texts_->setSpacing(3);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        auto* title = textLabel(QString::fromUtf8(texts.title), calloutFont(QFont::Medium), this);
        title->setObjectName(QStringLiteral("title"));
        title->setWordWrap(false);
        titleLine->addWidget(title);
        if (item == Item::screenRecording) titleLine->addWidget(new RequiredTag(this), 0, Qt::AlignVCenter);
        titleLine->addStretch();
        texts_->addLayout(titleLine);
        auto* purpose = textLabel(QString::fromUtf8(texts.purpose), captionFont(), this);
        purpose->setObjectName(QStringLiteral("purpose"));
        setTextColour(purpose, secondary(this));
        texts_->addWidget(purpose);
        consequence_ = textLabel(QString::fromUtf8(texts.consequence), captionFont(), this);
        consequence_->setObjectName(QStringLiteral("consequence"));
        setTextColour(consequence_, texts.consequenceIsWarning ? orange() : secondary(this));
        texts_->addWidget(consequence_);
        layout->addLayout(texts_, 1);

        // The order in which pages are added is their index: 0 the check, 1 "Allow", 2 "Open
        // Settings". refresh() selects by these numbers, so keep both in step.
        control_ = new QStackedWidget(this);
        // The same width for each state, so the texts beside it do not wrap differently when the
        // control changes.
        control_->setFixedWidth(108);
        auto* check = new QLabel(this);
        check->setObjectName(QStringLiteral("granted"));
        check->setAccessibleName(QStringLiteral("On"));
        check->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        check->setPixmap(symbolPixmap(QStringLiteral("emblem-ok"), 18, green(), devicePixelRatioF()));
        control_->addWidget(check);
        allow_ = prominentButton(QStringLiteral("Allow"), false, this);
        allow_->setObjectName(QStringLiteral("allow"));
        // Push buttons in a dialog are auto-default, so one with the focus would take over the
        // Enter key from the continue button.
        allow_->setAutoDefault(false);
        control_->addWidget(rightAligned(allow_));
        openSettings_ = new QPushButton(QStringLiteral("Open Settings"), this);
        openSettings_->setObjectName(QStringLiteral("openSettings"));
        openSettings_->setFont(calloutFont());
        openSettings_->setAutoDefault(false);
        control_->addWidget(rightAligned(openSettings_));
        // Lets the stack be no higher than its size hint, so it stays at the top beside the title.
        control_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
        layout->addWidget(control_, 0, Qt::AlignTop | Qt::AlignRight);

        // "Allow" runs as a task: the row follows the model when the answer comes.
        connect(allow_, &QPushButton::clicked, this, [this] { permissions_.request(item_); });
        connect(openSettings_, &QPushButton::clicked, this, [this] { permissions_.openSettings(item_); });
        refresh();
    }

    void refresh() {
        const State state = permissions_.state(item_);
        const bool granted = state == State::granted;
        symbol_->setPixmap(symbolPixmap(QString::fromUtf8(textsFor(item_).symbol), 16,
                                        granted ? green() : secondary(this), devicePixelRatioF()));
        // Hiding the line makes the row lower, and the sheet's layout shrinks the dialog with it.
        consequence_->setVisible(!granted);
        // Set on each refresh in both directions, so the usual text returns when the X11 hint no
        // longer applies.
        if (item_ == Item::screenRecording)
            consequence_->setText(QString::fromUtf8(
                permissions_.needsX11Session() ? needsX11SessionText : textsFor(item_).consequence));
        // Any state other than granted and notAsked leads to the settings page.
        control_->setCurrentIndex(granted ? 0 : state == State::notAsked ? 1 : 2);
    }

private:
    // A stacked widget stretches its page over its whole area; the box takes that stretch, and the
    // button keeps its own width at the right edge.
    QWidget* rightAligned(QWidget* widget) {
        auto* box = new QWidget(this);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        layout->addWidget(widget);
        return box;
    }

    Permissions& permissions_;
    Item item_;
    QLabel* symbol_ = nullptr;
    QLabel* consequence_ = nullptr;
    QStackedWidget* control_ = nullptr;
    QPushButton* allow_ = nullptr;
    QPushButton* openSettings_ = nullptr;
};

OnboardingView::OnboardingView(Permissions& permissions, std::function<void()> onContinue, QWidget* parent)
    : QDialog(parent)
    , permissions_(permissions)
    , onContinue_(std::move(onContinue)) {
    setObjectName(QStringLiteral("onboarding"));
    // Blocks input to the parent window while the sheet is open, but not to unrelated windows.
    setWindowModality(Qt::WindowModal);
    // No close button of its own where the window manager honours it.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    setWindowTitle(QStringLiteral("Set up Ostraline"));

    // 560 wide; as high as the rows need at that width, following them as they change.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Holds the dialog at its layout's size hint: the user cannot resize it, and it follows when a
    // row gains or loses a line.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A spacer without height that gives the layout its width, because a resize() would be
    // overruled by the size constraint.
    layout->addSpacerItem(new QSpacerItem(sheetWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));

    // Header.
    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 34, 0, 26);
    header->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("headerSymbol"));
    symbol->setPixmap(symbolPixmap(QStringLiteral("media-record"), 44, palette().color(QPalette::Highlight),
                                   devicePixelRatioF()));
    header->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = textLabel(QStringLiteral("Set up Ostraline"), fontOfPixelSize(22, QFont::DemiBold), this);
    title->setObjectName(QStringLiteral("headerTitle"));
    title->setWordWrap(false);
    header->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle =
        textLabel(QStringLiteral("Linux desktops grant these in different places, and do not say what "
                                 "you lose without them. Here is what each one is for."),
                  calloutFont(), this);
    subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    subtitle->setAlignment(Qt::AlignHCenter);
    // A wrapping label has no natural width, so this decides where the lines break.
    subtitle->setFixedWidth(420);
    setTextColour(subtitle, secondary(this));
    header->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addLayout(header);

    // The permission list.
    auto* listMargins = new QHBoxLayout;
    listMargins->setContentsMargins(28, 0, 28, 0);
    auto* panel = new RoundedPanel(this);
    panel->setObjectName(QStringLiteral("permissionList"));
    auto* list = new QVBoxLayout(panel);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (Item item : Permissions::allItems) {
        // Empty only before the first row, so dividers stand between rows and not above the first
        // or below the last.
        if (!rows_.empty()) {
            auto* divider = new QFrame(panel);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setFixedHeight(1);
            // A plain line frame is drawn in the WindowText colour, so lowering that colour's
            // alpha makes the divider faint.
            QPalette palette = divider->palette();
            QColor line = palette.color(QPalette::WindowText);
            line.setAlphaF(0.12);
            palette.setColor(QPalette::WindowText, line);
            divider->setPalette(palette);
            auto* indent = new QHBoxLayout;
            // Starts the line under the titles: the row's left margin of 14, the symbol column of
            // 26 and the spacing of 12 make 52. Change it together with them.
            indent->setContentsMargins(52, 0, 0, 0);
            indent->addWidget(divider);
            list->addLayout(indent);
        }
        // The panel owns the row as its parent; rows_ only keeps pointers for refresh().
        auto* row = new PermissionRow(permissions_, item, panel);
        rows_.push_back(row);
        list->addWidget(row);
    }
    listMargins->addWidget(panel);
    layout->addLayout(listMargins);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(28, 22, 28, 22);
    // Text and colour come from refresh(), as does the text of the button below.
    footerNote_ = textLabel(QString(), captionFont(), this);
    footerNote_->setObjectName(QStringLiteral("footerNote"));
    footer->addWidget(footerNote_, 1);
    continueButton_ = prominentButton(QString(), true, this);
    continueButton_->setObjectName(QStringLiteral("continue"));
    // Enter presses this button.
    continueButton_->setDefault(true);
    footer->addWidget(continueButton_);
    layout->addLayout(footer);

    // Works whether or not recording is permitted. The view does not close itself here; what
    // happens next is up to the callback.
    connect(continueButton_, &QPushButton::clicked, this, [this] {
        if (onContinue_) onContinue_();
    });
    // One slot serves all the signals, since it reads everything again and need not know which
    // item changed.
    for (auto signal :
         {&Permissions::screenRecordingChanged, &Permissions::accessibilityChanged,
          &Permissions::microphoneChanged, &Permissions::speechChanged, &Permissions::needsX11SessionChanged})
        connect(&permissions_, signal, this, &OnboardingView::refresh);
    // Permissions set up elsewhere while the sheet is open show once the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A hidden sheet skips the check; showEvent() makes up for it at the next showing.
        if (state == Qt::ApplicationActive && isVisible()) permissions_.refresh();
    });
    // Fills in the footer before the first showing, so the sheet already has its right size.
    refresh();
}

OnboardingView::~OnboardingView() = default;

// QDialog sends both Escape and a close request here. Doing nothing keeps the sheet open even
// where the window manager still shows a close button; code can still close it with accept() or
// hide().
void OnboardingView::reject() {}

void OnboardingView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Looks again at each showing, because permissions may have changed while the sheet was
    // hidden; differences arrive through the change signals.
    permissions_.refresh();
}

// Brings the widgets in line with what the model holds now. Unlike permissions_.refresh(), it does
// not ask the model to check again, so it can serve as the slot for the model's own signals.
void OnboardingView::refresh() {
    for (PermissionRow* row : rows_)
        row->refresh();
    // Only this item decides the footer; the others may be missing and the sheet still says it is
    // ready.
    const bool ready = permissions_.screenRecording() == State::granted;
    footerNote_->setText(ready ? QStringLiteral("You are ready to record.")
                               : QStringLiteral("Screen Recording is required before you can record."));
    setTextColour(footerNote_, ready ? secondary(this) : orange());
    continueButton_->setText(ready ? QStringLiteral("Start") : QStringLiteral("Continue Anyway"));
}

} // namespace ostraline
