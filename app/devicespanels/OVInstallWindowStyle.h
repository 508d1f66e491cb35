#pragma once

#include "platform/ui/Color.h"

#include <cstdint>

namespace ui {
class Window;
}

// The install flow's look: every screen of it (install, upgrade, restart, caution, success) gives its window the
// same dark, title-less frame that moves by its background. Colours are given in 256ths, as the artwork names them.
class OVInstallWindowStyle {
public:
    OVInstallWindowStyle() = delete;

    static constexpr ui::Color rgb256(double red, double green, double blue) {
        return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0);
    }

    static constexpr ui::Color kWindowBackground = rgb256(25, 27, 31);
    // The restart, caution and success screens.
    static constexpr ui::Color kRestartBackground = rgb256(57, 61, 66);
    static constexpr ui::Color kButtonBlue = rgb256(12, 92, 225);
    static constexpr ui::Color kTextWhite = rgb256(255, 255, 255);
    static constexpr ui::Color kLinkBlue = rgb256(110, 219, 255);
    static constexpr ui::Color kTextGrey = rgb256(195, 202, 212);

    // Style-mask bits the frame gains: full-size content view, textured background and miniaturizable.
    static constexpr uint32_t kTexturedBackground = 1u << 8;
    static constexpr uint32_t kAddedStyleMask = 0x8104;
};

// Movable by its background, a transparent title bar with the title hidden, the mask bits of
// OVInstallWindowStyle::kAddedStyleMask ORed in, the zoom button hidden and the background colour given.
void applyInstallWindowStyle(ui::Window& window, ui::Color background = OVInstallWindowStyle::kWindowBackground);
