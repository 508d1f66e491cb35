#pragma once

#include <memory>

namespace ui {
class Slider;
class SliderCell;
} // namespace ui

// A cell that answers its own glide duration (seconds; 0 keeps the default).
class SliderAnimationDuration {
public:
    virtual ~SliderAnimationDuration() = default;
    virtual double animationDuration() const = 0;
};

// Glides a slider cell's value to a target with a cosine ease (0.1 s unless the cell answers a duration), stepped by
// a 10 ms timer that also runs while the mouse tracks elsewhere or a modal panel is up. A continuous slider sends
// its action at every step. The animation ends when the value is within 0.01 of the target, which is then set
// exactly; a new target continues from the value reached. Cells are held weakly: a cell that goes away mid-glide
// drops its entry, and no timer touches it. Main thread only.
class SliderAnimation {
public:
    static constexpr double kInterval = 0.01;
    static constexpr double kDefaultDuration = 0.1;

    static void animateToFloatValue(const std::shared_ptr<ui::SliderCell>& cell, float target);
    static void setAnimatedFloatValue(const std::shared_ptr<ui::SliderCell>& cell, float target) {
        animateToFloatValue(cell, target);
    }
    // The slider's cell.
    static void animateToFloatValue(ui::Slider& slider, float target);
    static void setAnimatedFloatValue(ui::Slider& slider, float target) { animateToFloatValue(slider, target); }
    // Leaves the value where it is.
    static void stopAnimating(const ui::SliderCell& cell);
    static bool isAnimating(const ui::SliderCell& cell);
};
