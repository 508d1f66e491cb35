#pragma once

#include "app/controls/OVLiquidGlassSliderModel.h"

#include "platform/ui/Color.h"

#include <optional>

// The centred wrapper's published state: the slider model's, plus the alternate look and the track colour.
class Model : public OVLiquidGlassSliderModel {
public:
    bool useAlternateGradient() const { return useAlternateGradient_; }
    void setUseAlternateGradient(bool alternate) {
        useAlternateGradient_ = alternate;
        publish();
    }
    std::optional<ui::Color> trackColor() const { return trackColor_; }
    void setTrackColor(std::optional<ui::Color> color) {
        trackColor_ = color;
        publish();
    }

private:
    bool useAlternateGradient_ = false;
    std::optional<ui::Color> trackColor_ = ui::Color::rgb(0.5, 0.5, 0.5, 0.3);
};
