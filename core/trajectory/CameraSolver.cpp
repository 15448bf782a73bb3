/*
 * Works out the camera's centre and zoom at a given time. transform picks the governing beat,
 * turns the time into a progress along its ramps, shapes that with apply, and blends from the
 * resting view to the beat's own. Nothing is remembered between calls, so times may be asked for
 * in any order.
 */
#include "trajectory/CameraSolver.hpp"

#include "model/Hashing.hpp"

namespace ostraline {

double apply(Easing easing, double x) {
    if (x <= 0)
        x = 0;
    else if (x > 1)
        x = 1;
    switch (easing) {
    case Easing::linear:
        return x;
    case Easing::easeIn:
        return x * x * x;
    case Easing::easeOut: {
        const double u = 1 - x;
        return 1 - u * u * u;
    }
    case Easing::easeInOut: {
        if (x < 0.5) return 4 * x * x * x;
        const double u = 2 - 2 * x;
        return 1 - u * u * u * 0.5;
    }
    case Easing::spring: {
        // Overshoots before settling: 0.5 gives about 1.09, so the zoom briefly passes the beat's
        // scale.
        const double b = x - 1;
        return 1 + 2.70158 * b * b * b + 1.70158 * b * b;
    }
    }
    return x;
}

const ZoomBeat* CameraSolver::beat(double t) const {
    const ZoomBeat* held = nullptr;
    for (const auto& candidate : track_.beats) {
        if (!(candidate.start <= t && t <= candidate.end)) continue;
        if (!held || candidate.start > held->start) held = &candidate;
    }
    return held;
}

CameraSolver::Transform CameraSolver::transform(double t) const {
    const ZoomBeat* governing = beat(t);
    if (!governing) return Transform::identity();
    const ZoomBeat& b = *governing;

    const double half = (b.end - b.start) * 0.5;
    const double in = half < b.rampIn ? half : b.rampIn;
    const double out = half < b.rampOut ? half : b.rampOut;

    double p = 1;
    // A ramp of 0 is skipped, which avoids dividing by zero and puts the camera at full zoom at
    // once.
    if (in > 0 && t < b.start + in)
        p = apply(b.easing, (t - b.start) / in);
    else if (out > 0 && b.end - out < t)
        p = apply(b.easing, (b.end - t) / out);

    // Halfway (p = 0.5) to a centre x of 0.8 and a scale of 2, the view is centred at x 0.65 with
    // scale 1.5.
    return Transform{Point{0.5 + p * (b.center.x - 0.5), 0.5 + p * (b.center.y - 0.5)},
                     1 + p * (b.scale - 1)};
}

} // namespace ostraline

std::size_t std::hash<ostraline::CameraSolver::Transform>::operator()(
    const ostraline::CameraSolver::Transform& transform) const noexcept {
    return ostraline::hashValues(transform.center.x, transform.center.y, transform.scale);
}
