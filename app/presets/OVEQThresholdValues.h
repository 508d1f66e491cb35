#pragma once

// The lowest and highest gain, in decibels, that any equalizer band may take.
class OVEQThresholdValues {
public:
    static constexpr double minGainValue = -12.0;
    static constexpr double maxGainValue = 12.0;
};
