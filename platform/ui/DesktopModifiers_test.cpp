/*
 * Pins the modifier tables down from outside: each layout is converted both ways, stray bits are
 * added to show that they vanish, and the lock variants and accelerator names are compared with
 * fixed results. Ctrl standing for Command and Super for Control runs through all the mappings.
 */
#include "platform/ui/DesktopModifiers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ui {
namespace {

using M = DesktopModifiers;

TEST(DesktopModifiersTest, EachLayoutMapsBothWays) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t serviceBits;
        uint16_t xMask;
        const char* portal;
    };
    // Expected values are mostly written as literals, so a changed constant in the header fails
    // here instead of changing both sides alike.
    const Case cases[] = {
        {"none", 0, 0, 0, ""},
        {"Ctrl is Command", M::kCommand, 0x100, 0x04, "CTRL+"},
        {"Alt is Option", M::kOption, 0x800, 0x08, "ALT+"},
        {"Shift", M::kShift, 0x200, 0x01, "SHIFT+"},
        {"Super is Control", M::kControl, 0x1000, 0x40, "LOGO+"},
        {"Ctrl+Alt", M::kCommand | M::kOption, 0x900, 0x0C, "CTRL+ALT+"},
        {"all four", M::kMask, 0x1B00, 0x4D, "CTRL+ALT+SHIFT+LOGO+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M::toServiceBits(c.flags), c.serviceBits);
        EXPECT_EQ(M::fromServiceBits(c.serviceBits), c.flags);
        EXPECT_EQ(M::toX(c.flags), c.xMask);
        EXPECT_EQ(M::fromX(c.xMask), c.flags);
        EXPECT_EQ(M::portalTriggerPrefix(c.flags), c.portal);
    }
}

TEST(DesktopModifiersTest, BitsOutsideTheMapAreDropped) {
    // Caps Lock and the numeric-pad flag in events; Lock, Mod2, Mod3, Mod5 and buttons in X states.
    EXPECT_EQ(M::toServiceBits(M::kCommand | 0x10000 | 0x200000), 0x100u);
    EXPECT_EQ(M::toX(M::kOption | 0x10000), M::kXMod1);
    // Only 0x04 belongs to the map; the other five bits must leave no trace.
    EXPECT_EQ(M::fromX(0x04 | 0x02 | 0x10 | 0x20 | 0x80 | 0x100), M::kCommand);
    // 0x400 lies between the mapped service bits, so a conversion that merely shifted or masked a
    // range could let it through.
    EXPECT_EQ(M::fromServiceBits(0x100 | 0x400 | 0x1), M::kCommand);
}

TEST(DesktopModifiersTest, GrabsComeInFourLockVariants) {
    const uint16_t ctrlAlt = M::kXControl | M::kXMod1;
    std::vector<uint16_t> variants = M::lockVariants(ctrlAlt, 0x10);
    // Sorted first, so the test depends on the set of masks and not on their order.
    std::sort(variants.begin(), variants.end());
    EXPECT_EQ(variants, (std::vector<uint16_t>{0x0C, 0x0E, 0x1C, 0x1E}));
    // Num Lock wherever the server's mapping puts it, never assumed on Mod2.
    variants = M::lockVariants(ctrlAlt, 0x80);
    std::sort(variants.begin(), variants.end());
    EXPECT_EQ(variants, (std::vector<uint16_t>{0x0C, 0x0E, 0x8C, 0x8E}));
    // No key carries Num Lock: only Caps Lock varies.
    EXPECT_EQ(M::lockVariants(ctrlAlt, 0).size(), 2u);
}

TEST(DesktopModifiersTest, AcceleratorNamesMapToFlags) {
    EXPECT_EQ(M::fromAcceleratorName("Primary"), M::kCommand);
    EXPECT_EQ(M::fromAcceleratorName("Control"), M::kCommand);
    EXPECT_EQ(M::fromAcceleratorName("ctrl"), M::kCommand);
    EXPECT_EQ(M::fromAcceleratorName("Alt"), M::kOption);
    EXPECT_EQ(M::fromAcceleratorName("Super"), M::kControl);
    EXPECT_EQ(M::fromAcceleratorName("SHIFT"), M::kShift);
    // An unknown name gives 0, the same as no modifier, so callers can't mistake it for a flag.
    EXPECT_EQ(M::fromAcceleratorName("Hyper"), 0u);
}

} // namespace
} // namespace ui
