/*
 * Paints a button as a three-stop gradient with rounded corners and a centred title, and drops the
 * later presses of a multiple click. Gradient and title are drawn by separate methods, so a
 * subclass can combine them under a clip of its own.
 */
#include "app/controls/OVGradientButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>
#include <limits>

void OVGradientButton::drawGradient(double angle) const {
    auto gradient =
        ui::Gradient::withColorsAndLocations({{color1_, location1_}, {color2_, location2_}, {color3_, location3_}});
    if (gradient) {
        gradient->drawInRect(bounds(), angle);
    }
}

void OVGradientButton::drawCentredTitle() const {
    ui::Rect b = bounds();
    ui::AttributedString title = attributedTitle();
    ui::Rect measured =
        title.boundingRect({b.size.width, std::numeric_limits<double>::max()},
                           ui::AttributedString::kUsesLineFragmentOrigin | ui::AttributedString::kUsesFontLeading);
    // With a button 36 high, a measured 15.2 becomes 16 and the title starts at (36 - 16) / 2 =
    // 10.
    double height = std::ceil(measured.size.height);
    // A title taller than the button starts above its top rather than being pushed down to 0.
    title.drawInRect({b.origin.x, (b.size.height - height) / 2, b.size.width, b.size.height});
}

void OVGradientButton::drawRect(const ui::Rect&) {
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_).addClip();
    drawGradient(gradientAngle_);
    // Lifts the rounded clip before the title is drawn, so the corners cannot cut into the text.
    ui::GraphicsContext::restoreGraphicsState();
    drawCentredTitle();
}

void OVGradientButton::mouseDown(const ui::Event& event) {
    if (event.clickCount() > 1) {
        return;
    }
    ui::Button::mouseDown(event);
}
