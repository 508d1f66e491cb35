/*
 * Paints a two-colour gradient inside a rounded rectangle, using the colours, end location and
 * angle inherited from the linear gradient view.
 */
#include "app/controls/OVRoundCorneredLinearGradientView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"

namespace {
constexpr double kCornerRadius = 6.0;
}

OVRoundCorneredLinearGradientView::OVRoundCorneredLinearGradientView(ui::Rect frame) : OVLinearGradientView(frame) {
    startingLocation_ = 0.0;
}

void OVRoundCorneredLinearGradientView::drawRect(const ui::Rect& dirtyRect) {
    // Calls the plain view's drawing and skips the direct parent's, whose own drawing would
    // otherwise run beneath the rounded one.
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext::saveGraphicsState();
    // When no gradient can be made, nothing is painted.
    if (auto gradient = ui::Gradient::withColorsAndLocations(
            {{startingColor_, startingLocation_}, {endingColor_, endingLocation_}})) {
        gradient->drawInPath(ui::BezierPath::roundedRect(bounds(), kCornerRadius, kCornerRadius), gradientAngle_);
    }
    ui::GraphicsContext::restoreGraphicsState();
}
