/*
 * Paints a rounded two-colour gradient with the title over it, and hands just the first press of a
 * multiple click to the base button.
 */
#include "app/controls/OVDualColorButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"

void OVDualColorButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(b, cornerRadius_, cornerRadius_).addClip();
    if (auto gradient = ui::Gradient::withColorsAndLocations({{color1_, location1_}, {color2_, location2_}})) {
        gradient->drawInRect(b, gradientAngle_);
    }
    // Restored before the title is drawn, so the rounded clip does not cut the text.
    ui::GraphicsContext::restoreGraphicsState();
    attributedTitle().drawInRect({b.origin.x, b.origin.y + 3, b.size.width, b.size.height});
}

void OVDualColorButton::mouseDown(const ui::Event& event) {
    // The second press of a double click has a count of 2 and stops here.
    if (event.clickCount() > 1) {
        return;
    }
    ui::Button::mouseDown(event);
}
