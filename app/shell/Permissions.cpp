/*
 * Holds the last known state of each permission and finds a place to send the user for a missing
 * one. A refresh asks the probes and passes each answer through setState(), which stores it and
 * signals a change. A request probes one item, opens its settings if needed and ends in a full
 * refresh. Opening settings tries the commands for the current desktop first and falls back to the
 * help page.
 */
#include "shell/Permissions.hpp"

#include "shell/DesktopLauncher.hpp"
#include "shell/PermissionProbes.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ostraline {

// These strings double as the fragments of the help page, so its anchors must match them.
QString Permissions::name(Item item) {
    switch (item) {
    case Item::screenRecording:
        return QStringLiteral("screenRecording");
    case Item::accessibility:
        return QStringLiteral("accessibility");
    case Item::microphone:
        return QStringLiteral("microphone");
    case Item::speech:
        return QStringLiteral("speech");
    }
    return {};
}

// Inverse of name(), found by comparing against each item; the match is case-sensitive.
std::optional<Permissions::Item> Permissions::itemNamed(const QString& text) {
    for (Item item : allItems)
        if (name(item) == text) return item;
    return std::nullopt;
}

// For the microphone, "ubuntu:GNOME" yields gnome-control-center and then pavucontrol, since
// "ubuntu" matches nothing. An empty desktop string yields pavucontrol alone.
std::vector<Permissions::Command> Permissions::settingsCommands(Item item, const QString& currentDesktop) {
    // Only the microphone is something a settings tool deals with: its Sound panel (input devices).
    // The others are the session type, the X server's set-up and an installed package.
    if (item != Item::microphone) return {};
    std::vector<Command> commands;
    for (const QString& desktop : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString name = desktop.trimmed().toLower();
        if (name == u"gnome" || name == u"unity")
            commands.push_back({QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}});
        else if (name == u"kde")
            commands.push_back({QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}});
        else if (name == u"x-cinnamon" || name == u"cinnamon")
            commands.push_back({QStringLiteral("cinnamon-settings"), {QStringLiteral("sound")}});
    }
    // The sound server's own mixer, on its input devices tab, wherever the desktop has none of the above.
    commands.push_back({QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}});
    return commands;
}

QUrl Permissions::helpPageFor(Item item, const QUrl& helpPage) {
    // Without this check an empty page would become a URL holding just a fragment, which no longer
    // counts as empty.
    if (helpPage.isEmpty()) return {};
    QUrl url = helpPage;
    url.setFragment(name(item));
    return url;
}

QUrl Permissions::installedHelpPage() {
    const QFileInfo page(QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("../share/ostraline/help/permissions.html")));
    // Checked first because canonicalFilePath() is empty for a missing file. For an existing one
    // it resolves the ".." and symbolic links.
    if (!page.isFile()) return {};
    return QUrl::fromLocalFile(page.canonicalFilePath());
}

Permissions::Permissions(std::unique_ptr<PermissionProbes> probes, std::unique_ptr<DesktopLauncher> launcher,
                         QUrl helpPage, QObject* parent)
    : QObject(parent)
    , probes_(std::move(probes))
    , launcher_(std::move(launcher))
    , helpPage_(std::move(helpPage)) {}

// Defined here, where the probe and launcher types are complete, as their unique_ptr members
// require.
Permissions::~Permissions() = default;

void Permissions::refresh() {
    if (const bool needs = probes_->needsX11Session(); needs != needsX11Session_) {
        needsX11Session_ = needs;
        emit needsX11SessionChanged();
    }
    for (Item item : allItems)
        setState(item, probes_->stateOf(item));
}

// Nothing is awaited, so the work finishes without suspending. The refresh follows straight after
// the tool is started; what the user then changes there shows up at a later refresh.
QCoro::Task<> Permissions::request(Item item) {
    // Nothing here asks the user: the answer is whether the item is there now.
    if (probes_->stateOf(item) != State::granted) openSettings(item);
    refresh();
    co_return;
}

void Permissions::openSettings(Item item) {
    for (const Command& command : settingsCommands(item, qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
        if (launcher_->startProgram(command.program, command.arguments)) return;
    const QUrl page = helpPageFor(item, helpPage_);
    if (!page.isEmpty()) launcher_->openUrl(page);
}

// The enum value is the array index, and the named getters use fixed indices, so reordering Item
// means changing those too. The state is stored before the signal, so slots read the new value.
void Permissions::setState(Item item, State state) {
    State& stored = states_[static_cast<std::size_t>(item)];
    if (stored == state) return;
    stored = state;
    switch (item) {
    case Item::screenRecording:
        emit screenRecordingChanged();
        break;
    case Item::accessibility:
        emit accessibilityChanged();
        break;
    case Item::microphone:
        emit microphoneChanged();
        break;
    case Item::speech:
        emit speechChanged();
        break;
    }
}

} // namespace ostraline
