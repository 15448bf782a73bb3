#pragma once
// The virtual camera at one instant of a camera track: the normalised point of the recording at
// the middle of the view and the zoom factor. Holds a copy of the track and nothing else; any thread.

#include "model/CameraTrack.hpp"
#include "model/Geometry.hpp"
#include "model/ZoomBeat.hpp"

#include <cstddef>
#include <functional>
#include <utility>

namespace ostraline {

class CameraSolver {
public:
    struct Transform {
        // Normalised to the recording: (0.5, 0.5) is its middle.
        Point center;
        // 1 is the camera at rest; 2 shows half as much in each direction.
        double scale;

        static Transform identity() { return Transform{Point{0.5, 0.5}, 1}; }
        friend bool operator==(const Transform&, const Transform&) = default;
    };

    explicit CameraSolver(CameraTrack track)
        : track_(std::move(track)) {}

    // The camera at time t (seconds on the beats' time line); at rest outside every beat.
    Transform transform(double t) const;

    // The beats it follows.
    const CameraTrack& track() const { return track_; }

private:
    CameraTrack track_;
    // The beat that governs t: of those containing it, the latest start; the first stored on a tie.
    const ZoomBeat* beat(double t) const;
};

// The eased progress for a progress x, clamped into 0...1 first.
double apply(Easing easing, double x);

} // namespace ostraline

template <> struct std::hash<ostraline::CameraSolver::Transform> {
    std::size_t operator()(const ostraline::CameraSolver::Transform& transform) const noexcept;
};
