#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The one map between the modifier layouts the hot-key code meets: the flags of key events, the hot-key service's
// bits, X's core modifier masks and the desktop portal's trigger names. Ctrl is the Command key, as in the window
// server's own events, so the shortcuts users know from Linux programs keep their keys; Super stands for Control.
class DesktopModifiers {
public:
    // Key events' flags.
    static constexpr uint32_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000;
    static constexpr uint32_t kMask = 0x1E0000;
    // The hot-key service's bits.
    static constexpr uint32_t kServiceCommand = 0x100, kServiceShift = 0x200, kServiceOption = 0x800,
                              kServiceControl = 0x1000;
    static constexpr uint32_t kServiceMask = 0x1B00;
    // X's core modifier masks (the values of the protocol's key-button mask).
    static constexpr uint16_t kXShift = 0x01, kXLock = 0x02, kXControl = 0x04, kXMod1 = 0x08, kXMod4 = 0x40;
    static constexpr uint16_t kXMask = kXShift | kXControl | kXMod1 | kXMod4;

    // Bits outside each source layout's four are dropped.
    static uint16_t toX(uint32_t flags);
    static uint32_t fromX(uint16_t state);
    static uint32_t toServiceBits(uint32_t flags);
    static uint32_t fromServiceBits(uint32_t bits);

    // The masks one grab is made with so that Caps Lock and Num Lock change nothing: the X modifiers alone, with
    // Lock, with Num Lock and with both, without repeats. `numLockMask` is the modifier the server's modifier
    // mapping gives the Num Lock key (0 when none does).
    static std::vector<uint16_t> lockVariants(uint16_t xModifiers, uint16_t numLockMask);
    // The modifiers' part of a portal trigger ("CTRL+ALT+" for Command-Option), in a fixed order.
    static std::string portalTriggerPrefix(uint32_t flags);
    // A modifier name of a desktop accelerator ("Primary", "Control", "Alt", "Super", "Shift" as in
    // "<Primary><Alt>t"), case-insensitive, as flags; 0 for names that are no modifier of the map.
    static uint32_t fromAcceleratorName(std::string_view name);
};

} // namespace ui
