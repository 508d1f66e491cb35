/*
 * Each function builds its colour in a local static and returns a reference to it, so callers may
 * keep the reference for the life of the program. In the names, each pair of hex digits is one
 * channel, and the arguments are the same values in decimal.
 */
#include "app/controls/OVSharedColors.h"

namespace {

// Only the channels are divided by 256; alpha is passed as a fraction. A blue of 225 becomes
// 0.87890625.
ui::Color of256(int red, int green, int blue, double alpha) {
    return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0, alpha);
}

} // namespace

const ui::Color& themeColorClear() {
    static const ui::Color color = ui::Color::clear();
    return color;
}

const ui::Color& themeColorFFFFFF() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

// The number after Alpha is a percentage: 35 means 0.35.
const ui::Color& themeColorFFFFFFAlpha35() {
    static const ui::Color color = of256(255, 255, 255, 0.35);
    return color;
}

const ui::Color& themeColorFFFFFFAlpha10() {
    static const ui::Color color = of256(255, 255, 255, 0.1);
    return color;
}

// C3, C9 and D3 are 195, 201 and 211.
const ui::Color& themeColorC3C9D3() {
    static const ui::Color color = of256(195, 201, 211, 1);
    return color;
}

const ui::Color& themeColor111112() {
    static const ui::Color color = of256(17, 17, 18, 1);
    return color;
}

const ui::Color& themeColor171717() {
    static const ui::Color color = of256(23, 23, 23, 1);
    return color;
}

const ui::Color& themeColor242629() {
    static const ui::Color color = of256(36, 38, 41, 1);
    return color;
}

const ui::Color& themeColor292B30() {
    static const ui::Color color = of256(41, 43, 48, 1);
    return color;
}

// Just 1, 2 and 3 steps above 292B30 in red, green and blue, so the two are easily confused.
const ui::Color& themeColor2A2D33() {
    static const ui::Color color = of256(42, 45, 51, 1);
    return color;
}

const ui::Color& themeColor2B3A52() {
    static const ui::Color color = of256(43, 58, 82, 1);
    return color;
}

const ui::Color& themeColor2154A6() {
    static const ui::Color color = of256(33, 84, 166, 1);
    return color;
}

const ui::Color& themeColor2E3139() {
    static const ui::Color color = of256(46, 49, 57, 1);
    return color;
}

const ui::Color& themeColor31538A() {
    static const ui::Color color = of256(49, 83, 138, 1);
    return color;
}

const ui::Color& themeColor0C5CE1() {
    static const ui::Color color = of256(12, 92, 225, 1);
    return color;
}

const ui::Color& themeColor7D8696() {
    static const ui::Color color = of256(125, 134, 150, 1);
    return color;
}
