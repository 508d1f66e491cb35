/*
 * Turns attack and release times into per-sample coefficients at the stored rate, so setTimes must
 * follow prepare.
 */
#include "platform/audio/dsp/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>

namespace dsp {

double EnvelopeFollower::coefficientFor(double seconds, double sampleRate) noexcept {
    const double samples = std::max(seconds, 0.0) * sampleRate;
    // 0.001 s at 44100 Hz is 44.1 samples, giving about 0.978.
    return samples < 1e-3 ? 0.0 : std::exp(-1.0 / samples);
}

void EnvelopeFollower::setTimes(double attackSeconds, double releaseSeconds) noexcept { // real-time
    attack_ = coefficientFor(attackSeconds, sampleRate_);
    release_ = coefficientFor(releaseSeconds, sampleRate_);
}

} // namespace dsp
