/*
 * Draws the base view first and then the gradient over the whole bounds, whatever the dirty
 * rectangle, inside a saved and restored graphics state.
 */
#include "app/controls/OVGradientView.h"

#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"

OVGradientView::OVGradientView(ui::Rect frame) : ui::View(frame) {}

void OVGradientView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    ui::GraphicsContext::saveGraphicsState();
    if (auto gradient = ui::Gradient::withColors(colors_)) {
        gradient->drawInRect(bounds(), gradientAngle_);
    }
    ui::GraphicsContext::restoreGraphicsState();
}
