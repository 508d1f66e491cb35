/*
 * Turns decibel values into one linear factor, limiting the pre-amplifier part before the
 * equalizer part multiplies it.
 */
#include "app/effects/OVPreampGainFactor.h"

#include <algorithm>
#include <cmath>

namespace oveffects {

// At +12 dB, 3.981 × 0.31625 is about 1.259, so the clamp returns 1.0.
float preampGainPart(float gainDb) {
    const float linear = std::pow(10.0f, gainDb / 20.0f) * 0.31625f;
    return std::clamp(linear, 0.1f, 1.0f);
}

float autoEQPart(bool applyAutoEQ, float medianDb) {
    return applyAutoEQ ? std::pow(10.0f, medianDb / 20.0f) + 1.0f : 1.0f;
}

double preampGainFactor(float gainDb, bool applyAutoEQ, float medianDb) {
    return static_cast<double>(autoEQPart(applyAutoEQ, medianDb)) * static_cast<double>(preampGainPart(gainDb));
}

} // namespace oveffects
