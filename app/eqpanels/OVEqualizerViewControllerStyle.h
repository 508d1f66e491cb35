#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ParagraphStyle.h"

// The equalizer panel's own colour and paragraph helpers, shared by its files. Colours are given as n/256, the way the
// panel's looks are specified.
namespace eqpanelstyle {

inline ui::Color rgb256(double red, double green, double blue, double alpha = 1.0) {
    return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0, alpha);
}

inline ui::ParagraphStyle paragraph(ui::TextAlignment alignment, ui::LineBreakMode mode) {
    ui::ParagraphStyle style;
    style.setAlignment(alignment);
    style.setLineBreakMode(mode);
    return style;
}

} // namespace eqpanelstyle
