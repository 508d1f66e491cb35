#pragma once

#include <cstdint>

// The custom 3D unit's per-channel stage: a fixed attenuation by 0.1. It takes the equalizer's shape (bands, gains,
// centres, widths, rate) when made and keeps none of it, and ignores gain changes.
class OVEqualizerDSP {
public:
    static constexpr float kScale = 0.1f;

    OVEqualizerDSP(int bandCount, const float* gains, const float* centreFrequencies, const float* bandwidths,
                   float sampleRate);

    // In place. // real-time
    void process(float* samples, int count) const noexcept;
    void setEqualizerGain(float gain, int band);
};
