#pragma once

#include "app/controls/OVOrvoSliderCell.h"

#include "platform/ui/Slider.h"

#include <memory>
#include <optional>
#include <string>

// The product's horizontal slider. It replaces its cell once, when it is made, with an `OVOrvoSliderCell` (or a
// subclass's cell), copying the action, target, range, value and focus-ring type; the cell then holds the drawing
// state. Made in code it has a black track and the one-point outline; made from an interface file it has neither
// until its owner sets them. It draws y-up, reports the end of every drag and reads its value to accessibility
// clients as a percentage.
class OVOrvoSlider : public ui::Slider {
public:
    explicit OVOrvoSlider(ui::Rect frame = {});
    explicit OVOrvoSlider(ui::Rect frame, OVOrvoSliderCell::InterfaceFile);

    OVOrvoSliderCell* orvoCell() const;

    // The key of a localized word that follows the percentage (nothing when empty).
    const std::string& sliderAccessibilityValueKind() const { return sliderAccessibilityValueKind_; }
    void setSliderAccessibilityValueKind(std::string key) { sliderAccessibilityValueKind_ = std::move(key); }
    bool useAlternateGradient() const { return useAlternateGradient_; }
    void setUseAlternateGradient(bool alternate);
    void setDeactiveState(bool inactive);
    void setHideKnob(bool hide);
    void setShouldAddStroke(bool stroke);
    void setSliderTrackFillColor(std::optional<ui::Color> color);

    bool isFlipped() const override { return false; }
    // "<percent> %<word>", the percentage truncated toward zero.
    fnd::Value accessibilityValue() const override;
    bool accessibilityPerformIncrement() override;
    bool accessibilityPerformDecrement() override;

protected:
    // For subclasses with a cell of their own class.
    OVOrvoSlider(ui::Rect frame, std::shared_ptr<OVOrvoSliderCell> cell, bool fromCode);

private:
    void installCell(std::shared_ptr<OVOrvoSliderCell> cell);

    std::string sliderAccessibilityValueKind_;
    bool useAlternateGradient_ = false;
};
