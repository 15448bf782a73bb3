// The permissions model over set probes (what it reads, when it notifies, what a request opens) and
// the real probes against X servers and the sound server of the test run.

#include "app/shell/ShellTestSupport.hpp"
#include "app/support/AppTestSupport.hpp"
#include "captions/CaptionTranscriber.hpp"
#include "shell/SystemPermissionProbes.hpp"
#include "support/PrivateXServer.hpp"
#include "support/Processes.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace ostraline::test {
namespace {

using Command = Permissions::Command;

// The spies stand in the order of Permissions::allItems, so index i means the same item here, in a
// States array and in the counts below. They are held by pointer because a QSignalSpy is a QObject
// and can't be copied or moved. A spy counts only from its construction on, so make them before
// the refresh whose signals matter.
std::array<std::unique_ptr<QSignalSpy>, 4> spiesOn(Permissions& permissions) {
    return {std::make_unique<QSignalSpy>(&permissions, &Permissions::screenRecordingChanged),
            std::make_unique<QSignalSpy>(&permissions, &Permissions::accessibilityChanged),
            std::make_unique<QSignalSpy>(&permissions, &Permissions::microphoneChanged),
            std::make_unique<QSignalSpy>(&permissions, &Permissions::speechChanged)};
}

// No caller clears the spies, so these are running totals since spiesOn, not the signals of the
// latest step.
std::array<int, 4> countsOf(const std::array<std::unique_ptr<QSignalSpy>, 4>& spies) {
    return {static_cast<int>(spies[0]->count()), static_cast<int>(spies[1]->count()),
            static_cast<int>(spies[2]->count()), static_cast<int>(spies[3]->count())};
}

// Checks the mapping both ways, item to name and name to item. The names are paired with allItems
// by position, so a new or reordered item needs the same change in this list.
TEST(Permissions, ItemsHaveTheirNamesAndNothingElseNamesOne) {
    const std::array<const char*, 4> names = {"screenRecording", "accessibility", "microphone", "speech"};
    for (std::size_t i = 0; i < Permissions::allItems.size(); ++i) {
        EXPECT_EQ(Permissions::name(Permissions::allItems[i]), QString::fromLatin1(names[i]));
        EXPECT_EQ(Permissions::itemNamed(QString::fromLatin1(names[i])), Permissions::allItems[i]);
    }
    // Near misses: the lookup must be exact, with no case folding ("Microphone"), no trimming
    // ("speech " with its space) and no match for an empty name.
    for (const char* other : {"", "Microphone", "camera", "speech "})
        EXPECT_FALSE(Permissions::itemNamed(QString::fromLatin1(other))) << other;
}

TEST(Permissions, RefreshReadsEveryStateAndOnlyChangesNotify) {
    PermissionsFixture fixture;
    const auto permissions = fixture.make();
    for (Item item : Permissions::allItems)
        EXPECT_EQ(permissions->state(item), State::notAsked);
    // Neither making the model nor calling state() may run a probe; the notAsked values above are
    // the model's starting state, not an answer from the system.
    EXPECT_EQ(fixture.probes->asked, 0); // nothing is read before the first refresh
    const auto spies = spiesOn(*permissions);

    // The counts add up over the steps, so each row holds the total expected after its refresh.
    struct Step {
        const char* name;
        States states;
        std::array<int, 4> notifiedSoFar;
    };
    // The first read moves three items away from notAsked, but accessibility is read as notAsked
    // again and stays silent: {1, 0, 1, 1}. The same answers again add nothing. The microphone
    // going from denied to granted makes its count 2, and losing screen recording then does the
    // same for the first count.
    const std::vector<Step> steps = {
        {"first read", {State::granted, State::notAsked, State::denied, State::granted}, {1, 0, 1, 1}},
        {"nothing changed", {State::granted, State::notAsked, State::denied, State::granted}, {1, 0, 1, 1}},
        {"the microphone allowed",
         {State::granted, State::notAsked, State::granted, State::granted},
         {1, 0, 2, 1}},
        {"screen recording lost",
         {State::notAsked, State::notAsked, State::granted, State::granted},
         {2, 0, 2, 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        fixture.probes->states = step.states;
        permissions->refresh();
        EXPECT_EQ(permissions->screenRecording(), step.states[0]);
        EXPECT_EQ(permissions->accessibility(), step.states[1]);
        EXPECT_EQ(permissions->microphone(), step.states[2]);
        EXPECT_EQ(permissions->speech(), step.states[3]);
        // The general accessor must agree with the four named getters checked above.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(permissions->state(Permissions::allItems[i]), step.states[i]);
        EXPECT_EQ(countsOf(spies), step.notifiedSoFar);
    }
}

// Compares whole vectors, so the order counts as much as the content: the desktop's own panel
// comes first and the mixer is the fallback.
TEST(Permissions, OnlyTheMicrophoneHasSettingsToolsTheDesktopsOwnFirst) {
    const Command gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}};
    const Command kde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}};
    const Command cinnamon{QStringLiteral("cinnamon-settings"), {QStringLiteral("sound")}};
    const Command mixer{QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}};
    struct Case {
        const char* desktop;
        std::vector<Command> commands;
    };
    // The desktop string can be a colon-separated list, as XDG_CURRENT_DESKTOP is. "ubuntu:GNOME"
    // and "Budgie:GNOME" both find the GNOME panel through their second entry, while XFCE and an
    // empty string leave the mixer alone.
    const std::vector<Case> cases = {
        {"GNOME", {gnome, mixer}},
        {"ubuntu:GNOME", {gnome, mixer}},
        {"KDE", {kde, mixer}},
        {"X-Cinnamon", {cinnamon, mixer}},
        {"XFCE", {mixer}},
        {"", {mixer}},
        {"Budgie:GNOME", {gnome, mixer}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        EXPECT_EQ(Permissions::settingsCommands(Item::microphone, QString::fromLatin1(c.desktop)),
                  c.commands);
        for (Item item : {Item::screenRecording, Item::accessibility, Item::speech})
            EXPECT_TRUE(Permissions::settingsCommands(item, QString::fromLatin1(c.desktop)).empty());
    }
}

// Each case brings the model to one state, changes what the probe would answer, and then makes the
// request, so the outcome shows which of the two the request acts on.
TEST(Permissions, ARequestLooksAgainAndShowsWhereToGetWhatIsStillMissing) {
    // Has to equal the fixture's default help page, since no case sets one. The expected link adds
    // the item's name as the fragment.
    const QString page = QStringLiteral("file:///usr/share/ostraline/help/permissions.html");
    struct Case {
        const char* name;
        Item item;
        State before;
        State now; // what the probe answers at the request
        const char* desktop;
        QSet<QString> installed;
        std::vector<Command> started;
        std::vector<Command> refused;
        std::vector<QUrl> opened;
    };
    const Command gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}};
    const Command kde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}};
    const Command mixer{QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}};
    // Tools are tried in order until one starts, and the help page opens only when none does. On
    // KDE with just pavucontrol installed, systemsettings is refused, the mixer starts and no page
    // opens; with nothing installed both are refused and the page opens at #microphone.
    const std::vector<Case> cases = {
        {"a refused microphone opens the Sound panel",
         Item::microphone,
         State::denied,
         State::denied,
         "GNOME",
         {QStringLiteral("gnome-control-center")},
         {gnome},
         {},
         {}},
        {"the mixer where the desktop's tool is missing",
         Item::microphone,
         State::notAsked,
         State::notAsked,
         "KDE",
         {QStringLiteral("pavucontrol")},
         {mixer},
         {kde},
         {}},
        {"the help page where no tool starts",
         Item::microphone,
         State::notAsked,
         State::notAsked,
         "KDE",
         {},
         {},
         {kde, mixer},
         {QUrl(page + QStringLiteral("#microphone"))}},
        {"screen recording has only the help page",
         Item::screenRecording,
         State::notAsked,
         State::notAsked,
         "GNOME",
         {QStringLiteral("gnome-control-center")},
         {},
         {},
         {QUrl(page + QStringLiteral("#screenRecording"))}},
        {"speech likewise",
         Item::speech,
         State::notAsked,
         State::notAsked,
         "",
         {},
         {},
         {},
         {QUrl(page + QStringLiteral("#speech"))}},
        {"accessibility already there opens nothing",
         Item::accessibility,
         State::granted,
         State::granted,
         "GNOME",
         {QStringLiteral("gnome-control-center")},
         {},
         {},
         {}},
        {"a model installed meanwhile opens nothing",
         Item::speech,
         State::notAsked,
         State::granted,
         "",
         {},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", c.desktop);
        // A new fixture for each case, so the launcher's lists hold only what this request did.
        PermissionsFixture fixture;
        fixture.launcher->installed = c.installed;
        const auto permissions = fixture.make();
        // Indexes the probe's states by the enum's numeric value, which therefore has to match the
        // order of States.
        fixture.probes->states[static_cast<std::size_t>(c.item)] = c.before;
        permissions->refresh();
        // Changed after the refresh, so the model still holds `before` when the request comes. In
        // the last case it believes notAsked while the probe says granted, and nothing may open.
        fixture.probes->states[static_cast<std::size_t>(c.item)] = c.now;
        // Taken after the refresh above, whose own questions must not count towards the request.
        const int askedBefore = fixture.probes->asked;

        permissions->request(c.item);

        EXPECT_EQ(fixture.launcher->started, c.started);
        EXPECT_EQ(fixture.launcher->refused, c.refused);
        EXPECT_EQ(fixture.launcher->opened, c.opened);
        EXPECT_EQ(permissions->state(c.item), c.now);
        // The same five questions are expected in every case, even where the model already holds
        // granted.
        EXPECT_EQ(fixture.probes->asked, askedBefore + 1 + 4); // the item, then the refresh
    }
}

// Calls openSettings directly, without a request's new look at the state. With an empty desktop
// only the microphone has a tool, the mixer, and that must not start here either; refused attempts
// are not checked.
TEST(Permissions, WithoutAHelpPageOpenSettingsOpensNothing) {
    const support::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "");
    PermissionsFixture fixture;
    fixture.helpPage = QUrl();
    const auto permissions = fixture.make();
    for (Item item : Permissions::allItems)
        permissions->openSettings(item);
    EXPECT_TRUE(fixture.launcher->started.empty());
    EXPECT_TRUE(fixture.launcher->opened.empty());
}

// The real probes, on the X server and sound server of the test run and on private X servers.
TEST(SystemPermissionProbes, ReadTheXServerTheSoundServerAndTheInstalledModels) {
    // A server of its own with the RECORD extension turned off, which must cost accessibility but
    // not screen recording.
    support::PrivateXServer withoutRecord(320, 180, {"-extension", "RECORD"});
    ASSERT_TRUE(withoutRecord.isRunning());
    TempDir noModels;
    TempDir directory;
    // A socket path inside a new, empty directory, so no sound server can be listening there.
    const std::string noServer = "unix:" + (directory.path() / "no-pulse").string();
    // Whether a speech model is installed depends on the machine, so the expected value is asked
    // for instead of fixed. Only the case with an empty model folder expects notAsked outright.
    const State speechHere = CaptionTranscriber::isAuthorized() ? State::granted : State::notAsked;

    struct Case {
        const char* name;
        std::string display; // empty: the test run's
        std::vector<support::EnvironmentChange> environment;
        std::filesystem::path speechModels;
        States expected;
    };
    // The columns are screen recording, accessibility, microphone and speech. A missing X server
    // takes away the first two; a Wayland session takes away only screen recording, even though
    // the test run's X display is still reachable; a missing sound server touches only the
    // microphone.
    const std::vector<Case> cases = {
        {"this X11 session",
         "",
         {{"XDG_SESSION_TYPE", "x11"}},
         {},
         {State::granted, State::granted, State::granted, speechHere}},
        {"an X server without RECORD",
         withoutRecord.name(),
         {{"XDG_SESSION_TYPE", "x11"}},
         {},
         {State::granted, State::notAsked, State::granted, speechHere}},
        {"no X server",
         ":9876",
         {{"XDG_SESSION_TYPE", "x11"}},
         {},
         {State::notAsked, State::notAsked, State::granted, speechHere}},
        {"a Wayland session",
         "",
         {{"XDG_SESSION_TYPE", "wayland"}},
         {},
         {State::notAsked, State::granted, State::granted, speechHere}},
        {"Wayland without a session type",
         "",
         {{"XDG_SESSION_TYPE", ""}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {},
         {State::notAsked, State::granted, State::granted, speechHere}},
        {"no sound server",
         "",
         {{"XDG_SESSION_TYPE", "x11"}, {"PULSE_SERVER", noServer}},
         {},
         {State::granted, State::granted, State::notAsked, speechHere}},
        {"no speech model",
         "",
         {{"XDG_SESSION_TYPE", "x11"}},
         noModels.path(),
         {State::granted, State::granted, State::granted, State::notAsked}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds the changes until the end of the iteration, so they are still in force while the
        // probes answer.
        std::vector<std::unique_ptr<support::ScopedEnvironment>> environment;
        // Blanked first, so that a value inherited from the developer's own session can't turn the
        // X11 cases into Wayland ones. The case's changes follow and win, as "wayland-0" does
        // where the session type is empty.
        environment.push_back(std::make_unique<support::ScopedEnvironment>("WAYLAND_DISPLAY", ""));
        for (const auto& [name, value] : c.environment)
            environment.push_back(std::make_unique<support::ScopedEnvironment>(name, value));
        SystemPermissionProbes probes({c.display, c.speechModels});
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(probes.stateOf(Permissions::allItems[i]), c.expected[i])
                << Permissions::name(Permissions::allItems[i]).toStdString();
        // The expected answer comes from the case's name: it is true exactly where the name
        // contains "Wayland", capital included. Renaming a case can therefore change what is
        // expected of it.
        EXPECT_EQ(probes.needsX11Session(),
                  std::string_view(c.name).find("Wayland") != std::string_view::npos);
    }
}

} // namespace
} // namespace ostraline::test
