/*
 * Tests several hover buttons, the shared title attributes and the mouse-up rule for the equalizer
 * edit mode, by moving a simulated pointer over a window and by recording what the buttons draw.
 * The fixture makes a fresh 400 by 200 window for each test, and a button is added to its content
 * view before moves or clicks are aimed at it. Tests that examine only painting leave the button
 * outside the window and call its setters directly. Teardown resets the edit mode default and the
 * shared router, which would otherwise outlive the test.
 */
#include "app/controls/HelpButton.h"
#include "app/controls/OVAbstractHoverButton.h"
#include "app/controls/OVButtonAttribute.h"
#include "app/controls/OVButtonMouseUpRule.h"
#include "app/controls/OVCustomTextButton.h"
#include "app/controls/OVHoverImageButton.h"
#include "app/controls/OVTextButton.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/core/OVRouterBase.h"
#include "app/settings/OVDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

ui::AttributedString coloured(std::string text, ui::Color color) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = color;
    return ui::AttributedString(std::move(text), attributes);
}

struct HoverCounter : OVHoverButtonDelegate {
    void mouseDidEnter() override { ++entered; }
    void mouseDidExit() override { ++exited; }
    int entered = 0;
    int exited = 0;
};

struct ImageHoverCounter : OVHoverImageButtonDelegate {
    void didMouseEnter() override { ++entered; }
    void didMouseExit() override { ++exited; }
    int entered = 0;
    int exited = 0;
};

// Counts the requests to leave the equalizer edit mode and does nothing else, so the mode stays on
// after a click.
class Router : public OVRouterBase {
public:
    int exits = 0;

protected:
    void exitEqualizerEditing() override { ++exits; }
};

class OVHoverButtonsTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 200), ui::Window::kTitled);
        window_->makeKeyAndOrderFront();
    }
    void TearDown() override {
        OVDefaults::sharedDefaults()->setHasEQValueEditMode(false);
        OVRouterBase::setShared(nullptr);
        UiTest::TearDown();
    }

    std::shared_ptr<ui::Window> window_;
};

// The button alternates its two images at each hover change instead of tying one to each state, so
// the expected order is b at creation, a on entry, b on exit.
TEST_F(OVHoverButtonsTest, HelpButtonSwapsItsImagesOnEveryHoverChangeWhileEnabled) {
    auto a = ui::Image::blank({10, 10});
    auto b = ui::Image::blank({12, 12});
    auto help = std::make_shared<HelpButton>(ui::Rect(0, 0, 40, 40), a, b);
    window_->contentView()->addSubview(help);
    EXPECT_EQ(help->image(), b) << "creation leaves the alternate image showing";

    headless().moveMouse(*window_, {20, 20});
    EXPECT_EQ(help->image(), a);
    headless().moveMouse(*window_, {200, 150});
    EXPECT_EQ(help->image(), b);
    // The pointer is already outside here, yet the swap still happens, from b to a: from now on
    // the picture no longer tells which hover state the button is in.
    help->setHidden(true);
    help->setHidden(false);
    EXPECT_EQ(help->image(), a) << "showing again clears the hover, which swaps once more";

    help->setEnabled(false);
    headless().moveMouse(*window_, {20, 20});
    headless().moveMouse(*window_, {200, 150});
    EXPECT_EQ(help->image(), a) << "a disabled help button keeps what it shows";
}

TEST_F(OVHoverButtonsTest, HoverButtonFollowsItsSizeAndTellsAWeakDelegateWhileTheImageButtonKeepsItsFirstArea) {
    auto hover = std::make_shared<OVAbstractHoverButton>(ui::Rect(0, 0, 100, 30));
    auto image = std::make_shared<OVHoverImageButton>(ui::Rect(0, 100, 100, 30));
    auto normal = ui::Image::blank({8, 8});
    auto hovered = ui::Image::blank({9, 9});
    image->setNormalImage(normal);
    image->setHoverImage(hovered);
    auto delegate = std::make_shared<HoverCounter>();
    auto imageDelegate = std::make_shared<ImageHoverCounter>();
    hover->setDelegate(delegate);
    image->setDelegate(imageDelegate);
    window_->contentView()->addSubview(hover);
    window_->contentView()->addSubview(image);
    // Both buttons start 100 wide and grow to 300, so x = 250 lies inside the new width but
    // outside the first one and tells a renewed tracking area from a kept one.
    hover->setFrameSize({300, 30});
    image->setFrameSize({300, 30});
    EXPECT_EQ(hover->trackingAreas().size(), 1u) << "the old area goes when the new one comes";

    headless().moveMouse(*window_, {250, 15});
    EXPECT_TRUE(hover->mouseHover());
    EXPECT_EQ(delegate->entered, 1);
    // One move leaves the lower button and lands on the other one's frame, which spans y from 100
    // to 130, so it checks the exit of the first and the silence of the second.
    headless().moveMouse(*window_, {250, 115});
    EXPECT_FALSE(hover->mouseHover());
    EXPECT_EQ(delegate->exited, 1);
    EXPECT_EQ(imageDelegate->entered, 0) << "outside the rectangle the image button was made with";

    headless().moveMouse(*window_, {50, 115});
    EXPECT_EQ(image->image(), hovered);
    EXPECT_EQ(imageDelegate->entered, 1);
    headless().moveMouse(*window_, {350, 190});
    EXPECT_EQ(image->image(), normal);
    EXPECT_EQ(imageDelegate->exited, 1);

    // The button holds its delegate weakly, so dropping the test's only reference destroys the
    // delegate; the hover state must change all the same.
    delegate.reset();
    headless().moveMouse(*window_, {50, 15});
    EXPECT_TRUE(hover->mouseHover()) << "a gone delegate is skipped";
    EXPECT_EQ(hover->delegate(), nullptr);
}

TEST_F(OVHoverButtonsTest, TextButtonShowsTheAlternateTitleWhileHoveredOnAHalfRoundedBackground) {
    OVTextButton button({0, 0, 100, 30});
    button.setAttributedTitle(coloured("Show", ui::Color::whiteColor()));
    button.setAttributedAlternateTitle(coloured("Hide", ui::Color::green()));

    auto plain = recordDrawing(button);
    ASSERT_EQ(plain.size(), 1u) << "without a background only the text is drawn";
    EXPECT_EQ(plain[0].text, "Show");

    button.setBackgroundColor(ui::Color::red());
    button.setMouseHover(true);
    EXPECT_TRUE(button.isHighlighted());
    auto clips = recordDrawing(button, Kind::Clip);
    ASSERT_EQ(clips.size(), 1u);
    const ui::BezierPath& shape = clips[0].path;
    EXPECT_EQ(shape.bounds(), ui::Rect(0, 0, 100, 30));
    // Square on the left, rounded by 5 on the right: the first corner is a sharp point, the right edge is cut.
    EXPECT_EQ(shape.elementAt(0).points[0], ui::Point(0, 30));
    // The width 100 less the radius 5 gives 95, where the straight edge at y = 30 ends and the
    // corner begins.
    EXPECT_EQ(shape.elementAt(1).points[0], ui::Point(95, 30));
    auto fills = recordDrawing(button, Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].paint.color, ui::Color::red());
    EXPECT_EQ(fills[0].path.bounds(), ui::Rect(0, 0, 100, 30));
    auto hoveredText = recordDrawing(button, Kind::Text);
    ASSERT_EQ(hoveredText.size(), 1u);
    EXPECT_EQ(hoveredText[0].text, "Hide");
    // The text is centred both ways on (50, 15), the middle of the bounds, and it is the alternate
    // title's size that counts because that title is the one drawn.
    ui::Size size = button.attributedAlternateTitle().size();
    EXPECT_EQ(hoveredText[0].origin, ui::Point(50 - size.width / 2, 15 - size.height / 2));

    // The test does not turn the hover off first: disabling alone must bring back the normal
    // title, with its own white reduced to alpha 0.3.
    button.setEnabled(false);
    auto dimmed = recordDrawing(button, Kind::Text);
    ASSERT_EQ(dimmed.size(), 1u);
    EXPECT_EQ(dimmed[0].text, "Show");
    EXPECT_EQ(dimmed[0].runs[0].attributes.foregroundColor, ui::Color::whiteColor().withAlphaComponent(0.3));
}

TEST_F(OVHoverButtonsTest, CustomTextButtonBordersOnlyWhenDisabledAndUsesItsNormalColourOrNone) {
    OVCustomTextButton button({0, 0, 120, 30});
    button.setCornerRadius(6);
    button.setStrokeColor(ui::Color::red());
    button.setAttributedTitle(coloured("Retry", ui::Color::yellow()));
    EXPECT_TRUE(recordDrawing(button, Kind::Stroke).empty()) << "the stroke colour never shows";
    auto text = recordDrawing(button, Kind::Text);
    ASSERT_EQ(text.size(), 1u);
    // The title's own yellow is dropped while the button is enabled, so without a normal colour
    // the run has no foreground at all.
    EXPECT_FALSE(text[0].runs[0].attributes.foregroundColor) << "no normal colour: the default applies";
    double height = button.attributedTitle().size().height;
    // The text starts at x = 0 and is centred only vertically: a title 20 high would start at y =
    // (30 - 20) / 2 = 5.
    EXPECT_EQ(text[0].origin, ui::Point(0, (30 - height) / 2));
    EXPECT_EQ(text[0].maxHeight, height);

    button.setTextNormalColor(ui::Color::blue());
    EXPECT_EQ(recordDrawing(button, Kind::Text)[0].runs[0].attributes.foregroundColor, ui::Color::blue());
    // Disabling changes where the colours come from: the border is gray rather than the red stroke
    // colour, and the text is the title's own yellow at alpha 0.3 rather than the blue normal
    // colour.
    button.setEnabled(false);
    auto strokes = recordDrawing(button, Kind::Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].paint.color, ui::Color::gray());
    EXPECT_EQ(recordDrawing(button, Kind::Text)[0].runs[0].attributes.foregroundColor,
              ui::Color::yellow().withAlphaComponent(0.3));
}

TEST_F(OVHoverButtonsTest, AttributesGiveTitlesAndAlternateTitlesTheirLooks) {
    struct Case {
        std::string title;
        std::string alternate;
        std::string expectedAlternate;
    };
    const std::vector<Case> cases = {{"Open", "", "Open"}, {"Open", "Close", "Close"}, {"", "", ""}};
    std::vector<std::shared_ptr<ui::Button>> buttons;
    for (const auto& c : cases) {
        auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 80, 24));
        button->setTitle(c.title);
        button->setAlternateTitle(c.alternate);
        buttons.push_back(button);
    }
    OVButtonAttribute::applyAttributesToTextButtons(buttons);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].title + "/" + cases[i].alternate);
        EXPECT_EQ(buttons[i]->attributedTitle().string(), cases[i].title);
        EXPECT_EQ(buttons[i]->attributedAlternateTitle().string(), cases[i].expectedAlternate);
        // An empty title has no character at index 0 to read attributes from, so the third case
        // checks only the strings.
        if (!cases[i].title.empty()) {
            EXPECT_EQ(buttons[i]->attributedTitle().attributesAtIndex(0),
                      OVButtonAttribute::defaultTextButtonAttributes());
            // Even where the alternate text is borrowed from the title, as in the first case, it
            // carries the alternate attributes and not the default ones.
            EXPECT_EQ(buttons[i]->attributedAlternateTitle().attributesAtIndex(0),
                      OVButtonAttribute::alternateTextButtonAttributes());
        }
    }
    EXPECT_EQ(OVButtonAttribute::defaultHoverButtonAttributes().paragraphStyle->lineBreakMode(),
              ui::LineBreakMode::ByTruncatingMiddle);
}

TEST_F(OVHoverButtonsTest, AMouseUpOnAnyButtonEndsTheEqualizerEditModeOnlyWhileItIsOn) {
    auto router = std::make_shared<Router>();
    OVRouterBase::setShared(router);
    // The rule lasts only as long as the returned handle, so the handle must be kept in a variable
    // for the clicks below to be caught.
    auto rule = OVButtonMouseUpRule::install();
    auto plain = std::make_shared<ui::Button>(ui::Rect(0, 0, 80, 30));
    auto text = std::make_shared<OVTextButton>(ui::Rect(100, 0, 80, 30));
    window_->contentView()->addSubview(plain);
    window_->contentView()->addSubview(text);

    headless().click(*window_, {40, 15});
    EXPECT_EQ(router->exits, 0);
    OVDefaults::sharedDefaults()->setHasEQValueEditMode(true);
    headless().click(*window_, {40, 15});
    // One click on a plain button and one on a text button, both with the mode still on because
    // the counting router does not turn it off, make 2 exits.
    headless().click(*window_, {140, 15});
    EXPECT_EQ(router->exits, 2);

    // The edit mode is still on, so the unchanged count after this comes from the rule being gone.
    rule.reset();
    headless().click(*window_, {40, 15});
    EXPECT_EQ(router->exits, 2) << "the rule goes with what installed it";
}

} // namespace
