#pragma once
// Turns a recording's input telemetry into the generated zoom beats of a camera track: activity
// (clicks, scrolls, key presses) that follows closely forms one cluster and one beat, aimed at the
// cluster's centre and zoomed in less the wider the cluster spreads. Without activity, places where
// the pointer rested stand in for it. A plain value with no state between calls; any thread.

#include "model/CameraTrack.hpp"
#include "model/Recording.hpp"
#include "model/ZoomBeat.hpp"

#include <vector>

namespace ostraline {

class ZoomDirector {
public:
    // Every field is given by the caller; nothing is checked.
    ZoomDirector(CameraTrack::Style style, double clusterGap, double tailHold, double transition,
                 double dwellMinimum, double dwellRadius)
        : clusterGap(clusterGap)
        , tailHold(tailHold)
        , transition(transition)
        , dwellMinimum(dwellMinimum)
        , dwellRadius(dwellRadius)
        , style(style) {}

    // The director that every beat generation uses (a stopped recording, a change of style, a
    // retake): pauses of up to 1.2 s inside a cluster, a 0.8 s hold, 0.35 s lead-in and ramps, and
    // rests of at least 0.7 s within 0.04 of the recording's shorter side.
    static ZoomDirector standard(CameraTrack::Style style) {
        return ZoomDirector(style, 1.2, 0.8, 0.35, 0.7, 0.04);
    }

    // Seconds: the longest pause inside one cluster.
    double clusterGap;
    // Seconds a beat holds after its cluster's last event, before its ramp out.
    double tailHold;
    // Seconds of lead-in before a cluster, and of each ramp.
    double transition;
    // Seconds: the shortest rest of the pointer that counts.
    double dwellMinimum;
    // Fraction of the recording's shorter side the pointer may stray during a rest.
    double dwellRadius;
    CameraTrack::Style style;

    // The generated beats for the recording, sorted by start (stable); empty when nothing zooms.
    std::vector<ZoomBeat> beats(const Recording& recording) const;

    // The track's hand-edited beats joined with fresh beats for the recording, under the track's
    // own style.
    CameraTrack regenerate(const CameraTrack& track, const Recording& recording) const;

private:
    std::vector<InputEvent> dwellAnchors(const Recording& recording) const;
    ZoomBeat beatFromCluster(const std::vector<InputEvent>& cluster, const Size& size) const;
    static Point normalisedCentroid(const std::vector<InputEvent>& events, const Size& size);
    static double spread(const std::vector<InputEvent>& events, const Size& size);
};

} // namespace ostraline
