#pragma once
// The four things a recording may need of the desktop, and whether each is there now: screen
// recording (an X11 session whose screen can be grabbed), accessibility (the X server's RECORD
// extension, for click and key telemetry), the microphone (an input source on the sound server) and
// speech recognition (an installed speech model). A Linux desktop asks the user about none of
// these: "granted" means the thing is there, and a request looks again and, when it is still not
// there, shows the user where to get it. The model gates nothing; recording and transcription check
// for themselves when they run.
//
// Observable: assigning a state its current value notifies nobody. GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace ostraline {

class PermissionProbes;
class DesktopLauncher;

class Permissions : public QObject {
    Q_OBJECT
public:
    enum class State { granted, denied, notAsked };
    Q_ENUM(State)

    enum class Item { screenRecording, accessibility, microphone, speech };
    Q_ENUM(Item)

    // A settings tool with its fixed arguments.
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };

private:
    Q_PROPERTY(
        ostraline::Permissions::State screenRecording READ screenRecording NOTIFY screenRecordingChanged)
    Q_PROPERTY(ostraline::Permissions::State accessibility READ accessibility NOTIFY accessibilityChanged)
    Q_PROPERTY(ostraline::Permissions::State microphone READ microphone NOTIFY microphoneChanged)
    Q_PROPERTY(ostraline::Permissions::State speech READ speech NOTIFY speechChanged)

public:
    // Every item, in order.
    static constexpr std::array<Item, 4> allItems = {Item::screenRecording, Item::accessibility,
                                                     Item::microphone, Item::speech};
    // The item's name ("screenRecording", "accessibility", "microphone", "speech").
    static QString name(Item item);
    // The item of that name; none for any other text.
    static std::optional<Item> itemNamed(const QString& name);

    // The settings tools that show where to fix an item on the desktop named by
    // XDG_CURRENT_DESKTOP (a colon-separated list), in the order to try them; empty where no
    // settings tool deals with it.
    static std::vector<Command> settingsCommands(Item item, const QString& currentDesktop);
    // The item's part of the help page: the page with the item's name as its fragment; empty
    // without a page.
    static QUrl helpPageFor(Item item, const QUrl& helpPage);
    // The installed help page beside the program (../share/ostraline/help/permissions.html from the
    // executable's folder); empty when there is none.
    static QUrl installedHelpPage();

    // All four states notAsked until the first refresh. `helpPage` is where openSettings sends the
    // user when no settings tool helps (empty: nowhere).
    Permissions(std::unique_ptr<PermissionProbes> probes, std::unique_ptr<DesktopLauncher> launcher,
                QUrl helpPage, QObject* parent = nullptr);
    ~Permissions() override;

    State screenRecording() const { return states_[0]; }
    State accessibility() const { return states_[1]; }
    State microphone() const { return states_[2]; }
    State speech() const { return states_[3]; }
    State state(Item item) const { return states_[static_cast<std::size_t>(item)]; }
    // Screen recording cannot be granted in this session at all: the user has to log in to an X11
    // session. Read by refresh() before the states; notifies only a change.
    bool needsX11Session() const { return needsX11Session_; }

    // Reads the four states again, in the order of the items; only changed states notify.
    void refresh();
    // Looks for the item again; when it is still not granted, opens its settings. Then refreshes.
    QCoro::Task<> request(Item item);
    // Starts the first of the item's settings tools that the desktop starts (current desktop from
    // XDG_CURRENT_DESKTOP), else opens the item's part of the help page, else does nothing.
    void openSettings(Item item);

signals:
    void screenRecordingChanged();
    void accessibilityChanged();
    void microphoneChanged();
    void speechChanged();
    void needsX11SessionChanged();

private:
    void setState(Item item, State state);

    std::unique_ptr<PermissionProbes> probes_;
    std::unique_ptr<DesktopLauncher> launcher_;
    QUrl helpPage_;
    bool needsX11Session_ = false;
    std::array<State, 4> states_ = {State::notAsked, State::notAsked, State::notAsked, State::notAsked};
};

} // namespace ostraline
