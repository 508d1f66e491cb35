/*
 * Checks how Font turns a face name into an installed family, weight and slant, and how its
 * metrics hang together. The tests read the real installed fonts, so they need the Lato, Inter and
 * DejaVu Sans families on the machine.
 */
#include "platform/ui/Font.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(FontTest, TableMapsTheProductFacesOntoInstalledFamilies) {
    struct Case {
        const char* name;
        const char* family;
        int weight;
        bool italic;
    };
    const Case cases[] = {
        {"Kanit-ExtraLight", "Lato", 200, false},       {"Kanit-Light", "Lato", 300, false},
        {"Kanit-Regular", "Lato", 400, false},          {"Kanit-Bold", "Lato", 700, false},
        {"Kanit-LightItalic", "Lato", 300, true},       {"SFUIText-Semibold", "Inter", 600, false},
        {"TitilliumWeb-SemiBold", "Inter", 600, false}, {"Helvetica neue", "Inter", 400, false},
    };
    for (const Case& c : cases) {
        auto font = Font::withName(c.name, 14);
        ASSERT_TRUE(font) << c.name;
        // The font keeps the name it was asked for, while familyName() tells which family stands
        // in for it.
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->familyName(), c.family) << c.name;
        EXPECT_EQ(font->weight(), c.weight) << c.name;
        EXPECT_EQ(font->isItalic(), c.italic) << c.name;
        EXPECT_EQ(font->pointSize(), 14);
    }
}

TEST(FontTest, InstalledFacesResolveByTheirOwnNamesAndUnknownOnesDoNot) {
    auto dejavu = Font::withName("DejaVuSans-Bold", 10);
    ASSERT_TRUE(dejavu);
    EXPECT_EQ(dejavu->familyName(), "DejaVu Sans");
    EXPECT_EQ(dejavu->weight(), 700);
    // An unknown name gives an empty answer and no substitute face, so callers must test the
    // result before using it.
    EXPECT_FALSE(Font::withName("NoSuchFace-Regular", 10));
}

TEST(FontTest, SystemFontsAndMetrics) {
    Font regular = Font::systemFont(12);
    Font bold = Font::boldSystemFont(10);
    EXPECT_EQ(bold.weight(), 700);
    EXPECT_TRUE(Font::italicSystemFont(12).isItalic());
    EXPECT_EQ(regular, Font::systemFont(12));
    EXPECT_NE(regular, Font::systemFont(13));
    EXPECT_GT(regular.ascender(), 8);
    EXPECT_LT(regular.descender(), -1);
    EXPECT_GE(regular.leading(), 0);
    // The descender is negative, so subtracting it adds depth: 11, -3 and 0 would give 14.
    EXPECT_DOUBLE_EQ(regular.defaultLineHeight(), regular.ascender() - regular.descender() + regular.leading());
    // Doubling 12 to 24 points doubles the ascender, give or take rounding.
    EXPECT_NEAR(regular.withSize(24).ascender(), 2 * regular.ascender(), 0.05);
}

} // namespace
} // namespace ui
