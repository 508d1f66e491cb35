#pragma once

#include "app/effectsui/OVFullBassSliderCell.h"

#include "platform/ui/Gradient.h"
#include "platform/ui/Slider.h"

#include <memory>
#include <optional>

// A thin slider for the surround effect's full bass. It swaps its cell for an `OVFullBassSliderCell` once, when it
// is made, keeping the action, target, range and value the first cell was given.
class OVFullBassSlider : public ui::Slider {
public:
    explicit OVFullBassSlider(ui::Rect frame = {});
    // As an interface file makes it: `decoded` carries what the file set.
    OVFullBassSlider(ui::Rect frame, std::shared_ptr<ui::SliderCell> decoded);

    // Blue through violet to pink, left to right.
    static ui::Gradient fullBassGradient();
    const std::optional<ui::Gradient>& gradientColor() const { return gradientColor_; }
    OVFullBassSliderCell* fullBassCell() const;

private:
    void installFullBassCell();

    std::optional<ui::Gradient> gradientColor_;
};
