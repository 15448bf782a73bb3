/*
 * Walks the interest events once and cuts them into clusters wherever a pause is too long, then
 * turns each cluster into one beat. When there are no such events, anchors made from pointer rests
 * go through the same walk as if they were clicks. Beats are sorted only at the end, because the
 * walk follows stored order. The geometry helpers answer for an empty recording size too, so no
 * division by zero reaches a beat.
 */
#include "trajectory/ZoomDirector.hpp"

#include <algorithm>
#include <cmath>

namespace ostraline {

namespace {

bool isInterest(InputEvent::Kind kind) {
    return kind == InputEvent::Kind::down || kind == InputEvent::Kind::scroll ||
           kind == InputEvent::Kind::keyPress;
}

void sortByStart(std::vector<ZoomBeat>& beats) {
    std::stable_sort(beats.begin(), beats.end(),
                     [](const ZoomBeat& a, const ZoomBeat& b) { return a.start < b.start; });
}

} // namespace

std::vector<ZoomBeat> ZoomDirector::beats(const Recording& recording) const {
    // A style of off yields no generated beats; regenerate() then keeps just the hand-edited ones.
    if (style == CameraTrack::Style::off) return {};

    // Stored order, not time order: the walk below measures pauses between stored neighbours.
    std::vector<InputEvent> events;
    for (const auto& event : recording.inputEvents)
        if (isInterest(event.kind)) events.push_back(event);
    if (events.empty()) events = dwellAnchors(recording);
    if (events.empty()) return {};

    std::vector<ZoomBeat> result;
    std::vector<InputEvent> cluster;
    for (const auto& event : events) {
        // The pause is measured from the previous event, not the cluster's first, so steady
        // activity can make a cluster of any length. With a gap of 1.2 s, events at 1, 2 and 3.5 s
        // give the clusters {1, 2} and {3.5}. An event stored after a later one gives a negative
        // pause and stays in the cluster.
        if (!cluster.empty() && event.time - cluster.back().time > clusterGap) {
            result.push_back(beatFromCluster(cluster, recording.size));
            cluster.clear();
        }
        cluster.push_back(event);
    }
    // The last cluster has no following pause to close it. It cannot be empty, since events is
    // not.
    result.push_back(beatFromCluster(cluster, recording.size));

    sortByStart(result);
    return result;
}

CameraTrack ZoomDirector::regenerate(const CameraTrack& track, const Recording& recording) const {
    std::vector<ZoomBeat> joined = beats(recording);
    for (const auto& beat : track.beats)
        if (!beat.isGenerated) joined.push_back(beat);
    // Fresh beats were put in first, so the stable sort keeps them ahead of hand-edited beats with
    // the same start.
    sortByStart(joined);
    return CameraTrack(std::move(joined), track.style);
}

ZoomBeat ZoomDirector::beatFromCluster(const std::vector<InputEvent>& cluster, const Size& size) const {
    const double cap = maximumScale(style);
    const InputEvent& first = cluster.front();
    const InputEvent& last = cluster.back();

    const double leadIn = first.time - transition;
    const double start = leadIn >= 0 ? leadIn : 0;
    // With the standard timings, events from 1 to 2 s give a beat from 0.65 to 3.15 s: 0.35 s
    // before the first, and 0.8 + 0.35 s after the last.
    double end = last.time + tailHold + transition;
    if (end < start + ZoomBeat::minimumDuration) end = start + ZoomBeat::minimumDuration;

    // Set field by field (with a new random id): the clamping constructor must not touch these.
    ZoomBeat beat;
    beat.start = start;
    beat.end = end;
    beat.center = normalisedCentroid(cluster, size);
    // With a cap of 2, a spread of 0.25 gives 1.5, while 0.5 gives 1.0 and is raised to 1.15. The
    // cap is applied last, so it also wins over that floor.
    beat.scale = std::min(cap, std::max(cap * (1 - spread(cluster, size)), 1.15));
    beat.rampIn = transition;
    beat.rampOut = transition;
    beat.easing = Easing::easeInOut;
    beat.isGenerated = true;
    return beat;
}

std::vector<InputEvent> ZoomDirector::dwellAnchors(const Recording& recording) const {
    std::vector<InputEvent> moves;
    for (const auto& event : recording.inputEvents)
        if (event.kind == InputEvent::Kind::move || event.kind == InputEvent::Kind::drag)
            moves.push_back(event);
    std::vector<InputEvent> anchors;
    if (moves.size() < 2) return anchors;

    // For 1920 x 1080 and the standard 0.04 this is 43.2, in the units of the event locations.
    const double radius = dwellRadius * std::min(recording.size.width, recording.size.height);

    auto closeRun = [&](std::size_t first, std::size_t endingAt) {
        // Both indices are inclusive, and the rest is timed between the run's own first and last
        // moves. The negated test also turns away a NaN time.
        if (!(moves[endingAt].time - moves[first].time >= dwellMinimum)) return;
        double sx = 0, sy = 0;
        for (std::size_t i = first; i <= endingAt; ++i) {
            sx += moves[i].location.x;
            sy += moves[i].location.y;
        }
        const double n = static_cast<double>(endingAt - first + 1);
        // The anchor sits at the mean position but at the run's first time, so the zoom leads into
        // the rest.
        anchors.push_back(InputEvent(moves[first].time, InputEvent::Kind::down, Point{sx / n, sy / n}));
    };

    std::size_t runStart = 0;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const double dx = moves[i].location.x - moves[runStart].location.x;
        const double dy = moves[i].location.y - moves[runStart].location.y;
        // Distance is taken from the run's first move, so a slow drift also ends the run once it
        // has strayed far enough. The move that left begins the next run.
        if (std::sqrt(dx * dx + dy * dy) > radius) {
            closeRun(runStart, i - 1);
            runStart = i;
        }
    }
    // No later move closes the final run, so it is closed here.
    closeRun(runStart, moves.size() - 1);
    return anchors;
}

Point ZoomDirector::normalisedCentroid(const std::vector<InputEvent>& events, const Size& size) {
    double sx = 0, sy = 0;
    for (const auto& event : events) {
        sx += event.location.x;
        sy += event.location.y;
    }
    const double n = static_cast<double>(events.size());
    const double mx = sx / n;
    const double my = sy / n;
    // A side of zero length has no fraction to give, so the middle stands in for it.
    return Point{size.width == 0 ? 0.5 : mx / size.width, size.height == 0 ? 0.5 : my / size.height};
}

double ZoomDirector::spread(const std::vector<InputEvent>& events, const Size& size) {
    // A spread of 0 lets the beat zoom to the full cap; a single event has no extent.
    if (events.size() < 2 || !(size.width > 0) || !(size.height > 0)) return 0;
    auto [minX, maxX] = std::minmax_element(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return a.location.x < b.location.x;
    });
    auto [minY, maxY] = std::minmax_element(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return a.location.y < b.location.y;
    });
    const double sx = (maxX->location.x - minX->location.x) / size.width;
    const double sy = (maxY->location.y - minY->location.y) / size.height;
    // The wider axis decides: 480 of 1920 across and 540 of 1080 down give 0.25 and 0.5, hence
    // 0.5. The limit of 1 keeps 1 - spread from going negative when events lie outside the
    // picture.
    return std::min(std::max(sx, sy), 1.0);
}

} // namespace ostraline
