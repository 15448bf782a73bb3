// The onboarding sheet over a permissions model with set probes: what each row and the footer
// show for the states, that the sheet follows the model, refreshes when shown and when the
// application becomes active, and that its buttons call the model and the continue action.

#include "app/shell/ShellTestSupport.hpp"
#include "app/support/AppTestSupport.hpp"
#include "shell/OnboardingView.hpp"
#include "support/Processes.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

// Drives the onboarding sheet through a permissions model whose answers come from probes the tests
// can set. A test writes states into the probes, has the model read them again, by setStates, by
// showing the sheet, by activating the application or by a click, and then finds child widgets by
// object name to see what changed. The order of the members matters: the model is made from the
// fixture, and the view is given the model and an action that counts into `continued`, so the view
// is built last and destroyed first.
struct Sheet {
    PermissionsFixture fixture;
    std::unique_ptr<Permissions> permissions = fixture.make();
    int continued = 0;
    OnboardingView view{*permissions, [this] { ++continued; }};

    // Rows are found by object name, "row-" and the name the model gives the item, such as
    // "row-microphone". The names inside a row, such as "allow", repeat from row to row, so the
    // lookups below start from the row and not from the view.
    QWidget* row(Item item) const {
        return view.findChild<QWidget*>(QStringLiteral("row-") + Permissions::name(item));
    }
    template <class T> T* in(Item item, const char* name) const {
        return row(item)->findChild<T*>(QString::fromLatin1(name));
    }
    bool shows(Item item, const char* name) const {
        QWidget* widget = row(item)->findChild<QWidget*>(QString::fromLatin1(name));
        // isVisibleTo asks whether the widget would be seen if the view were, so this also works
        // on a sheet that was never shown, where isVisible would be false throughout. A missing
        // widget counts as not shown.
        return widget != nullptr && widget->isVisibleTo(&view);
    }
    QString footerNote() const { return view.findChild<QLabel*>(QStringLiteral("footerNote"))->text(); }
    QPushButton* continueButton() const { return view.findChild<QPushButton*>(QStringLiteral("continue")); }

    void setStates(States states) {
        // Setting the probes alone changes nothing on the sheet; the refresh makes the model read
        // them and the sheet follow.
        fixture.probes->states = states;
        permissions->refresh();
    }
};

// How many pixels of a widget's picture are orange.
int orangePixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The ranges take in shades around orange: (255, 149, 0) counts, while a red such as
            // (255, 59, 48) fails on green and a mid grey (128, 128, 128) fails on red. Pixels at
            // the edges of letters blend with the background and may fall outside, so callers ask
            // for more than 20 and not for an exact number.
            if (c.red() > 190 && c.green() > 90 && c.green() < 180 && c.blue() < 90) ++count;
        }
    return count;
}

TEST(OnboardingView, EachRowShowsItsItemAndTheRightStateControl) {
    struct Texts {
        Item item;
        const char* title;
        const char* purpose;
        const char* consequence;
    };
    // The entries stand in the same order as the values in States, because the loop below uses one
    // index for both: index 2 is the microphone in each.
    const std::vector<Texts> texts = {
        {Item::screenRecording, "Screen Recording", "Capture your screen. Nothing works without this.",
         "Recording cannot start."},
        {Item::accessibility, "Accessibility",
         "Read clicks and keystrokes, so zooms land on what you clicked.",
         "Zooms fall back to guessing from where the pointer rests, which is vaguer."},
        {Item::microphone, "Microphone", "Record your voice alongside the screen.",
         "Recordings will have no voice in them."},
        {Item::speech, "Speech Recognition", "Generate captions, transcribed on this computer.",
         "Captions cannot be generated."},
    };
    struct Case {
        const char* name;
        States states;
        const char* footer;
        const char* button;
    };
    const std::vector<Case> cases = {
        {"nothing granted",
         {State::notAsked, State::notAsked, State::denied, State::notAsked},
         "Screen Recording is required before you can record.",
         "Continue Anyway"},
        {"only screen recording",
         {State::granted, State::notAsked, State::notAsked, State::notAsked},
         "You are ready to record.",
         "Start"},
        {"all but screen recording",
         {State::notAsked, State::granted, State::granted, State::granted},
         "Screen Recording is required before you can record.",
         "Continue Anyway"},
        {"everything",
         {State::granted, State::granted, State::granted, State::granted},
         "You are ready to record.",
         "Start"},
    };
    // One sheet goes through all the cases, so controls must also switch back. Screen recording,
    // for example, is granted in the second case and not asked again in the third.
    Sheet sheet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet.setStates(c.states);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Texts& t = texts[i];
            SCOPED_TRACE(t.title);
            const State state = c.states[i];
            EXPECT_EQ(sheet.in<QLabel>(t.item, "title")->text(), QString::fromUtf8(t.title));
            EXPECT_EQ(sheet.in<QLabel>(t.item, "purpose")->text(), QString::fromUtf8(t.purpose));
            EXPECT_EQ(sheet.in<QLabel>(t.item, "consequence")->text(), QString::fromUtf8(t.consequence));
            // Each state shows exactly one of "granted", "allow" and "openSettings", and both
            // states that lack the permission add the consequence.
            EXPECT_EQ(sheet.shows(t.item, "consequence"), state != State::granted);
            EXPECT_EQ(sheet.shows(t.item, "granted"), state == State::granted);
            EXPECT_EQ(sheet.shows(t.item, "allow"), state == State::notAsked);
            EXPECT_EQ(sheet.shows(t.item, "openSettings"), state == State::denied);
            // The tag hangs on the item alone and stays when screen recording has been granted.
            EXPECT_EQ(sheet.shows(t.item, "requiredTag"), t.item == Item::screenRecording);
        }
        EXPECT_EQ(sheet.in<QLabel>(Item::microphone, "granted")->accessibleName(), QStringLiteral("On"));
        EXPECT_EQ(sheet.footerNote(), QString::fromUtf8(c.footer));
        EXPECT_EQ(sheet.continueButton()->text(), QString::fromUtf8(c.button));
        // Missing screen recording changes the button's text but never disables it; the sheet can
        // be left in each of these cases.
        EXPECT_TRUE(sheet.continueButton()->isEnabled());
    }
}

TEST(OnboardingView, WhatScreenRecordingCostsIsOrangeTheOthersAreNot) {
    Sheet sheet;
    sheet.setStates({State::notAsked, State::notAsked, State::notAsked, State::notAsked});
    sheet.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet.view));
    EXPECT_GT(orangePixels(sheet.in<QLabel>(Item::screenRecording, "consequence")), 20);
    EXPECT_GT(orangePixels(sheet.view.findChild<QLabel*>(QStringLiteral("footerNote"))), 20);
    for (Item item : {Item::accessibility, Item::microphone, Item::speech})
        EXPECT_EQ(orangePixels(sheet.in<QLabel>(item, "consequence")), 0);
}

// In a Wayland session nothing in the session can grant screen recording: the row says what can.
TEST(OnboardingView, InASessionThatCannotBeRecordedTheRowSaysAnX11SessionIsNeeded) {
    Sheet sheet;
    // Set before setStates, whose refresh is what carries it to the sheet.
    sheet.fixture.probes->needsX11Session = true;
    sheet.setStates({State::notAsked, State::granted, State::granted, State::granted});
    sheet.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet.view));
    // The pointer is used again after the second refresh, so the test relies on the row changing
    // its label's text in place and not building a new label.
    QLabel* consequence = sheet.in<QLabel>(Item::screenRecording, "consequence");
    EXPECT_EQ(consequence->text(),
              QStringLiteral(
                  "Screen recording needs an X11 session. Log in to an X11 (Xorg) session, then relaunch."));
    EXPECT_TRUE(consequence->isVisible());
    EXPECT_GT(orangePixels(consequence), 20);
    EXPECT_EQ(sheet.footerNote(), QStringLiteral("Screen Recording is required before you can record."));

    // Back in an X11 session whose screen cannot be grabbed (yet), the usual sentence.
    sheet.fixture.probes->needsX11Session = false;
    sheet.permissions->refresh();
    EXPECT_EQ(consequence->text(), QStringLiteral("Recording cannot start."));
}

TEST(OnboardingView, ItRefreshesWhenShownAndWhenTheApplicationBecomesActiveWhileShown) {
    Sheet sheet;
    // Written straight to the probes, without setStates, so that the model has not read them when
    // the next line looks at the button.
    sheet.fixture.probes->states = {State::granted, State::notAsked, State::notAsked, State::notAsked};
    EXPECT_EQ(sheet.continueButton()->text(), QStringLiteral("Continue Anyway")); // not read yet

    sheet.view.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet.view));
    // Nobody called refresh here: opening the sheet made the model read the granted state.
    EXPECT_EQ(sheet.continueButton()->text(), QStringLiteral("Start"));

    // Set up elsewhere while the sheet is open: shown as soon as the application is active again.
    sheet.fixture.probes->states[2] = State::granted;
    // The probe already says granted, yet the row still offers "Allow", which shows that nothing
    // is read until the application becomes active.
    EXPECT_TRUE(sheet.shows(Item::microphone, "allow"));
    // Emitting the signal by hand takes the place of a real change of focus. Receivers on this
    // thread are called directly, so the row can be checked without waiting.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(sheet.shows(Item::microphone, "granted"));

    // Hidden, it reads nothing.
    sheet.view.hide();
    // The count is compared with its own value from just before, as the reads made while the sheet
    // was open are not the subject here.
    const int asked = sheet.fixture.probes->asked;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(sheet.fixture.probes->asked, asked);
}

TEST(OnboardingView, ButtonsAskTheModelAndOnlyContinueLeavesTheSheet) {
    // Declared before the sheet so that it outlasts it. Together with the launcher's list of
    // installed programs it fixes which settings program is found, whatever desktop the tests run
    // on.
    const support::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "GNOME");
    Sheet sheet;
    sheet.fixture.launcher->installed = {QStringLiteral("gnome-control-center")};
    sheet.view.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet.view));

    // "Allow" asks again; still missing, so the help page opens; once there, the row shows it.
    QTest::mouseClick(sheet.in<QPushButton>(Item::speech, "allow"), Qt::LeftButton);
    ASSERT_EQ(sheet.fixture.launcher->opened.size(), 1u);
    EXPECT_EQ(sheet.fixture.launcher->opened[0].fragment(), QStringLiteral("speech"));
    sheet.fixture.probes->states[3] = State::granted;
    // The same button, now with the probe at granted: the click updates the row and opens no
    // second page, so the count below stays at 1.
    QTest::mouseClick(sheet.in<QPushButton>(Item::speech, "allow"), Qt::LeftButton);
    EXPECT_TRUE(sheet.shows(Item::speech, "granted"));
    EXPECT_EQ(sheet.fixture.launcher->opened.size(), 1u);

    // "Open Settings" opens the item's settings at once.
    sheet.fixture.probes->states[2] = State::denied;
    // The refresh swaps the microphone's "Allow" for "Open Settings", which has to be showing
    // before it can be clicked.
    sheet.permissions->refresh();
    QTest::mouseClick(sheet.in<QPushButton>(Item::microphone, "openSettings"), Qt::LeftButton);
    // A denied item goes through `started`, a program launch, where the missing one above went
    // through `opened`, a page.
    ASSERT_EQ(sheet.fixture.launcher->started.size(), 1u);
    EXPECT_EQ(sheet.fixture.launcher->started[0].program, QStringLiteral("gnome-control-center"));
    EXPECT_EQ(sheet.continued, 0);

    // No way out but the footer button, which leaves the closing to the continue action.
    QTest::keyClick(&sheet.view, Qt::Key_Escape);
    sheet.view.close();
    // Neither Escape nor close() hides the sheet.
    EXPECT_TRUE(sheet.view.isVisible());
    QTest::mouseClick(sheet.continueButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.continued, 1);
    // The action given to this view only counts, so the sheet staying open shows that the view
    // doesn't close itself.
    EXPECT_TRUE(sheet.view.isVisible());
}

} // namespace
} // namespace ostraline::test
