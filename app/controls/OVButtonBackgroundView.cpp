/*
 * Draws a button over a rounded fill whose colour follows the selection flag, which starts as
 * selected. The clip comes first and shapes all that follows.
 */
#include "app/controls/OVButtonBackgroundView.h"

#include "app/controls/OVColorPalette.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVButtonBackgroundView::OVButtonBackgroundView(ui::Rect frame)
    : ui::Button(frame), activeBackgroundColor_(color31538A()), deactiveBackgroundColor_(color373F4B()) {}

void OVButtonBackgroundView::drawRect(const ui::Rect& dirtyRect) {
    ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_).addClip();
    (isSelected_ ? activeBackgroundColor_ : deactiveBackgroundColor_).setFill();
    // The whole rectangle is filled and the clip alone rounds it, using whatever compositing
    // operation is current.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    // Title and image go over the fill, inside the same clip.
    ui::Button::drawRect(dirtyRect);
}
