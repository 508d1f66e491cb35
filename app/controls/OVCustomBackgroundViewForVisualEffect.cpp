/*
 * Clips to a rounded rectangle when the radius is nonzero, fills the bounds with the stored
 * colour, then lets the base view draw on top within the same clip.
 */
#include "app/controls/OVCustomBackgroundViewForVisualEffect.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVCustomBackgroundViewForVisualEffect::OVCustomBackgroundViewForVisualEffect(ui::Rect frame) : ui::View(frame) {}

void OVCustomBackgroundViewForVisualEffect::drawRect(const ui::Rect& dirtyRect) {
    if (radius_ != 0) {
        ui::BezierPath::roundedRect(bounds(), radius_, radius_).addClip();
    }
    backgroundColor_.setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::View::drawRect(dirtyRect);
}
