/*
 * Draws the gradient over the base view's own drawing.
 */
#include "app/controls/OVLinearGradientView.h"

#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"

OVLinearGradientView::OVLinearGradientView(ui::Rect frame) : ui::View(frame) {}

void OVLinearGradientView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext::saveGraphicsState();
    if (auto gradient = ui::Gradient::withColorsAndLocations(
            {{startingColor_, startingLocation_}, {endingColor_, endingLocation_}})) {
        // Uses the full bounds, not the dirty part, so a partial redraw gets the same ramp.
        // Without a gradient just the base drawing shows.
        gradient->drawInRect(bounds(), gradientAngle_);
    }
    ui::GraphicsContext::restoreGraphicsState();
}
