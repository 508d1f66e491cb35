/*
 * Paints a selection-coloured oval, then lets the base button draw over it.
 */
#include "app/controls/OVLayerButton.h"

#include "app/controls/OVSharedColors.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVLayerButton::OVLayerButton(ui::Rect frame) : ui::Button(frame), activeBackgroundColor_(themeColor31538A()) {}

void OVLayerButton::drawRect(const ui::Rect& dirtyRect) {
    ui::GraphicsContext::saveGraphicsState();
    ui::Rect b = bounds();
    // Radii of half each side: 20 and 10 for a 40 by 20 button.
    ui::BezierPath::roundedRect(b, b.size.width / 2, b.size.height / 2).addClip();
    (isSelected_ ? activeBackgroundColor_ : deactiveBackgroundColor_).setFill();
    ui::GraphicsContext::rectFillUsingOperation(b, ui::GraphicsContext::currentCompositingOperation());
    // Restored before the base draws, so the oval clip doesn't cut its content.
    ui::GraphicsContext::restoreGraphicsState();
    ui::Button::drawRect(dirtyRect);
}
