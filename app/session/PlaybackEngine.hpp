#pragma once
// Plays the edited recording in the editor: the recorded movie itself, or the composition of the
// stretches the cuts keep with the processed mix (or the movie's own tracks, mixed) as its sound;
// see PlaybackPlan for the choice. It shows the play state, the playhead and the playable duration
// as observable properties, and hands the preview canvas the video output it draws from.
//
// The engine works in output time (the time line after cuts), in seconds. One mpv instance plays
// every item; a load installs a new player on it (an item with observers of its own) and tears the
// previous one down first. Audio goes to PulseAudio (a null output in tests). The engine reports no
// errors: an item that cannot be built plays the movie itself, a movie that cannot be played plays
// nothing.
//
// GUI thread: every call, property and signal.

#include "model/TimeMap.hpp"
#include "model/Url.hpp"
#include "session/PlaybackPlan.hpp"
#include "session/PlayheadClock.hpp"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <vector>

struct mpv_event;

namespace ostraline {

class MpvCore;
class VideoOutput;

class PlaybackEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)

public:
    struct Options {
        // mpv's audio driver: "pulse" on the desktop, "null" in tests.
        std::string audioOutput = "pulse";
    };

    // The playhead moves this often while playing.
    static constexpr int ticksPerSecond = 60;
    // A resume time or playhead this close to the start or end counts as standing there (seconds).
    static constexpr double edgeTolerance = 0.05;

    explicit PlaybackEngine(QObject* parent = nullptr);
    explicit PlaybackEngine(Options options, QObject* parent = nullptr);
    ~PlaybackEngine() override;

    // Plays `url` (the recorded movie, whose recording lasts `duration` seconds) without the source
    // stretches `trim` removes, with the processed mix at `processedAudio` (in output time) as its
    // sound, and keeps the play position (within the new duration; dropped when not beyond 0.05 s)
    // and the play state. Never fails. While it waits the engine has no player, is not playing and
    // stands at 0; a load started meanwhile takes over the position and state this one kept, and
    // the newest load is the one installed.
    QCoro::Task<> load(Url url, double duration, std::optional<TimeMap> trim,
                       std::optional<Url> processedAudio);

    // Plays from the playhead, from 0 when the playhead stands at the end. Nothing without a player.
    void play();
    // Pauses (also sets isPlaying false without a player).
    void pause();
    // Moves the playhead exactly to `to` seconds, limited to 0 … duration; the play state stays.
    // Nothing without a player.
    void seek(double to);

    bool isPlaying() const { return isPlaying_; }
    // Seconds of output time; 60 times a second while playing.
    double currentTime() const { return currentTime_; }
    // The playable length set by the last load (seconds).
    double duration() const { return duration_; }
    // The frame source of the preview while a player is installed, else none. Reading it notifies
    // nothing; the object is the same across loads.
    std::shared_ptr<VideoOutput> videoOutput() const;

    // What the installed player plays; none without a player.
    const std::optional<PlaybackPlan>& plan() const { return plan_; }

    // For tests and diagnostics.
    // The players whose observers are registered with mpv now.
    std::vector<std::uint64_t> observedPlayers() const { return {observed_.begin(), observed_.end()}; }
    // The installed player's number; 0 without one. Every load installs a new number.
    std::uint64_t installedPlayer() const { return player_ ? player_->id : 0; }
    // A property of the player as mpv states it now ("path", "pause", "aid", "vid", …), as text;
    // none when it is unavailable. Waits for the player, which holds such calls while a due frame is
    // not drawn: never call it between VideoFrameRenderer::frameDue() and render().
    std::optional<std::string> playerProperty(const char* name) const;

signals:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();

private:
    friend class VideoFrameRenderer; // makes its render context on the engine's player instance

    struct Resume {
        double time = 0;
        bool playing = false;
    };
    struct Player {
        std::uint64_t id = 0;
        std::int64_t entry = -1; // mpv's playlist entry, once mpv has taken the item
        bool started = false;    // mpv began this item
        bool loaded = false;     // its file is open: seeks go through
        bool atEnd = false;      // played to its end
        bool videoOff = false;   // loaded without video (there was no renderer)
        std::optional<double> lastReported;
    };

    void setPlaying(bool playing);
    void setCurrentTime(double time);
    void setDuration(double duration);

    void teardown();
    void install(const PlaybackPlan& plan, Resume resume);
    void sendSeek(double target);
    void startTicking();
    void stopTicking();
    void tick();
    void processEvents();
    void handle(const mpv_event& event, PlayheadClock::Clock::time_point arrival);
    void endOfItem();
    void rendererAttached();
    void switchVideoOn();

    std::shared_ptr<MpvCore> core_;
    std::shared_ptr<VideoOutput> output_;

    bool isPlaying_ = false;
    double currentTime_ = 0;
    double duration_ = 0;

    std::optional<Player> player_;
    std::optional<PlaybackPlan> plan_;
    std::set<std::uint64_t> observed_;
    std::uint64_t nextPlayer_ = 0;
    // Counts loads, so that a load that was overtaken while it waited installs nothing.
    std::uint64_t loadGeneration_ = 0;
    // The position and state to restore, kept from when the first of the loads under way began.
    std::optional<Resume> inFlightResume_;

    // Seeks sent and answered: the playhead follows mpv again after the restart that follows the
    // answer to the last seek sent.
    std::uint64_t seeksSent_ = 0;
    std::uint64_t seeksAnswered_ = 0;
    bool awaitingRestart_ = false;
    std::optional<double> deferredSeek_;

    PlayheadClock clock_;
    QTimer ticker_;
    std::atomic<bool> wakeQueued_{false};
    // When mpv last woke the engine (steady clock ticks): the time its queued reports were made, which
    // can be well before the GUI thread gets to them.
    std::atomic<PlayheadClock::Clock::rep> wokenAt_{0};
};

} // namespace ostraline
