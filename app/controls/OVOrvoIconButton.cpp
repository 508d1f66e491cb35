/*
 * Paints a selection-coloured oval and then the image, if there is one, inside the same clip.
 */
#include "app/controls/OVOrvoIconButton.h"

#include "app/controls/OVThemeColor.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

void OVOrvoIconButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    // The radii are half of each side, so 40 by 24 gives an ellipse; the clip also trims image
    // corners outside it.
    ui::BezierPath::roundedRect(b, b.size.width / 2, b.size.height / 2).addClip();
    (isSelected_ ? OVThemeColor::iconButtonOn() : OVThemeColor::iconButtonOff()).setFill();
    ui::GraphicsContext::rectFillUsingOperation(b, ui::GraphicsContext::currentCompositingOperation());
    if (auto shown = image()) {
        shown->drawInRect({{0, 0}, shown->size()});
    }
}
