#pragma once

#include "app/controls/OVVolumeLevelIndicatorCell.h"

#include "platform/ui/Slider.h"

#include <optional>

// A channel's level meter on the effects panel: a slider the user cannot move (it is disabled), drawn as a one-point
// gradient line, moved by its owner with SliderAnimation. A drag on it may move the window.
class OVVolumeLevelIndicator : public ui::Slider {
public:
    explicit OVVolumeLevelIndicator(ui::Rect frame = {});

    OVVolumeLevelIndicatorCell* levelCell() const;
    const std::optional<ui::Gradient>& gradient() const { return gradient_; }
    void setGradient(std::optional<ui::Gradient> gradient);
    const std::optional<ui::Gradient>& alternateGradient() const { return alternateGradient_; }
    void setAlternateGradient(std::optional<ui::Gradient> gradient);
    bool useAlternateGradient() const { return useAlternateGradient_; }
    void setUseAlternateGradient(bool alternate);

    bool isFlipped() const override { return false; }
    bool mouseDownCanMoveWindow() const override { return true; }

private:
    std::optional<ui::Gradient> gradient_;
    std::optional<ui::Gradient> alternateGradient_;
    bool useAlternateGradient_ = false;
};
