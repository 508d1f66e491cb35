#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Scroller.h"

// A thin flat scroller: the whole bounds filled with the track colour, the knob a plain rectangle in its own
// colour, 4 points wide at every size and style. Setting a colour redraws.
class OVCustomOrvoScroller : public ui::Scroller {
public:
    explicit OVCustomOrvoScroller(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color);
    ui::Color scrollerColor() const { return scrollerColor_; }
    void setScrollerColor(ui::Color color);

    double scrollerWidthForControlSize(ui::ControlSize size, ui::ScrollerStyle style) const override;
    void drawRect(const ui::Rect& dirtyRect) override;
    void drawKnob() override;

protected:
    ui::Color backgroundColor_ = ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, 0.14);
    ui::Color scrollerColor_ = ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, 0.07);
};
