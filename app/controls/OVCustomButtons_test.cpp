/*
 * Draws the button classes into a recording canvas and checks the positions, colours and counts of
 * the recorded operations. The hover and double-click tests instead put a button in a window that
 * receives headless pointer events. Expected title positions use the measured size of the text, so
 * the checks do not depend on the metrics of one particular font.
 */
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomizedButton.h"
#include "app/controls/OVFillButton.h"
#include "app/controls/OVImageButton.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

ui::AttributedString text(std::string s) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    return ui::AttributedString(std::move(s), attributes);
}

// The pointer leads into ops, so it is valid only as long as that vector lives; null means there
// is no operation of this kind.
const ui::RecordingCanvas::Operation* firstOf(const std::vector<ui::RecordingCanvas::Operation>& ops, Kind kind) {
    for (const auto& op : ops) {
        if (op.kind == kind) {
            return &op;
        }
    }
    return nullptr;
}

// Target for the double-click test; count goes up with each action that is delivered.
struct Sink : ui::ActionTarget {
    void pressed(ui::Button*) { ++count; }
    int count = 0;
};

class OVCustomButtonsTest : public ui::test::UiTest {};

TEST_F(OVCustomButtonsTest, CustomButtonPlacesImageAndTitleByAlignmentAndOffsets) {
    struct Case {
        const char* name;
        std::string title;
        bool offsetNeeded;
        bool rightAligned;
        double imageX;
        // Title x as a function of the title's width is only needed where there is a title.
        double titleX;
        double titleWidth;
    };
    // Bounds 200 × 40, image 20 × 16, offset 8, corner radius 4.
    const std::vector<Case> cases = {
        {"untitled centres the image", "", true, false, 90, 0, 0},
        {"offset needed", "Share", true, false, 8, 20 + 24, 200 - 44},
        {"no offset", "Share", false, false, 0, 28, 200},
        {"right aligned", "Share", true, true, 200 - (8 + 20 + 4), 12, 200 - 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OVCustomButton button({0, 0, 200, 40});
        button.setCornerRadius(4);
        button.setImage(ui::Image::blank({20, 16}));
        button.setAttributedTitle(text(c.title));
        button.setIsOffesetNeeded(c.offsetNeeded);
        button.setIsRightAligned(c.rightAligned);
        button.setOffsetY(2);
        auto ops = recordDrawing(button);
        auto* image = firstOf(ops, Kind::Image);
        ASSERT_NE(image, nullptr);
        // Centred height plus offsetY: (40 - 16) / 2 = 12, then 2 more.
        EXPECT_EQ(image->rect, ui::Rect(c.imageX, 12 + 2, 20, 16));
        auto* title = firstOf(ops, Kind::Text);
        if (c.title.empty()) {
            // An empty title is expected to leave no text operation, so there is no position to
            // check.
            EXPECT_EQ(title, nullptr);
            continue;
        }
        ASSERT_NE(title, nullptr);
        double height = button.attributedTitle().size().height;
        // The title's y has no offsetY in it, because that setting moves the image only.
        EXPECT_EQ(title->origin, ui::Point(c.titleX, (40 - height) / 2));
        EXPECT_EQ(title->maxHeight, height);
    }
}

TEST_F(OVCustomButtonsTest, CustomButtonFillsOnlyWithAColourAndHoverColourWinsWhileHovered) {
    OVCustomButton button({0, 0, 100, 30});
    button.setAttributedTitle(text("Go"));
    EXPECT_TRUE(recordDrawing(button, Kind::Fill).empty()) << "no background colour: no fill";
    EXPECT_TRUE(recordDrawing(button, Kind::Stroke).empty());

    button.setBackgroundColor(ui::Color::red());
    button.setHoverColor(ui::Color::green());
    button.setStrokeColor(ui::Color::blue());
    button.setStrokeWidth(3);
    auto fills = recordDrawing(button, Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    // Red although a hover colour is set, because the pointer has not entered.
    EXPECT_EQ(fills[0].paint.color, ui::Color::red());
    auto strokes = recordDrawing(button, Kind::Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].path.lineWidth(), 3);

    auto text = recordDrawing(button, Kind::Text);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].origin.x, 8) << "without an image the title starts at the offset";
}

TEST_F(OVCustomButtonsTest, CustomButtonHoverSwapsOnlyWhenAskedAndDisablingDims) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
    auto button = std::make_shared<OVCustomButton>(ui::Rect(0, 0, 100, 30));
    auto normalImage = ui::Image::blank({10, 10});
    auto hoverImage = ui::Image::blank({12, 12});
    button->setAttributedTitle(text("Normal"));
    button->setNormalText(text("Normal"));
    button->setHoverText(text("Hover"));
    button->setNormalImage(normalImage);
    button->setHoverImage(hoverImage);
    // setNormalImage only stores; the image on show has to be set as well.
    button->setImage(normalImage);
    button->setBackgroundColor(ui::Color::red());
    button->setHoverColor(ui::Color::green());
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront();

    headless().moveMouse(*window, {50, 15});
    EXPECT_FALSE(button->isHovered()) << "hover handling is off by default";
    EXPECT_EQ(button->title(), "Normal");
    // Moves out of the 100 × 30 button, so that the next move inside counts as a fresh entry.
    headless().moveMouse(*window, {250, 150});

    button->setShouldHandleHoverState(true);
    headless().moveMouse(*window, {50, 15});
    EXPECT_TRUE(button->isHovered());
    EXPECT_EQ(button->title(), "Hover");
    EXPECT_EQ(button->image(), hoverImage);
    EXPECT_EQ(recordDrawing(*button, Kind::Fill)[0].paint.color, ui::Color::green());
    headless().moveMouse(*window, {250, 150});
    EXPECT_FALSE(button->isHovered());
    EXPECT_EQ(button->title(), "Normal");
    EXPECT_EQ(button->image(), normalImage);

    // The pointer is outside at this point, so isHovered is false already and stays so only if the
    // coming entry is ignored.
    button->setEnabled(false);
    EXPECT_EQ(button->alphaValue(), 0.5);
    headless().moveMouse(*window, {50, 15});
    EXPECT_FALSE(button->isHovered()) << "a disabled button ignores the pointer";
    button->setEnabled(true);
    EXPECT_EQ(button->alphaValue(), 1.0);
}

TEST_F(OVCustomButtonsTest, ADoubleClickPressesTheCustomButtonOnce) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
    auto button = std::make_shared<OVCustomButton>(ui::Rect(0, 0, 100, 30));
    Sink sink;
    button->setTarget(&sink);
    button->setAction(ui::Action("pressed:", &Sink::pressed));
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront();
    headless().click(*window, {50, 15});
    // A second click at the same spot straight after the first arrives as a double click, and
    // mouseDown drops it before the base button can press again.
    headless().click(*window, {50, 15});
    EXPECT_EQ(sink.count, 1);
}

TEST_F(OVCustomButtonsTest, FillImageAndCustomizedButtonsPlaceTheirTitles) {
    OVFillButton fill({0, 0, 120, 40});
    fill.setAttributedTitle(text("Save"));
    double height = fill.attributedTitle().size().height;
    auto fillText = recordDrawing(fill, Kind::Text);
    ASSERT_EQ(fillText.size(), 1u);
    // The title starts 8 from the left, and its y is 5 less than plain centring would give.
    EXPECT_EQ(fillText[0].origin, ui::Point(8, (40 - height) / 2 - 5));

    OVImageButton imageButton({0, 0, 200, 40});
    imageButton.setAttributedTitle(text("Save"));
    imageButton.setImage(ui::Image::blank({16, 16}));
    double width = imageButton.attributedTitle().size().width;
    auto ops = recordDrawing(imageButton);
    ASSERT_NE(firstOf(ops, Kind::Image), nullptr);
    // Title, image and a gap of 10 are centred as one group, image first. A title 74 wide gives 74
    // + 16 + 10 = 100, so the image starts at (200 - 100) / 2 = 50 and the title 26 further on, at
    // 76.
    double group = width + 16 + 10;
    EXPECT_EQ(firstOf(ops, Kind::Image)->rect, ui::Rect((200 - group) / 2, 12, 16, 16));
    EXPECT_EQ(firstOf(ops, Kind::Text)->origin, ui::Point((200 - group) / 2 + 26, (40 - height) / 2 - 4));
    EXPECT_EQ(firstOf(ops, Kind::Fill)->paint.color, ui::Color::blue());
    // The group is now 26 wider than the button, which would put its start at -13; the image is
    // expected at 0 instead.
    imageButton.setFrameSize({width, 40});
    // The vector here is a temporary, so the pointer from firstOf has to be used within this one
    // statement.
    EXPECT_EQ(firstOf(recordDrawing(imageButton), Kind::Image)->rect.origin.x, 0) << "a title as wide as the button";

    OVCustomizedButton customized({0, 0, 120, 30});
    customized.setAttributedTitle(text("Enabled"));
    // The disabled text is stored beside the title and is expected to show only while the button
    // is disabled.
    customized.setDisableAttributedString(text("Disabled"));
    customized.setOffsetY(6);
    EXPECT_EQ(recordDrawing(customized, Kind::Text)[0].text, "Enabled");
    EXPECT_TRUE(recordDrawing(customized, Kind::Stroke).empty());
    customized.setEnabled(false);
    customized.setShouldDrawStroke(true);
    auto disabled = recordDrawing(customized, Kind::Text);
    EXPECT_EQ(disabled[0].text, "Disabled");
    // Here y is the offset itself, with no centring added.
    EXPECT_EQ(disabled[0].origin.y, 6);
    EXPECT_EQ(recordDrawing(customized, Kind::Stroke).size(), 1u);
}

} // namespace
