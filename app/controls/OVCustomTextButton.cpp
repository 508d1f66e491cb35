/*
 * Paints the whole button itself: a rounded clip, a grey outline while disabled, then the title
 * centred vertically.
 */
#include "app/controls/OVCustomTextButton.h"

#include "app/settings/OVConfig.h"
#include "platform/ui/BezierPath.h"

void OVCustomTextButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    ui::BezierPath path = ui::BezierPath::roundedRect(b, cornerRadius_, cornerRadius_);
    path.addClip();
    if (!isEnabled()) {
        ui::Color::gray().set();
        // The clip cuts off the outer half of the line, leaving a border inside the bounds.
        path.stroke();
    }
    ui::AttributedString title = attributedTitle();
    if (title.length() == 0) {
        return;
    }
    double titleHeight = title.size().height;
    // A title 16 high in a button 30 high starts at 7, or at 5 on lower systems.
    double offset = (b.size.height - titleHeight) / 2.0;
    if (OVConfig::isBuildingForLowerOS()) {
        offset -= 2.0;
    }
    // The first character's attributes style the whole title.
    ui::TextAttributes attributes = title.attributesAtIndex(0);
    if (isEnabled()) {
        // Without a normal colour the text falls back to the default colour, not the title's own.
        attributes.foregroundColor = textNormalColor_;
    } else {
        attributes.foregroundColor = attributes.foregroundColor.value_or(ui::Color::black()).withAlphaComponent(0.3);
    }
    ui::AttributedString(title.string(), attributes)
        .drawInRect({b.origin.x, b.origin.y + offset, b.size.width - 10.0, titleHeight});
}
