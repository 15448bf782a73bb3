#include "session/PlaybackEngine.hpp"

#include "session/MpvCore.hpp"
#include "session/Tasks.hpp"
#include "session/VideoOutput.hpp"

#include <QPointer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <mpv/client.h>
#include <stdexcept>

namespace ostraline {

namespace {

// What an mpv reply or notification answers: the kind in the top byte, a number below it.
enum class Request : std::uint64_t { load = 1, seek = 2, observe = 3 };
constexpr int requestShift = 56;

std::uint64_t tag(Request kind, std::uint64_t number) {
    return (static_cast<std::uint64_t>(kind) << requestShift) | number;
}
Request kindOf(std::uint64_t userdata) {
    return static_cast<Request>(userdata >> requestShift);
}
std::uint64_t numberOf(std::uint64_t userdata) {
    return userdata & ((std::uint64_t{1} << requestShift) - 1);
}

std::string number(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

mpv_node stringNode(const std::string& text) {
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char*>(text.c_str());
    return node;
}

void setFlag(mpv_handle* mpv, const char* name, bool value) {
    int flag = value ? 1 : 0;
    mpv_set_property_async(mpv, 0, name, MPV_FORMAT_FLAG, &flag);
}

void setText(mpv_handle* mpv, const char* name, const char* value) {
    mpv_set_property_async(mpv, 0, name, MPV_FORMAT_STRING, &value);
}

} // namespace

PlaybackEngine::PlaybackEngine(QObject* parent)
    : PlaybackEngine(Options{}, parent) {}

PlaybackEngine::PlaybackEngine(Options options, QObject* parent)
    : QObject(parent) {
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(1000 / ticksPerSecond);
    connect(&ticker_, &QTimer::timeout, this, &PlaybackEngine::tick);
    try {
        core_ = std::make_shared<MpvCore>(options.audioOutput);
    } catch (const std::runtime_error&) {
        return; // no player can be made: loads set the duration and play nothing
    }
    output_ = std::make_shared<VideoOutput>(core_);
    output_->setRendererListener([this] { rendererAttached(); });
    core_->setWakeup([this] {
        if (!wakeQueued_.exchange(true)) {
            wokenAt_ = PlayheadClock::Clock::now().time_since_epoch().count();
            QMetaObject::invokeMethod(this, &PlaybackEngine::processEvents, Qt::QueuedConnection);
        }
    });
}

PlaybackEngine::~PlaybackEngine() {
    if (!core_) return;
    core_->setWakeup({});
    output_->setRendererListener({});
    if (player_) mpv_unobserve_property(core_->handle(), tag(Request::observe, player_->id));
    // A renderer may keep the player instance alive a while longer: leave it with nothing loaded.
    const char* stop[] = {"stop", nullptr};
    mpv_command_async(core_->handle(), 0, stop);
}

std::shared_ptr<VideoOutput> PlaybackEngine::videoOutput() const {
    return player_ ? output_ : nullptr;
}

QCoro::Task<> PlaybackEngine::load(Url url, double duration, std::optional<TimeMap> trim,
                                   std::optional<Url> processedAudio) {
    const QPointer<PlaybackEngine> alive(this);
    const std::uint64_t generation = ++loadGeneration_;
    // A load that begins while another waits would find the torn-down state; it keeps what the
    // first one kept instead.
    if (!inFlightResume_) inFlightResume_ = Resume{currentTime_, isPlaying_};
    teardown();

    const std::filesystem::path movie = url.filePath();
    std::optional<std::filesystem::path> mix;
    if (processedAudio) mix = processedAudio->filePath();
    auto choose = [movie, duration, trim, mix] { return PlaybackPlan::make(movie, duration, trim, mix); };
    const PlaybackPlan plan = co_await onWorker(choose);
    if (!alive || generation != loadGeneration_) co_return; // a newer load installs its own player

    setDuration(plan.duration);
    const Resume resume = *inFlightResume_;
    inFlightResume_.reset();
    install(plan, {std::min(resume.time, plan.duration), resume.playing});
}

void PlaybackEngine::teardown() {
    if (player_) {
        mpv_unobserve_property(core_->handle(), tag(Request::observe, player_->id));
        observed_.erase(player_->id);
        setFlag(core_->handle(), "pause", true);
        player_.reset();
        plan_.reset();
    }
    stopTicking();
    clock_.hold(0);
    deferredSeek_.reset();
    awaitingRestart_ = false;
    setPlaying(false);
    setCurrentTime(0);
}

void PlaybackEngine::install(const PlaybackPlan& plan, Resume resume) {
    if (!core_) return;
    mpv_handle* mpv = core_->handle();

    Player player;
    player.id = ++nextPlayer_;
    mpv_observe_property(mpv, tag(Request::observe, player.id), "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, tag(Request::observe, player.id), "eof-reached", MPV_FORMAT_FLAG);
    observed_.insert(player.id);

    // Where to begin: the resume time when beyond the start; from 0 when it would play from the end.
    double start = resume.time > edgeTolerance ? resume.time : 0;
    if (resume.playing && duration_ > 0 && start >= duration_ - edgeTolerance) start = 0;

    // Per-file options are mpv's own for this item only, and carry their values whole.
    std::vector<std::pair<std::string, std::string>> options = plan.fileOptions;
    if (start > 0) options.emplace_back("start", number(plan.seekTarget(start)));
    // The item's own pause state; play() and pause() before the item is open are applied once it is.
    options.emplace_back("pause", resume.playing ? "no" : "yes");
    // Without a renderer mpv cannot open its video; it is switched on when one appears.
    player.videoOff = !output_->hasRenderer();
    if (player.videoOff) options.emplace_back("vid", "no");

    std::vector<char*> keys;
    std::vector<mpv_node> values;
    for (auto& [name, value] : options) {
        keys.push_back(name.data());
        values.push_back(stringNode(value));
    }
    mpv_node_list optionMap{static_cast<int>(options.size()), values.data(), keys.data()};
    const std::string verb = "loadfile", mode = "replace";
    mpv_node arguments[4] = {stringNode(verb), stringNode(plan.target), stringNode(mode), {}};
    arguments[3].format = MPV_FORMAT_NODE_MAP;
    arguments[3].u.list = &optionMap;
    mpv_node_list argumentList{4, arguments, nullptr};
    mpv_node command{};
    command.format = MPV_FORMAT_NODE_ARRAY;
    command.u.list = &argumentList;
    mpv_command_node_async(mpv, tag(Request::load, player.id), &command);

    player_ = player;
    plan_ = plan;
    awaitingRestart_ = true;
    clock_.hold(start);
    setCurrentTime(start);
    if (resume.playing) {
        setPlaying(true);
        startTicking();
    }
}

void PlaybackEngine::play() {
    if (!player_) return;
    if ((duration_ > 0 && currentTime_ >= duration_ - edgeTolerance) || player_->atEnd) seek(0);
    setFlag(core_->handle(), "pause", false);
    setPlaying(true);
    startTicking(); // the playhead runs from the player's first report
}

void PlaybackEngine::pause() {
    if (player_) setFlag(core_->handle(), "pause", true);
    if (clock_.isRunning()) setCurrentTime(clock_.position(PlayheadClock::Clock::now()));
    clock_.hold(currentTime_);
    stopTicking();
    setPlaying(false);
}

void PlaybackEngine::seek(double to) {
    if (!player_ || std::isnan(to)) return;
    const double target = std::min(std::max(to, 0.0), std::max(duration_, 0.0));
    setCurrentTime(target);
    player_->atEnd = false;
    awaitingRestart_ = true;
    clock_.hold(target);
    if (player_->loaded) {
        sendSeek(target);
    } else {
        deferredSeek_ = target; // mpv takes seeks once the item is open
    }
}

void PlaybackEngine::sendSeek(double target) {
    mpv_node arguments[3] = {};
    const std::string verb = "seek", flags = "absolute+exact";
    arguments[0] = stringNode(verb);
    arguments[1].format = MPV_FORMAT_DOUBLE;
    arguments[1].u.double_ = plan_ ? plan_->seekTarget(target) : target;
    arguments[2] = stringNode(flags);
    mpv_node_list argumentList{3, arguments, nullptr};
    mpv_node command{};
    command.format = MPV_FORMAT_NODE_ARRAY;
    command.u.list = &argumentList;
    mpv_command_node_async(core_->handle(), tag(Request::seek, ++seeksSent_), &command);
}

void PlaybackEngine::startTicking() {
    if (!ticker_.isActive()) ticker_.start();
}

void PlaybackEngine::stopTicking() {
    ticker_.stop();
}

void PlaybackEngine::tick() {
    if (!isPlaying_ || !clock_.isRunning()) return;
    // Between reports the playhead does not run past the playable end (the end of item says where
    // the player stopped).
    const double position = clock_.position(PlayheadClock::Clock::now());
    setCurrentTime(std::max(duration_ > 0 ? std::min(position, duration_) : position, 0.0));
}

void PlaybackEngine::processEvents() {
    const PlayheadClock::Clock::time_point arrival{PlayheadClock::Clock::duration(wokenAt_.load())};
    wakeQueued_ = false;
    if (!core_) return;
    for (;;) {
        const mpv_event* event = mpv_wait_event(core_->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        handle(*event, arrival);
    }
}

void PlaybackEngine::handle(const mpv_event& event, PlayheadClock::Clock::time_point arrival) {
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        const auto kind = kindOf(event.reply_userdata);
        const auto number = numberOf(event.reply_userdata);
        if (kind == Request::seek) {
            seeksAnswered_ = std::max(seeksAnswered_, number);
            if (event.error < 0 && number == seeksSent_ && awaitingRestart_) {
                // No restart follows a refused seek: follow the player from where it stands.
                awaitingRestart_ = false;
            }
        } else if (kind == Request::load && player_ && player_->id == number) {
            if (event.error < 0) {
                endOfItem(); // mpv refused the item: nothing will play
                break;
            }
            const auto* reply = static_cast<const mpv_event_command*>(event.data);
            if (reply->result.format == MPV_FORMAT_NODE_MAP) {
                const mpv_node_list* map = reply->result.u.list;
                for (int i = 0; i < map->num; ++i) {
                    if (std::string_view(map->keys[i]) == "playlist_entry_id" &&
                        map->values[i].format == MPV_FORMAT_INT64) {
                        player_->entry = map->values[i].u.int64;
                    }
                }
            }
        }
        break;
    }
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        if (player_ && player_->entry == start->playlist_entry_id) player_->started = true;
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (player_ && player_->started && !player_->loaded) {
            player_->loaded = true;
            setFlag(core_->handle(), "pause", !isPlaying_);
            if (player_->videoOff && output_->hasRenderer()) switchVideoOn();
            if (deferredSeek_) {
                sendSeek(*deferredSeek_);
                deferredSeek_.reset();
            }
        }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (player_ && player_->loaded && awaitingRestart_ && !deferredSeek_ &&
            seeksAnswered_ == seeksSent_) {
            awaitingRestart_ = false;
            clock_.hold(currentTime_);
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (player_ && player_->entry == end->playlist_entry_id && end->reason == MPV_END_FILE_REASON_ERROR) {
            endOfItem();
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        if (kindOf(event.reply_userdata) != Request::observe || !player_ ||
            numberOf(event.reply_userdata) != player_->id || !player_->started) {
            break; // a replaced player's, or the previous item's
        }
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        const std::string_view name = property->name;
        if (name == "time-pos" && property->format == MPV_FORMAT_DOUBLE) {
            const double reported = *static_cast<const double*>(property->data);
            player_->lastReported = reported;
            if (isPlaying_ && !awaitingRestart_) {
                // The first report after playing starts (or restarts after a seek) says where the
                // player really began; the playhead runs from there, without a start-up lag to undo.
                if (clock_.isRunning()) {
                    clock_.report(reported, arrival);
                } else {
                    clock_.start(reported, arrival);
                    setCurrentTime(reported);
                }
            }
        } else if (name == "eof-reached" && property->format == MPV_FORMAT_FLAG) {
            if (*static_cast<const int*>(property->data) != 0) {
                player_->atEnd = true;
                if (isPlaying_) endOfItem();
            }
        }
        break;
    }
    default:
        break;
    }
}

void PlaybackEngine::endOfItem() {
    // The playhead stays where the player last said it was.
    if (player_ && player_->lastReported && isPlaying_) setCurrentTime(*player_->lastReported);
    clock_.hold(currentTime_);
    stopTicking();
    setPlaying(false);
}

void PlaybackEngine::rendererAttached() {
    // Without a player the next item is loaded with its video on; an item still opening has its
    // video switched on once it is open (its own options would turn it off again).
    if (player_ && player_->loaded) switchVideoOn();
}

void PlaybackEngine::switchVideoOn() {
    // mpv turns the video off while it has no renderer; choosing it again opens it.
    setText(core_->handle(), "vid", "no");
    setText(core_->handle(), "vid", "auto");
    player_->videoOff = false;
}

std::optional<std::string> PlaybackEngine::playerProperty(const char* name) const {
    if (!core_) return std::nullopt;
    char* value = mpv_get_property_string(core_->handle(), name);
    if (!value) return std::nullopt;
    std::string text(value);
    mpv_free(value);
    return text;
}

void PlaybackEngine::setPlaying(bool playing) {
    if (isPlaying_ == playing) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void PlaybackEngine::setCurrentTime(double time) {
    if (currentTime_ == time) return;
    currentTime_ = time;
    emit currentTimeChanged();
}

void PlaybackEngine::setDuration(double duration) {
    if (duration_ == duration) return;
    duration_ = duration;
    emit durationChanged();
}

} // namespace ostraline
