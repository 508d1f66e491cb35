#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace ui {

// The bubble of a pop-over: a rounded body with an arrow on one side, pointing away from the body. The arrow side
// is given on screen terms: the edge of this view (min-X left, min-Y bottom) the arrow sits on.
class PopoverBackgroundView : public View {
public:
    PopoverBackgroundView(Rect frame, RectEdge arrowEdge, double arrowPosition);

    RectEdge arrowEdge() const { return arrowEdge_; }
    double arrowPosition() const { return arrowPosition_; }
    void setArrow(RectEdge edge, double position);
    // The part of the bounds the content takes: all but the arrow's strip.
    Rect contentRect() const;
    Color fillColor() const { return fill_; }
    void setFillColor(Color color);

    void drawRect(const Rect& dirtyRect) override;

private:
    RectEdge arrowEdge_;
    double arrowPosition_;
    Color fill_ = Color::rgb(0.17, 0.17, 0.18, 0.98);
};

} // namespace ui
