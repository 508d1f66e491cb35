/*
 * Fills its bounds through a capsule-shaped clip; a view 40 points high gets a corner radius of
 * 20.
 */
#include "app/controls/OVColorView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVColorView::OVColorView(ui::Rect frame) : ui::View(frame) {}

void OVColorView::drawRect(const ui::Rect& dirtyRect) {
    double radius = bounds().height() * 0.5;
    ui::BezierPath::roundedRect(bounds(), radius, radius).addClip();
    backgroundColor_.setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    // Runs last, so anything the base draws lands over the fill and under the same clip.
    ui::View::drawRect(dirtyRect);
}
