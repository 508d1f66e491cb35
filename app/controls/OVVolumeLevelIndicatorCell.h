#pragma once

#include "platform/ui/Gradient.h"
#include "platform/ui/SliderCell.h"

#include <optional>

// Draws a level meter's value as a one-point line in a gradient across the whole width of its view, with no
// background and an invisible knob. An empty range draws at fraction 0.
class OVVolumeLevelIndicatorCell : public ui::SliderCell {
public:
    OVVolumeLevelIndicatorCell() = default;

    void setGradient(std::optional<ui::Gradient> gradient) { gradient_ = std::move(gradient); }
    void setAlternateGradient(std::optional<ui::Gradient> gradient) { alternateGradient_ = std::move(gradient); }
    void setUseAlternateGradient(bool alternate) { useAlternateGradient_ = alternate; }
    // The line's length at the last drawing.
    double finalWidth() const { return finalWidth_; }

    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    void drawKnob(const ui::Rect& knobRect) override;
    bool continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) override;

private:
    double finalWidth_ = 0.0;
    std::optional<ui::Gradient> gradient_;
    std::optional<ui::Gradient> alternateGradient_;
    bool useAlternateGradient_ = false;
};
