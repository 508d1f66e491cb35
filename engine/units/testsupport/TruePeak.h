#pragma once

#include <vector>

namespace enginetest {

// The largest magnitude of a signal as a converter reconstructs it, on grids of 4, 8 and 32 points per sample (the
// samples themselves included). Each point comes from a 128-tap Kaiser-windowed sinc, flat to 0.45 of the rate and
// independent of the limiters' own detectors; between samples only where the whole kernel lies inside the signal.
struct TruePeak {
    float at4x = 0;
    float at8x = 0;
    float at32x = 0;

    static TruePeak of(const std::vector<float>& signal);
};

} // namespace enginetest
