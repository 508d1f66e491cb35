/*
 * Clips to corners of radius 4, fills the bounds with the theme's panel colour, then runs the base
 * drawing inside the same clip.
 */
#include "app/controls/OVCustomContainerView.h"

#include "app/controls/OVThemeColor.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

void OVCustomContainerView::drawRect(const ui::Rect& dirtyRect) {
    ui::BezierPath::roundedRect(bounds(), 4, 4).addClip();
    OVThemeColor::panelBackground().setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::View::drawRect(dirtyRect);
}
