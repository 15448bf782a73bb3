/*
 * Turns attack and release times into per-sample coefficients once, at construction; times below
 * 10 microseconds are raised to that, so zero never reaches the division.
 */
#include "audio/EnvelopeFollower.hpp"

#include <algorithm>
#include <cmath>

namespace ostraline {

double EnvelopeFollower::coefficient(double seconds, double sampleRate) {
    return std::exp(-1.0 / (seconds * sampleRate));
}

EnvelopeFollower::EnvelopeFollower(double attackSeconds, double releaseSeconds, double sampleRate)
    : attack(coefficient(std::max(attackSeconds, 0.00001), sampleRate))
    , release(coefficient(std::max(releaseSeconds, 0.00001), sampleRate)) {}

} // namespace ostraline
