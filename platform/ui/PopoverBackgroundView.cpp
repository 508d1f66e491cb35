/*
 * Paints a pop-over's bubble as a rounded body with a triangular arrow. contentRect separates the
 * body from the arrow's strip, and both drawRect and Popover use it, so the painted body and the
 * content view cover the same area. The setters store their value and request a redraw.
 */
#include "platform/ui/PopoverBackgroundView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Popover.h"

namespace ui {

PopoverBackgroundView::PopoverBackgroundView(Rect frame, RectEdge arrowEdge, double arrowPosition)
    : View(frame), arrowEdge_(arrowEdge), arrowPosition_(arrowPosition) {}

void PopoverBackgroundView::setArrow(RectEdge edge, double position) {
    arrowEdge_ = edge;
    arrowPosition_ = position;
    setNeedsDisplay(true);
}

void PopoverBackgroundView::setFillColor(Color color) {
    fill_ = color;
    setNeedsDisplay(true);
}

Rect PopoverBackgroundView::contentRect() const {
    // Bounds of 200 by 112 with the arrow at max-Y leave a body of 200 by 100 from the origin.
    return bounds().divide(Popover::kArrowLength, arrowEdge_).second;
}

void PopoverBackgroundView::drawRect(const Rect&) {
    Rect body = contentRect();
    BezierPath bubble = BezierPath::roundedRect(body, Popover::kCornerRadius, Popover::kCornerRadius);
    // The arrow: a triangle from the body's edge to its tip at the bounds' edge.
    const double half = Popover::kArrowWidth / 2.0;
    const double p = arrowPosition_;
    BezierPath arrow;
    switch (arrowEdge_) {
    case RectEdge::MaxY:
        // At position 100 the base runs from 88 to 112 on the body's top edge, with the tip 12
        // points beyond it.
        arrow.moveTo({p - half, body.maxY()});
        arrow.lineTo({p, bounds().maxY()});
        arrow.lineTo({p + half, body.maxY()});
        break;
    case RectEdge::MinY:
        arrow.moveTo({p - half, body.minY()});
        arrow.lineTo({p, bounds().minY()});
        arrow.lineTo({p + half, body.minY()});
        break;
    case RectEdge::MinX:
        arrow.moveTo({body.minX(), p - half});
        arrow.lineTo({bounds().minX(), p});
        arrow.lineTo({body.minX(), p + half});
        break;
    case RectEdge::MaxX:
        arrow.moveTo({body.maxX(), p - half});
        arrow.lineTo({bounds().maxX(), p});
        arrow.lineTo({body.maxX(), p + half});
        break;
    }
    arrow.closePath();
    bubble.appendPath(arrow);
    fill_.setFill();
    bubble.fill();
}

} // namespace ui
