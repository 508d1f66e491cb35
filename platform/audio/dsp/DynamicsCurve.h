#pragma once

namespace dsp {

// The static curve of the dynamics units, in dB: level in, gain change out.
//
// Compression: above the threshold the output rises ever more slowly and never leaves the head room,
//   out = T + H (1 - e^(-(in - T) / H)),
// so the slope is 1 at the threshold (a knee with no corner) and the ratio grows to infinity; H is the most the
// output can rise above the threshold.
// Expansion: below the expansion threshold E the level falls R times faster than the input,
//   out = E + R (in - E),
// joined to the straight line by a quadratic knee kExpanderKneeDb wide.
struct DynamicsCurve {
    static constexpr double kExpanderKneeDb = 6.0;
    static constexpr double kMinimumHeadroomDb = 0.1;

    double thresholdDb = -20;
    double headroomDb = 5;
    double expansionRatio = 1;
    double expansionThresholdDb = -100;

    // Output level minus input level (dB, never positive). // real-time
    double gainDb(double levelDb) const noexcept;
};

} // namespace dsp
