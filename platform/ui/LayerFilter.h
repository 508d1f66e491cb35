#pragma once

#include <string>

namespace ui {

// One of a layer's background filters, by the platform's filter names: colour controls (saturation) and Gaussian
// blur (radius). Other names are kept but do nothing.
struct LayerFilter {
    static constexpr const char* kColorControls = "CIColorControls";
    static constexpr const char* kGaussianBlur = "CIGaussianBlur";

    static LayerFilter colorControls(double saturation) { return {kColorControls, saturation, 0.0}; }
    static LayerFilter gaussianBlur(double radius) { return {kGaussianBlur, 1.0, radius}; }

    std::string name;
    double inputSaturation = 1.0;
    double inputRadius = 10.0;

    bool operator==(const LayerFilter&) const = default;
};

} // namespace ui
