#pragma once

#include "platform/ui/Color.h"

// Colours shared by many views, each made once on first use (safely from any thread) and then the same object for
// good. Components are n/256, so 255 gives 0.99609375.

const ui::Color& themeColorClear();
const ui::Color& themeColorFFFFFF();
const ui::Color& themeColorFFFFFFAlpha35();
const ui::Color& themeColorFFFFFFAlpha10();
const ui::Color& themeColorC3C9D3();
const ui::Color& themeColor111112();
const ui::Color& themeColor171717();
const ui::Color& themeColor242629();
const ui::Color& themeColor292B30();
const ui::Color& themeColor2A2D33();
const ui::Color& themeColor2B3A52();
const ui::Color& themeColor2154A6();
const ui::Color& themeColor2E3139();
const ui::Color& themeColor31538A();
const ui::Color& themeColor0C5CE1();
const ui::Color& themeColor7D8696();
