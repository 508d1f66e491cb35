/*
 * Draws a button title in a fixed font and colour by rebuilding it from its plain string and
 * handing it to the base cell.
 */
#include "app/eqpanels/OVCustomProfileViewButtonCell.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextAttributes.h"

ui::Rect OVCustomProfileViewButtonCell::drawTitle(const ui::AttributedString& title, const ui::Rect& frame,
                                                  ui::View* view) {
    ui::TextAttributes attributes;
    // Any attributes the caller put on the title are dropped; only the alpha varies, 1.0 enabled
    // and 0.4 disabled.
    attributes.foregroundColor = ui::Color::rgb(0.76171875, 0.78515625, 0.85546875, isEnabled() ? 1.0 : 0.4);
    attributes.font = ui::Font::systemFont(14);
    return ui::ButtonCell::drawTitle(ui::AttributedString(title.string(), attributes), frame, view);
}
