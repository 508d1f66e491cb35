#pragma once

#include "platform/foundation/Value.h"

#include <vector>

// Adapts the clarity effect's multiband maximum values to the user's equalizer: where the equalizer already lifts a
// frequency region strongly, the compressor's gain for that region (indexes 15 to 18) is lowered, down to half its
// value with the opposite sign at the strongest possible boost.
class LTDynamicMultibandEqGenerator {
public:
    // The lowest mean lift per band (dB) that counts as a strong region: higher on the thin-sounding MacBook Air.
    LTDynamicMultibandEqGenerator();

    double minThreshold() const { return minThreshold_; }

    // The maximum values with indexes 15 to 18 adapted to the equalizer's gains (a dictionary "0".."30" -> dB; a
    // missing band counts 0). Fewer than 19 values come back unchanged.
    std::vector<double> dynamicMultibandPresetValues(const std::vector<double>& maximumValues,
                                                     const fnd::Value& eqPresetValues) const;

private:
    double minThreshold_;
};
