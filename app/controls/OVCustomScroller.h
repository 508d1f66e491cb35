#pragma once

#include "app/controls/OVThemeColor.h"

#include "platform/ui/Color.h"
#include "platform/ui/Scroller.h"

#include <optional>

// A trackless scroller whose knob runs in a 6-point lane (a vertical one keeps its x; a horizontal one is centred)
// as a capsule of radius 3, fully opaque only in a visible key window and at half alpha otherwise; the alpha
// replaces the colour's own.
class OVCustomScroller : public ui::Scroller {
public:
    static constexpr double kLane = 6.0;

    explicit OVCustomScroller(ui::Rect frame = {});

    bool shouldDrawKnob() const { return shouldDrawKnob_; }
    void setShouldDrawKnob(bool draws) { shouldDrawKnob_ = draws; }
    const std::optional<ui::Color>& knobColor() const { return knobColor_; }
    void setKnobColor(std::optional<ui::Color> color) { knobColor_ = color; }
    ui::Color defaultColor() const { return defaultColor_; }
    // The panel colour behind it.
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }

    ui::Rect rectForPart(ui::ScrollerPart part) const override;
    void drawKnob() override;
    void drawKnobSlotInRect(const ui::Rect&, bool) override {}

private:
    bool shouldDrawKnob_ = true;
    std::optional<ui::Color> knobColor_;
    ui::Color defaultColor_ = ui::Color::rgb(77 / 256.0, 77 / 256.0, 77 / 256.0);
    ui::Color backgroundColor_ = OVThemeColor::darkBackground();
};
