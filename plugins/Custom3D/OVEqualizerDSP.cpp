/*
 * Scales a buffer in place by one constant, with no state carried from block to block.
 */
#include "plugins/Custom3D/OVEqualizerDSP.h"

OVEqualizerDSP::OVEqualizerDSP(int, const float*, const float*, const float*, float) {}

// real-time
void OVEqualizerDSP::process(float* samples, int count) const noexcept {
    for (int i = 0; i < count; ++i) {
        samples[i] *= kScale;
    }
}

void OVEqualizerDSP::setEqualizerGain(float, int) {}
