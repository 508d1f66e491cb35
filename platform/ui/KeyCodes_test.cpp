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

TEST(KeyCodesTest, KeysWithoutTextReportThePlatformCharacters) {
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kReturn), "\r");
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kEscape), "\x1b");
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kUpArrow), "\xEF\x9C\x80"); // U+F700
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kF1), "\xEF\x9C\x84");      // U+F704
    EXPECT_EQ(KeyCodes::specialCharacters(KeyCodes::kA), "");
    EXPECT_TRUE(KeyCodes::isKeypad(KeyCodes::kKeypadEnter));
    EXPECT_FALSE(KeyCodes::isKeypad(KeyCodes::kReturn));
}

TEST(ClickCounterTest, CountsQuickClicksInPlaceOnly) {
    ClickCounter counter;
    EXPECT_EQ(counter.press(0, 1, {10, 10}, 0.0), 1);
    EXPECT_EQ(counter.press(0, 1, {11, 9}, 0.3), 2);
    EXPECT_EQ(counter.press(0, 1, {11, 9}, 0.6), 3);
    EXPECT_EQ(counter.press(0, 1, {11, 9}, 1.2), 1) << "too slow";
    EXPECT_EQ(counter.press(0, 1, {30, 9}, 1.3), 1) << "moved";
    EXPECT_EQ(counter.press(1, 1, {30, 9}, 1.4), 1) << "other button";
    EXPECT_EQ(counter.press(1, 2, {30, 9}, 1.5), 1) << "other window";
}

} // namespace
} // namespace ui
