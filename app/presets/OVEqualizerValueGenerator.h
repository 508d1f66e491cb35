#pragma once

#include "platform/foundation/Value.h"

#include <array>
#include <string>

// Spreads a ten-band preset over the 31 bands, so that a preset made for ten bands plays on the 31-band equalizer.
// The filled bands lie on the straight line between their two source bands; the outer ends are extrapolated from
// the slope of their neighbours and are deliberately not clamped: consumers clip what they play.
class OVEqualizerValueGenerator {
public:
    // The 31-band indices of the ten bands, low to high.
    static const std::array<std::string, 10>& tenBandKeys();

    // A new dictionary with the keys "0" to "30" and single-precision gains. Only the ten band keys are read; a
    // missing one (or one that is not a number) reads as 0.
    fnd::Value generate31BandValuesFrom(const fnd::Value& tenBandValues) const;
};
