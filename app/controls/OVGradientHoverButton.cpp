/*
 * Draws either a ring or the base class's full fill, depending on one flag. The enter and exit
 * handlers set that flag and ask for a redraw; their events come from the tracking area that
 * updateTrackingAreas installs.
 */
#include "app/controls/OVGradientHoverButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVGradientHoverButton::~OVGradientHoverButton() {
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

void OVGradientHoverButton::drawRect(const ui::Rect& dirtyRect) {
    if (isHovered_) {
        OVGradientButton::drawRect(dirtyRect);
        return;
    }
    ui::Rect outer = bounds().insetBy(1, 1);
    ui::Rect inner = outer.insetBy(borderWidth_, borderWidth_);
    ui::BezierPath ring = ui::BezierPath::roundedRect(outer, cornerRadius(), cornerRadius());
    ring.appendRoundedRect(inner, cornerRadius(), cornerRadius());
    // Even-odd leaves just the band between the shapes: bounds of 100 by 30 give 98 by 28 outside
    // and 96 by 26 inside.
    ring.setWindingRule(ui::BezierPath::WindingRule::EvenOdd);
    ring.addClip();
    // The ring always runs left to right, whatever the fill's angle.
    drawGradient(0);
    if (auto* context = ui::GraphicsContext::current()) {
        // Without this the title would show only where it crosses the ring.
        context->resetClip();
    }
    drawCentredTitle();
}

void OVGradientHoverButton::updateTrackingAreas() {
    OVGradientButton::updateTrackingAreas();
    if (trackingArea_) {
        // The old area goes first, or it would go on reporting its outdated bounds beside the new
        // one.
        removeTrackingArea(trackingArea_);
    }
    trackingArea_ = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    addTrackingArea(trackingArea_);
}

void OVGradientHoverButton::mouseEntered(const ui::Event&) {
    isHovered_ = true;
    setNeedsDisplay(true);
}

void OVGradientHoverButton::mouseExited(const ui::Event&) {
    isHovered_ = false;
    setNeedsDisplay(true);
}
