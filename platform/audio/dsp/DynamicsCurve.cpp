/*
 * Maps a level in dB to a gain in dB by summing two independent parts: a curve that bends the
 * output over above one threshold, and a downward expansion with a soft knee below another.
 */
#include "platform/audio/dsp/DynamicsCurve.h"

#include "platform/audio/dsp/FastMath.h"

#include <algorithm>

namespace dsp {

double DynamicsCurve::gainDb(double level) const noexcept { // real-time
    double gain = 0;
    if (level > thresholdDb) {
        const double headroom = std::max(headroomDb, kMinimumHeadroomDb);
        gain +=
            thresholdDb + headroom * (1.0 - fastExp2(-1.4426950408889634 * (level - thresholdDb) / headroom)) - level;
    }
    const double ratio = std::max(expansionRatio, 1.0);
    if (ratio > 1.0) {
        const double half = 0.5 * kExpanderKneeDb;
        const double below = level - expansionThresholdDb;
        if (below < -half) {
            gain += (ratio - 1.0) * below;
        } else if (below < half) {
            // At below = -half this gives -(ratio - 1) * half, matching the straight line, and at
            // +half it reaches zero.
            const double d = below - half;
            gain -= (ratio - 1.0) * d * d / (2.0 * kExpanderKneeDb);
        }
    }
    return gain;
}

} // namespace dsp
