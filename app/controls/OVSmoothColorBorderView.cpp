/*
 * Draws a rounded plate one point inside its bounds, background first and then the stroke if
 * canDrawStroke_ is set.
 */
#include "app/controls/OVSmoothColorBorderView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVSmoothColorBorderView::OVSmoothColorBorderView(ui::Rect frame) : OVColorBorderView(frame) {
    strokeWidth_ = 0.5;
    backgroundColor_ = ui::Color::clear();
}

void OVSmoothColorBorderView::drawRect(const ui::Rect& dirtyRect) {
    // Calls ui::View directly, so OVColorBorderView's own drawing is skipped.
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath plate = ui::BezierPath::roundedRect(bounds().insetBy(1, 1), cornerRadius_, cornerRadius_);
    plate.setLineWidth(strokeWidth_);
    // The inner state confines the clip to the fill; the stroke would otherwise lose its outer
    // half.
    ui::GraphicsContext::saveGraphicsState();
    plate.addClip();
    backgroundColor_.setFill();
    plate.fill();
    ui::GraphicsContext::restoreGraphicsState();
    if (canDrawStroke_) {
        strokeLineColor_.setStroke();
        plate.stroke();
    }
    ui::GraphicsContext::restoreGraphicsState();
}
