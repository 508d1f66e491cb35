#include "platform/audio/dsp/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>

namespace dsp {
namespace {

double coefficientFor(double seconds, double sampleRate) {
    const double samples = std::max(seconds, 0.0) * sampleRate;
    return samples < 1e-3 ? 0.0 : std::exp(-1.0 / samples);
}

} // namespace

void EnvelopeFollower::setTimes(double attackSeconds, double releaseSeconds) noexcept { // real-time
    attack_ = coefficientFor(attackSeconds, sampleRate_);
    release_ = coefficientFor(releaseSeconds, sampleRate_);
}

} // namespace dsp
