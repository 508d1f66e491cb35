#pragma once

// Internal to platform/ui: the Pango context that measures and draws all text, and font descriptions for it. Only
// .cpp files include this header.

#include "platform/ui/Font.h"

#include <pango/pangocairo.h>

namespace ui::text {

// Shared by every layout so that measuring and drawing agree: 72 units per inch (one point per unit), unhinted
// metrics and unrounded glyph positions, so text lays out the same at any backing scale.
PangoContext* context();
// A new description of the font's face at its absolute size; the caller frees it.
PangoFontDescription* describe(const Font& font);

} // namespace ui::text
