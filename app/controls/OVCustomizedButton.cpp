/*
 * Paints the button in layers: the optional border, then the background, then the title at its
 * vertical offset.
 */
#include "app/controls/OVCustomizedButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

void OVCustomizedButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    if (shouldDrawStroke_) {
        ui::BezierPath path = ui::BezierPath::roundedRect(b, cornerRadius_, cornerRadius_);
        // The clip outlasts this block, so the fill and title are cut to the rounded shape too;
        // with the stroke off, the corner radius has no effect.
        path.addClip();
        strokeColor_.setStroke();
        path.setLineWidth(strokeWidth_);
        path.stroke();
    }
    backgroundColor_.setFill();
    ui::GraphicsContext::rectFill(b);
    ui::AttributedString text =
        !isEnabled() && disableAttributedString_ ? *disableAttributedString_ : attributedTitle();
    text.drawInRect({b.origin.x, offsetY_, b.size.width, text.size().height});
}
