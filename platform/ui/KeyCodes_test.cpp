/*
 * Checks the key translations against literal numbers, so that a wrong constant in the header
 * fails as surely as a wrong table row. Chosen keys are checked in both directions, and a sweep
 * over the low codes then covers the keys not listed. The last test drives ClickCounter, which
 * turns a series of mouse presses into click counts.
 */
#include "platform/ui/KeyCodes.h"

#include "platform/ui/ClickCounter.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(KeyCodesTest, HidUsagesMapToThePlatformCodes) {
    struct Case {
        int usage;
        uint16_t code;
    };
    // The expected codes are written as numbers because product code compares with such literals.
    // The arrows show why: usages 79 and 80 are right and left, while codes 123 and 124 are left
    // and right. Usage 1000 has no row.
    const Case cases[] = {
        {40, 36},
        {43, 48},
        {44, 49},
        {42, 51},
        {41, 53},
        {80, 123},
        {79, 124},
        {81, 125},
        {82, 126},
        {4, 0x00},
        {22, 0x01},
        {29, 0x06},
        {30, 0x12},
        {39, 0x1D},
        {76, 0x75},
        {225, 0x38},
        {227, 0x37},
        {88, 0x4C},
        {1000, KeyCodes::kUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyCodes::fromHidUsage(c.usage), c.code) << c.usage;
    }
}

// X keycodes are these evdev codes + 8; the hot-key grabs and the desktop's shortcuts rely on both directions.
TEST(KeyCodesTest, KeysMapToHidUsagesAndEvdevCodesBothWays) {
    struct Case {
        uint16_t code;
        int usage;
        int evdev;
    };
    // Backslash is listed with usage 49 because its other usage, 50, wouldn't survive the way
    // back.
    const Case cases[] = {
        {KeyCodes::kA, 4, 30},
        {KeyCodes::kK, 14, 37},
        {KeyCodes::kZ, 29, 44},
        {KeyCodes::k1, 30, 2},
        {KeyCodes::k0, 39, 11},
        {KeyCodes::kF1, 58, 59},
        {KeyCodes::kF10, 67, 68},
        {KeyCodes::kF11, 68, 87},
        {KeyCodes::kF12, 69, 88},
        {KeyCodes::kF13, 104, 183},
        {KeyCodes::kF16, 107, 186},
        {KeyCodes::kF19, 110, 189},
        {KeyCodes::kLeftArrow, 80, 105},
        {KeyCodes::kRightArrow, 79, 106},
        {KeyCodes::kDownArrow, 81, 108},
        {KeyCodes::kUpArrow, 82, 103},
        {KeyCodes::kKeypad0, 98, 82},
        {KeyCodes::kKeypad5, 93, 76},
        {KeyCodes::kKeypad9, 97, 73},
        {KeyCodes::kKeypadPlus, 87, 78},
        {KeyCodes::kKeypadEnter, 88, 96},
        {KeyCodes::kKeypadDecimal, 99, 83},
        {KeyCodes::kMinus, 45, 12},
        {KeyCodes::kGrave, 53, 41},
        {KeyCodes::kBackslash, 49, 43},
        {KeyCodes::kSpace, 44, 57},
        {KeyCodes::kCommand, 227, 125},
        {KeyCodes::kControl, 224, 29},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyCodes::toHidUsage(c.code), c.usage) << c.code;
        EXPECT_EQ(KeyCodes::fromHidUsage(c.usage), c.code) << c.usage;
        EXPECT_EQ(KeyCodes::toEvdev(c.code), c.evdev) << c.code;
        EXPECT_EQ(KeyCodes::fromEvdev(c.evdev), c.code) << c.evdev;
    }
    EXPECT_EQ(KeyCodes::toEvdev(KeyCodes::kUnknown), -1);
    EXPECT_EQ(KeyCodes::toHidUsage(0x7F), -1);
    EXPECT_EQ(KeyCodes::fromEvdev(0), KeyCodes::kUnknown);
    EXPECT_EQ(KeyCodes::fromEvdev(-1), KeyCodes::kUnknown);
}

TEST(KeyCodesTest, EveryMappedKeyComesBackFromItsEvdevCode) {
    // Covers codes 0 to 0x7F, which hold every code in the table. Codes without a key give -1 and
    // are skipped. Two different keys sharing one evdev code would fail here, since the reverse
    // lookup answers with the first row.
    for (int code = 0; code < 0x80; ++code) {
        const int evdev = KeyCodes::toEvdev(static_cast<uint16_t>(code));
        if (evdev >= 0) {
            EXPECT_EQ(KeyCodes::fromEvdev(evdev), code) << "evdev " << evdev;
            EXPECT_EQ(KeyCodes::fromHidUsage(KeyCodes::toHidUsage(static_cast<uint16_t>(code))), code);
        }
    }
}

TEST(KeyCodesTest, KeysWithoutTextReportThePlatformCharacters) {
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kReturn), "\r");
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kEscape), "\x1b");
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kUpArrow), "\xEF\x9C\x80"); // U+F700
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kF1), "\xEF\x9C\x84");      // U+F704
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kA), "");
    // Both keys type "\r", so the keypad test is what tells them apart.
    EXPECT_TRUE(KeyCodes::isKeypad(KeyCodes::kKeypadEnter));
    EXPECT_FALSE(KeyCodes::isKeypad(KeyCodes::kReturn));
}

TEST(ClickCounterTest, CountsQuickClicksInPlaceOnly) {
    ClickCounter counter;
    EXPECT_EQ(counter.press(0, 1, {10, 10}, 0.0), 1);
    EXPECT_EQ(counter.press(0, 1, {11, 9}, 0.3), 2);
    // Still counts at 0.6 from the first press because the gap is taken from the previous one, 0.3
    // earlier. The next press comes 0.6 after this one and starts again at 1.
    EXPECT_EQ(counter.press(0, 1, {11, 9}, 0.6), 3);
    EXPECT_EQ(counter.press(0, 1, {11, 9}, 1.2), 1) << "too slow";
    // From here each press is only 0.1 after the last, so the change of place, button or window
    // alone resets the count.
    EXPECT_EQ(counter.press(0, 1, {30, 9}, 1.3), 1) << "moved";
    EXPECT_EQ(counter.press(1, 1, {30, 9}, 1.4), 1) << "other button";
    EXPECT_EQ(counter.press(1, 2, {30, 9}, 1.5), 1) << "other window";
}

} // namespace
} // namespace ui
