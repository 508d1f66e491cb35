/*
 * Draws the callout as one closed outline, stroked and then filled in the same colour; half the
 * stroke, 2.5, falls outside the outline, and the inset of 5 leaves room for it.
 */
#include "app/musicviews/OVQueueArrowView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVQueueArrowView::OVQueueArrowView(ui::Rect frame) : ui::View(frame) {}

ui::BezierPath OVQueueArrowView::calloutPath(const ui::Rect& bounds) {
    const ui::Rect r = bounds.insetBy(kInset, kInset);
    const double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY();
    ui::BezierPath path;
    // In bounds of 100 by 60 at the origin the inset leaves x 5 to 95 and y 5 to 55, so the box's
    // lower edge lies at y 20 and the pointer's tip at (75, 8).
    path.moveTo({maxX, minY + 15});
    path.lineTo({maxX - 10, minY + 15});
    path.lineTo({maxX - 20, minY + 3});
    path.lineTo({maxX - 30, minY + 15});
    path.lineTo({minX, minY + 15});
    path.lineTo({minX, maxY});
    path.lineTo({maxX, maxY});
    path.closePath();
    path.setLineJoinStyle(ui::BezierPath::LineJoin::Round);
    path.setLineCapStyle(ui::BezierPath::LineCap::Round);
    return path;
}

void OVQueueArrowView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    ui::BezierPath path = calloutPath(bounds());
    ui::GraphicsContext::saveGraphicsState();
    // The wide round stroke rounds the box's corners and the pointer's tip.
    path.setLineWidth(kStrokeWidth);
    path.setWindingRule(ui::BezierPath::WindingRule::NonZero);
    backgroundColor_.setStroke();
    path.stroke();
    backgroundColor_.setFill();
    path.fill();
    ui::GraphicsContext::restoreGraphicsState();
}
