/*
 * Fills its bounds with one colour and reports whether it may blend with what lies behind it. With
 * no shared application to ask, vibrancy counts as allowed.
 */
#include "app/controls/OVVibrantColorView.h"

#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"

OVVibrantColorView::OVVibrantColorView(ui::Rect frame) : ui::View(frame) {
    setAccessibilityRole("AXGroup");
}

bool OVVibrantColorView::allowsVibrancy() const {
    auto application = ui::Application::sharedPointer();
    return !(application && application->accessibilityDisplayShouldReduceTransparency());
}

void OVVibrantColorView::drawRect(const ui::Rect&) {
    backgroundColor_.value_or(ui::Color::secondaryLabel().withAlphaComponent(0.5)).set();
    // The whole bounds are filled, whatever part was asked for.
    ui::BezierPath::fillRect(bounds());
}
