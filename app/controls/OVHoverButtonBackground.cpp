/*
 * Draws a button wholly by itself: a rounded clip, a fill in the normal or hover colour, then the
 * title, without calling the base class's drawing. Pointer events set the hover flag that the
 * drawing reads and then repaint at once. The setters only store their values, so a new colour or
 * radius shows at the next drawing.
 */
#include "app/controls/OVHoverButtonBackground.h"

#include "app/controls/OVThemeColor.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

OVHoverButtonBackground::OVHoverButtonBackground(ui::Rect frame)
    : ui::Button(frame), normalColor_(OVThemeColor::accentRed()), hoverColor_(OVThemeColor::accentRedHover()) {}

OVHoverButtonBackground::~OVHoverButtonBackground() {
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

void OVHoverButtonBackground::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    ui::BezierPath::roundedRect(b, cornerRadius_, cornerRadius_).addClip();
    (isHovered_ ? hoverColor_ : normalColor_).setFill();
    ui::GraphicsContext::rectFillUsingOperation(b, ui::GraphicsContext::currentCompositingOperation());
    // With the default offset of 8, a title 20 high in bounds of 100 by 30 gets the rectangle x =
    // 8, y = (30 - 20) / 2 - 1 = 4, width 100 - 16 = 84, height 20.
    ui::AttributedString title = attributedTitle();
    double height = title.size().height;
    title.drawInRect(
        {b.origin.x + offset_, b.origin.y + (b.size.height - height) / 2 - 1, b.size.width - 2 * offset_, height});
}

void OVHoverButtonBackground::updateTrackingAreas() {
    ui::Button::updateTrackingAreas();
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
    const auto& areas = trackingAreas();
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVHoverButtonBackground::mouseEntered(const ui::Event& event) {
    ui::Button::mouseEntered(event);
    isHovered_ = true;
    display();
}

void OVHoverButtonBackground::mouseExited(const ui::Event& event) {
    ui::Button::mouseExited(event);
    isHovered_ = false;
    display();
}
