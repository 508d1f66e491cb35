/*
 * Checks the font lookup under simulated screens, the face behind a sample of functions, the
 * fallback with its single log line, and the two paragraph styles. The screen tests replace the
 * headless screen list and then call OVFont again, which works because the face is chosen at each
 * call. The fallback test captures the log through a temporary sink.
 */
#include "app/controls/OVFont.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OVFontTest : public ui::test::UiTest {
protected:
    // Replaces the whole screen list: one screen of the given scale or, for nullopt, an empty
    // list, so that OVFont finds no main screen.
    void useScreenScale(std::optional<double> scale) {
        std::vector<ui::Screen> screens;
        if (scale) {
            screens.emplace_back(ui::Rect(0, 0, 1440, 900), ui::Rect(0, 0, 1440, 875), *scale);
        }
        headless().setScreens(screens);
    }
};

TEST_F(OVFontTest, ExtraLightFacesFollowTheMainScreenAtEachCall) {
    struct Case {
        std::optional<double> scale;
        const char* extraLight;
        const char* extraLightItalic;
    };
    const Case cases[] = {
        {2.0, "Kanit-ExtraLight", "Kanit-ExtraLightItalic"},
        {1.0, "Kanit-Light", "Kanit-LightItalic"},
        {std::nullopt, "Kanit-Light", "Kanit-LightItalic"}, // no screen counts as one pixel per point
        {1.5, "Kanit-ExtraLight", "Kanit-ExtraLightItalic"},
    };
    for (const Case& c : cases) {
        // Labels a failure with the scale of its row; 0 stands for the row without a screen.
        SCOPED_TRACE(c.scale ? *c.scale : 0.0);
        useScreenScale(c.scale);
        EXPECT_EQ(OVFont::defaultExtraLightFontWithSize(14), ui::Font::withName(c.extraLight, 14));
        EXPECT_EQ(OVFont::defaultExtraLightItalicFontWithSize(14).fontName(), c.extraLightItalic);
        // Extra-light in spite of its name, and through it every extra-light role.
        EXPECT_EQ(OVFont::presetOutlineViewRegularFontWithSize(13).fontName(), c.extraLight);
        // The role fixes its size at 16, so this compares the size as well as the face.
        EXPECT_EQ(OVFont::alertTitleFont(), ui::Font::withName(c.extraLight, 16));
        // Only the extra-light faces switch.
        EXPECT_EQ(OVFont::defaultLightItalicFontWithSize(14).fontName(), "Kanit-LightItalic");
        EXPECT_EQ(OVFont::defaultLightFontWithSize(14).fontName(), "Kanit-Light");
    }
}

// None of the rows uses an extra-light face, so the expected names hold whatever the main screen
// is.
TEST_F(OVFontTest, FacesAndRolesByName) {
    struct Case {
        ui::Font font;
        ui::Font expected;
    };
    // Dereferences the lookup without a check, so the faces listed below must be loadable where
    // the test runs. Unlike fontNamed it has no fallback that could hide a missing face.
    auto named = [](const char* name, double size) { return *ui::Font::withName(name, size); };
    const Case cases[] = {
        {OVFont::SFUITextSemiBoldFontWithSize(12), named("SFUIText-Semibold", 12)},
        {OVFont::defaultTitiliumSemiboldFontWithSize(12), named("TitilliumWeb-SemiBold", 12)},
        {OVFont::effectsFontOfSize(11), ui::Font::systemFont(11)},
        {OVFont::equalizerDBTitle(), ui::Font::boldSystemFont(10)},
        {OVFont::frequencyBandTitle(), ui::Font::systemFont(12)},
        {OVFont::tutorialFont(), named("SFUIText-Regular", 16)},
        {OVFont::alertButtonBoldFont(), named("Kanit-SemiBold", 14)},
        {OVFont::miniPlayerTimerTitle(), named("Kanit-Regular", 12)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font, c.expected) << c.expected.fontName();
        EXPECT_EQ(c.font.face(), c.expected.face()) << c.expected.fontName();
    }
}

// Reported names are remembered for the whole process, so this test needs a face that nothing else
// in the same run has asked for; otherwise the log line would already have been spent.
TEST_F(OVFontTest, AFaceThatCannotLoadGivesTheSystemFontAndIsReportedOnce) {
    std::vector<std::string> logged;
    fnd::Log::setSink([&](fnd::LogLevel, std::string_view, std::string_view message) { logged.emplace_back(message); });
    ui::Font first = OVFont::fontNamed("Orvo-NoSuchFace", 15);
    // A different size of the same face: it must bring its own system font of 9 points but no
    // second log line.
    ui::Font second = OVFont::fontNamed("Orvo-NoSuchFace", 9);
    // The sink refers to the local vector, so it is removed before the assertions, one of which
    // can leave the test early.
    fnd::Log::setSink(nullptr);
    EXPECT_EQ(first, ui::Font::systemFont(15));
    EXPECT_EQ(second, ui::Font::systemFont(9));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Orvo-NoSuchFace"), std::string::npos);
}

TEST_F(OVFontTest, ParagraphStyles) {
    ui::Font font = OVFont::defaultRegularFontWithSize(14);
    ui::ParagraphStyle withFont = OVFont::defaultParaStyleWithFont(font, ui::TextAlignment::Center);
    EXPECT_EQ(withFont.alignment(), ui::TextAlignment::Center);
    EXPECT_EQ(withFont.lineBreakMode(), ui::LineBreakMode::ByWordWrapping);
    EXPECT_EQ(withFont.paragraphSpacing(), 6.0);
    // Computed from the font itself, so the check does not depend on the metrics of the installed
    // face.
    EXPECT_EQ(withFont.maximumLineHeight(), font.defaultLineHeight() - 2.0);
    ui::ParagraphStyle noFont = OVFont::defaultParaStyleWithFont(std::nullopt, ui::TextAlignment::Center);
    EXPECT_EQ(noFont.maximumLineHeight(), 0.0); // no limit
    EXPECT_EQ(noFont.paragraphSpacing(), 6.0);

    // 18.5 has an exact float form and survives the narrowing unchanged.
    EXPECT_EQ(OVFont::defaultParaStyleWithMaxLineHeight(18.5, ui::TextAlignment::Left).maximumLineHeight(), 18.5);
    // The number passes through single precision: 0.1 comes back as the float nearest to it.
    ui::ParagraphStyle narrowed = OVFont::defaultParaStyleWithMaxLineHeight(18.1, ui::TextAlignment::Left);
    // Comparing with plain 18.1 would fail, since the nearest float is about 18.1000004.
    EXPECT_EQ(narrowed.maximumLineHeight(), static_cast<double>(18.1f));
    EXPECT_EQ(narrowed.paragraphSpacing(), 0.0);
    EXPECT_EQ(OVFont::defaultParaStyleWithMaxLineHeight(std::nullopt, ui::TextAlignment::Left).maximumLineHeight(),
              0.0);
}

} // namespace
