#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/testsupport/TextContrast.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

using controls::test::contrastRatio;
using controls::test::textContrasts;
using controls::test::TextContrast;
using controls::test::unreadableTexts;

class TextContrastTest : public ui::test::UiTest {};

TEST(TextContrastRatioTest, FollowsTheRelativeLuminanceFormula) {
    struct Case {
        ui::Color a, b;
        double ratio;
    };
    const Case cases[] = {
        {ui::Color::black(), ui::Color::whiteColor(), 21.0},
        {ui::Color::whiteColor(), ui::Color::black(), 21.0},
        {ui::Color::gray(), ui::Color::gray(), 1.0},
        // #767676 on white is the lightest grey that passes 4.5:1.
        {ui::Color::rgb(0x76 / 255.0, 0x76 / 255.0, 0x76 / 255.0), ui::Color::whiteColor(), 4.54},
        // The title-bar menu's old look: near-black on the menu's grey.
        {ui::Color::rgb(3 / 255.0, 3 / 255.0, 3 / 255.0), ui::Color::rgb(0x27 / 255.0, 0x27 / 255.0, 0x2A / 255.0),
         1.4},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.02);
    }
}

// Labels on a drawn background, one dark text among light ones, a dimmed one and a disabled button: the check
// finds each text where it is, with the background it is drawn on, and only the dark and dimmed ones fail.
TEST_F(TextContrastTest, FindsEachTextsColourAndWhatItIsDrawnOn) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 300, 200}, ui::Window::kBorderless);
    window->setBackgroundColor(ui::Color::whiteColor());
    const ui::Color panel = ui::Color::rgb(0x27 / 255.0, 0x27 / 255.0, 0x2A / 255.0);
    auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 100, 300, 100});
    background->setBackgroundColor(panel);
    window->contentView()->addSubview(background);

    auto add = [&](ui::View& parent, const std::string& text, ui::Rect frame, ui::Color color) {
        auto label = ui::TextField::labelWithString(text);
        label->setFrame(frame);
        label->setTextColor(color);
        parent.addSubview(label);
        return label;
    };
    add(*background, "light", {10, 60, 120, 20}, ui::Color::white(0.9));
    add(*background, "dark", {10, 30, 120, 20}, ui::Color::rgb(3 / 255.0, 3 / 255.0, 3 / 255.0));
    add(*window->contentView(), "ink", {10, 60, 120, 20}, ui::Color::black());
    add(*window->contentView(), "faded", {150, 60, 120, 20}, ui::Color::black())->setAlphaValue(0.2);
    auto off = std::make_shared<ui::Button>(ui::Rect{10, 10, 120, 24});
    off->setTitle("unavailable");
    off->setEnabled(false);
    window->contentView()->addSubview(off);
    window->orderFront();

    std::map<std::string, TextContrast> byText;
    for (const auto& found : textContrasts(*window)) {
        byText[found.text] = found;
    }
    ASSERT_EQ(byText.count("light"), 1u);
    ASSERT_EQ(byText.count("dark"), 1u);
    ASSERT_EQ(byText.count("ink"), 1u);
    ASSERT_EQ(byText.count("faded"), 1u);
    ASSERT_EQ(byText.count("unavailable"), 1u);
    EXPECT_EQ(controls::test::hexColor(byText["light"].background), "#27272A");
    EXPECT_EQ(controls::test::hexColor(byText["ink"].background), "#FFFFFF");
    EXPECT_NEAR(byText["ink"].ratio, 21.0, 0.01);
    // Window coordinates from the top: the panel's labels lie in the upper half.
    EXPECT_LT(byText["dark"].rect.maxY(), 100.0);
    EXPECT_GT(byText["ink"].rect.minY(), 100.0);
    EXPECT_TRUE(byText["unavailable"].exempt);

    std::set<std::string> unreadable;
    for (const auto& found : unreadableTexts(*window)) {
        unreadable.insert(found.text);
    }
    EXPECT_EQ(unreadable, (std::set<std::string>{"dark", "faded"}));
}

// Hidden texts and texts clipped away by their superview are not on screen, so they are not read.
TEST_F(TextContrastTest, SkipsTextsThatAreNotOnScreen) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 200, 100}, ui::Window::kBorderless);
    window->setBackgroundColor(ui::Color::black());
    auto hidden = ui::TextField::labelWithString("hidden");
    hidden->setFrame({10, 10, 100, 20});
    hidden->setHidden(true);
    window->contentView()->addSubview(hidden);
    auto box = std::make_shared<ui::View>(ui::Rect{0, 50, 50, 20});
    auto outside = ui::TextField::labelWithString("outside");
    outside->setFrame({60, 0, 100, 20});
    box->addSubview(outside);
    window->contentView()->addSubview(box);
    window->orderFront();
    EXPECT_TRUE(textContrasts(*window).empty());
}

} // namespace
