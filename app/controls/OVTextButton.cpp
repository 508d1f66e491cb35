/*
 * Turns hovering into the highlighted state and draws the button from its current state: a
 * background shape if a colour is set, then the title centred in the bounds. Highlighting chooses
 * between the two titles while the button is enabled; a disabled button shows its normal title,
 * dimmed.
 */
#include "app/controls/OVTextButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

void OVTextButton::setMouseHover(bool hover) {
    setHighlighted(hover);
    OVAbstractHoverButton::setMouseHover(hover);
}

void OVTextButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    ui::AttributedString text = isEnabled() && isHighlighted() ? attributedAlternateTitle() : attributedTitle();
    if (backgroundColor_) {
        ui::BezierPath path;
        path.moveTo({x, y + h});
        path.lineTo({x + w - 5, y + h});
        // The curve ends 5 points up the right edge. Both control points sit on the corner itself,
        // so the curve runs smoothly into both edges.
        path.curveTo({x + w, y + h - 5}, {x + w, y + h}, {x + w, y + h});
        path.lineTo({x + w, y + 5});
        path.curveTo({x + w - 5, y}, {x + w, y}, {x + w, y});
        path.lineTo({x, y});
        path.closePath();
        path.addClip();
        backgroundColor_->setFill();
        // Fills the whole bounds; the clip leaves only the shape painted.
        ui::GraphicsContext::rectFill(b);
    }
    ui::Size size = text.size();
    ui::Point at{x + w / 2 - size.width / 2, y + h / 2 - size.height / 2};
    if (isEnabled()) {
        text.drawAtPoint(at);
    } else if (text.length() > 0) {
        // The first character's attributes are applied to the whole title, so a title of mixed
        // styles becomes uniform while disabled. The length check comes first because an empty
        // title has no character 0. A title without a colour is dimmed from black.
        ui::TextAttributes attributes = text.attributesAtIndex(0);
        attributes.foregroundColor = attributes.foregroundColor.value_or(ui::Color::black()).withAlphaComponent(0.3);
        ui::AttributedString(text.string(), attributes).drawAtPoint(at);
    }
}
