/*
 * Tests hover buttons of several looks and a click-blocking overlay with a simulated pointer over
 * a 400 by 200 window that the fixture rebuilds for each test. Results are read either from the
 * state and titles the views report or from the operations their drawing records, which show what
 * is really painted. A view has to be in the window's content view before the pointer is moved.
 * The point (350, 150) serves as the way out because it lies outside the buttons' frames.
 */
#include "app/controls/OVCustomBackgroundDelegate.h"
#include "app/controls/OVHoverButton.h"
#include "app/controls/OVHoverButtonBackground.h"
#include "app/controls/OVHoverTitleButton.h"
#include "app/controls/OVImageHoverButton.h"
#include "app/controls/OVLoginViewHoverButton.h"
#include "app/controls/OVOverlay.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

struct Behind : ui::View {
    using ui::View::View;
    void mouseDown(const ui::Event&) override { ++downs; }
    int downs = 0;
};

struct Clicks : OVCustomBackgroundDelegate {
    void customBackgroundViewClicked() override { ++clicks; }
    int clicks = 0;
};

class OVHoverFamilyTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 200), ui::Window::kTitled);
        window_->makeKeyAndOrderFront();
    }
    std::shared_ptr<ui::Window> window_;
};

TEST_F(OVHoverFamilyTest, TitleColoursFadeToHalfUnderThePointerAndAbsentOnesStayAbsent) {
    struct Case {
        std::optional<ui::Color> underline;
    };
    // The case without an underline colour guards against a hover that invents one: only a colour
    // that is present may be halved in alpha.
    for (const Case& c : {Case{std::nullopt}, Case{ui::Color::red()}}) {
        SCOPED_TRACE(c.underline.has_value());
        auto button = std::make_shared<OVHoverTitleButton>(ui::Rect(0, 0, 100, 30));
        button->attributes.foregroundColor = ui::Color::whiteColor();
        button->attributes.underlineColor = c.underline;
        button->attributes.underlineStyle = ui::TextAttributes::kUnderlineStyleSingle;
        button->setAttributedTitle(ui::AttributedString("Learn more", button->attributes));
        window_->contentView()->addSubview(button);

        headless().moveMouse(*window_, {50, 15});
        auto hovered = button->attributedTitle().attributesAtIndex(0);
        EXPECT_EQ(button->attributedTitle().string(), "Learn more");
        EXPECT_EQ(hovered.foregroundColor, ui::Color::whiteColor().withAlphaComponent(0.5));
        EXPECT_EQ(hovered.underlineColor,
                  c.underline ? std::optional(c.underline->withAlphaComponent(0.5)) : std::nullopt);
        EXPECT_EQ(hovered.underlineStyle, ui::TextAttributes::kUnderlineStyleSingle);
        headless().moveMouse(*window_, {350, 150});
        EXPECT_EQ(button->attributedTitle().attributesAtIndex(0), button->attributes);
        // Each case puts a new button in the same place, so the old one has to go before the next
        // is hovered.
        button->removeFromSuperview();
    }
}

TEST_F(OVHoverFamilyTest, BackgroundButtonRepaintsAtOnceKeepsItsFirstAreaAndLiftsItsTitle) {
    auto button = std::make_shared<OVHoverButtonBackground>(ui::Rect(0, 0, 100, 30));
    window_->contentView()->addSubview(button);
    EXPECT_EQ(recordDrawing(*button, Kind::Fill).front().paint.color, OVThemeColor::accentRed());
    EXPECT_TRUE(recordDrawing(*button, Kind::Text).empty()) << "an empty title paints only the background";
    // The tracking area was formed while the button was 100 wide; growing to 300 leaves x = 250
    // inside the frame but outside that area.
    button->setFrameSize({300, 30});
    headless().moveMouse(*window_, {250, 15});
    EXPECT_FALSE(button->isHovered()) << "the area keeps the first bounds";
    headless().moveMouse(*window_, {50, 15});
    EXPECT_TRUE(button->isHovered());
    EXPECT_FALSE(button->needsDisplay()) << "displayed at once";
    EXPECT_EQ(recordDrawing(*button, Kind::Fill).front().paint.color, OVThemeColor::accentRedHover());

    button->setTitle("Delete");
    // The title's height is measured because it depends on the font; 8 is the side inset, and a
    // height of 20 would give y = 5 - 1 = 4.
    double height = button->attributedTitle().size().height;
    EXPECT_EQ(recordDrawing(*button, Kind::Text).front().origin, ui::Point(8, (30 - height) / 2 - 1));
}

TEST_F(OVHoverFamilyTest, LoginButtonRecoloursItsTitleInHelveticaNeueWithoutAFont) {
    auto button = std::make_shared<OVLoginViewHoverButton>(ui::Rect(0, 0, 100, 30));
    button->setTitle("Sign in");
    // No font is given with the two colours, so the size of 16 checked below is the button's own
    // choice.
    button->setFontColorWithTitleColor(ui::Color::blue(), ui::Color::green());
    window_->contentView()->addSubview(button);
    auto normal = button->attributedTitle().attributesAtIndex(0);
    EXPECT_EQ(normal.foregroundColor, ui::Color::blue());
    EXPECT_EQ(normal.backgroundColor, ui::Color::clear());
    ASSERT_TRUE(normal.font);
    EXPECT_EQ(normal.font->pointSize(), 16);
    headless().moveMouse(*window_, {50, 15});
    EXPECT_EQ(button->attributedTitle().attributesAtIndex(0).foregroundColor, ui::Color::green());
    EXPECT_EQ(button->attributedTitle().string(), "Sign in");
    EXPECT_FALSE(button->allowsVibrancy());
}

TEST_F(OVHoverFamilyTest, ImageHoverButtonDrawsInAGroupAtItsHoverAndPressOpacity) {
    auto button = std::make_shared<OVImageHoverButton>(ui::Rect(0, 0, 40, 40));
    window_->contentView()->addSubview(button);
    // The button's opacity shows as the alpha of the first layer its drawing opens. No real alpha
    // is -1, so a drawing without a layer fails the comparison instead of reading the front of an
    // empty list.
    auto groupAlpha = [&] {
        auto layers = recordDrawing(*button, Kind::BeginLayer);
        return layers.empty() ? -1.0 : layers.front().alpha;
    };
    EXPECT_EQ(groupAlpha(), 1.0);
    headless().moveMouse(*window_, {20, 20});
    EXPECT_EQ(groupAlpha(), 0.9);
    // The pointer is still inside, so this shows that the pressed opacity of 0.75 replaces the
    // hover's 0.9 and is not multiplied with it, which would give 0.675.
    button->setHighlighted(true);
    EXPECT_EQ(groupAlpha(), 0.75);
    button->setHighlighted(false);
    headless().moveMouse(*window_, {350, 150});
    EXPECT_EQ(groupAlpha(), 1.0);
}

TEST_F(OVHoverFamilyTest, ImageNamesFollowThePointerAndTheOwnersRenaming) {
    auto button = std::make_shared<OVHoverButton>(ui::Rect(0, 0, 40, 40));
    EXPECT_EQ(button->shownImageName(), "delete");
    window_->contentView()->addSubview(button);
    headless().moveMouse(*window_, {20, 20});
    EXPECT_EQ(button->shownImageName(), "delete_hover");
    // The rename happens while the hover picture is up; the new name is read only when the pointer
    // leaves.
    button->normalImageName = "library";
    headless().moveMouse(*window_, {350, 150});
    EXPECT_EQ(button->shownImageName(), "library");
}

TEST_F(OVHoverFamilyTest, AClickOnTheOverlayReachesNeitherItsDelegateNorTheViewsBeneath) {
    auto behind = std::make_shared<Behind>(ui::Rect(0, 0, 400, 200));
    auto overlay = std::make_shared<OVOverlay>(ui::Rect(0, 0, 400, 200));
    auto delegate = std::make_shared<Clicks>();
    overlay->setCustomBackgroundDelegate(delegate);
    window_->contentView()->addSubview(behind);
    // The overlay is a child of the view behind it, so a press that it passed up to its parent
    // would be counted there too.
    behind->addSubview(overlay);
    headless().click(*window_, {100, 100});
    EXPECT_EQ(delegate->clicks, 0);
    EXPECT_EQ(behind->downs, 0);
}

} // namespace
