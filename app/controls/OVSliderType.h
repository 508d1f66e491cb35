#pragma once

#include <cstdint>

// The shape of a circular knob.
enum class OVSliderType : int64_t {
    eSemiCircularGradientSlider = 0,
    eCircularSlider = 1,
    eSemiCircularTickSlider = 2,
    eSemiCircularSlider = 3,
    eDisabledSlider = 4,
};
