/*
 * Paints a rounded plate with an outline along its edge. The setters store a value and ask for a
 * redraw, and drawRect reads the colours and the radius back.
 */
#include "app/controls/OVColorBorderView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVColorBorderView::OVColorBorderView(ui::Rect frame) : ui::View(frame) {}

void OVColorBorderView::setStrokeLineColor(ui::Color color) {
    strokeLineColor_ = color;
    setNeedsDisplay(true);
}

void OVColorBorderView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    setNeedsDisplay(true);
}

void OVColorBorderView::setStrokeWidth(double width) {
    strokeWidth_ = width;
    setNeedsDisplay(true);
}

void OVColorBorderView::setCanDrawStroke(bool draws) {
    canDrawStroke_ = draws;
    setNeedsDisplay(true);
}

void OVColorBorderView::setBackgroundColor(ui::Color color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void OVColorBorderView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    // Saved and restored around the drawing so that the clip and the colours do not carry over
    // into later drawing.
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath plate = ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_);
    // The outline is centred on the path, which runs along the bounds, so the clip leaves only its
    // inner half: a 2-point line would show 1 point.
    plate.addClip();
    backgroundColor_.setFill();
    plate.fill();
    strokeLineColor_.setStroke();
    plate.stroke();
    ui::GraphicsContext::restoreGraphicsState();
}
