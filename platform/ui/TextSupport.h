#pragma once

// Internal to platform/ui: the Pango context that measures and draws all text, and font descriptions for it. Only
// .cpp files include this header.

#include "platform/ui/Font.h"

#include <pango/pangocairo.h>

namespace ui::text {

// Shared by every layout so that measuring and drawing agree: 72 units per inch (one point per unit), unhinted
// metrics and unrounded glyph positions, so text lays out the same at any backing scale.
PangoContext* context();
// Makes that context, with the system faces matched and loaded, on a thread of its own while the program starts, so
// the first window's text does not wait for the font configuration and files; context() then takes it, waiting for
// it if need be. Does nothing once the context exists. Called on the main thread.
void prepareInBackground();
// A new description of the font's face at its absolute size; the caller frees it.
PangoFontDescription* describe(const Font& font);

} // namespace ui::text
