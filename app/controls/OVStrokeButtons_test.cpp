/*
 * Checks the stroke button and its image, small and visual effect variants, mainly by recording
 * what they draw. frameOperations() and texts() split a recording into the frame's fills and
 * strokes and the title's text, and hover() sends pointer events straight to a button that needs
 * no window. The last test is the exception: it is about tracking rectangles, which direct events
 * bypass, so it moves the headless pointer over buttons in a real window.
 */
#include "app/controls/OVImageStrokeButton.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVVisualEffectButton.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

// The defaulted comparison covers kind and colour, so comparing two vectors of these checks the
// number, order and colours of the operations in one step.
struct Painted {
    Kind kind;
    ui::Color color;
    bool operator==(const Painted&) const = default;
};

// Returns the fills and strokes in drawing order. The optional outputs keep the value of the last
// matching operation; the line width is written only for strokes, so it stays at the caller's 0
// when nothing was stroked.
std::vector<Painted> frameOperations(ui::View& view, ui::Rect* pathBounds = nullptr, double* lineWidth = nullptr) {
    std::vector<Painted> out;
    for (auto& op : recordDrawing(view)) {
        if (op.kind == Kind::Fill || op.kind == Kind::Stroke) {
            out.push_back({op.kind, op.paint.color});
            if (pathBounds) {
                *pathBounds = op.path.bounds();
            }
            if (lineWidth && op.kind == Kind::Stroke) {
                *lineWidth = op.path.lineWidth();
            }
        }
    }
    return out;
}

std::vector<ui::RecordingCanvas::Operation> texts(ui::View& view) {
    return recordDrawing(view, Kind::Text);
}

// Sets a colour but no paragraph style, so a style found in the recorded text was put there by the
// button.
ui::AttributedString whiteTitle(std::string text) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    return ui::AttributedString(std::move(text), attributes);
}

// Calls the handlers directly, without a tracking area or a window. Passing false to a fresh
// button sends an exit without an entry, which leaves the flag as it was, false.
void hover(ui::View& view, bool inside) {
    if (inside) {
        view.mouseEntered(ui::Event(ui::Event::Type::MouseEntered));
    } else {
        view.mouseExited(ui::Event(ui::Event::Type::MouseExited));
    }
}

struct Sink : ui::ActionTarget {
    void pressed(ui::Button*) { ++count; }
    int count = 0;
};

class OVStrokeButtonsTest : public ui::test::UiTest {};

// Three different colours, so a recorded operation shows which of the button's properties it was
// painted with.
constexpr ui::Color kStroke = ui::Color::red();
constexpr ui::Color kFill = ui::Color::green();
constexpr ui::Color kHover = ui::Color::blue();

TEST_F(OVStrokeButtonsTest, FrameOfTheStrokeButtonByFillKindHoverAndEnabledState) {
    struct Case {
        bool fill;
        bool bordered;
        bool hovered;
        bool enabled;
        std::vector<Painted> expected;
    };
    const std::vector<Case> cases = {
        {false, false, false, true, {{Kind::Stroke, kStroke}}},
        {false, false, true, true, {{Kind::Fill, kStroke}}},
        // A disabled outline stays a grey outline under the pointer.
        {false, false, true, false, {{Kind::Stroke, ui::Color::gray()}}},
        {true, false, false, true, {{Kind::Fill, kFill}}},
        {true, false, true, true, {{Kind::Fill, kHover}}},
        // Disabled filled buttons keep their fill colours; only a border turns grey.
        {true, false, false, false, {{Kind::Fill, kFill}}},
        {true, true, true, false, {{Kind::Stroke, ui::Color::gray()}, {Kind::Fill, kHover}}},
        {true, true, false, true, {{Kind::Stroke, kStroke}, {Kind::Fill, kFill}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fill " << c.fill << " bordered " << c.bordered << " hovered " << c.hovered
                                          << " enabled " << c.enabled);
        // A new button for each case, so no hover or colour carries over from the one before.
        OVStrokeButton button({0, 0, 120, 32});
        button.setStrokeColor(kStroke);
        button.setFillColor(kFill);
        button.setHoverColor(kHover);
        button.setUseFillButton(c.fill);
        button.setUseBorderedFillButton(c.bordered);
        button.setEnabled(c.enabled);
        hover(button, c.hovered);
        ui::Rect pathBounds;
        double lineWidth = 0;
        EXPECT_EQ(frameOperations(button, &pathBounds, &lineWidth), c.expected);
        // Only the border flag moves the path: an inset of 1 on each side turns 120 by 32 into 118
        // by 30 at (1, 1).
        EXPECT_EQ(pathBounds, c.bordered ? ui::Rect(1, 1, 118, 30) : ui::Rect(0, 0, 120, 32));
        // A width of 0 means that the case stroked nothing, so there is no line to check.
        if (lineWidth != 0) {
            EXPECT_EQ(lineWidth, 2.0);
        }
    }
}

TEST_F(OVStrokeButtonsTest, AbsentColoursDrawInTheHighlightColourWithoutBeingStored) {
    OVStrokeButton button({0, 0, 120, 32});
    button.setUseFillButton(true);
    button.setUseBorderedFillButton(true);
    // The pointer is not over the button, so the fill here stands for the absent fill colour. The
    // hover colour is only checked for not being stored.
    EXPECT_EQ(frameOperations(button), (std::vector<Painted>{{Kind::Stroke, ui::Color::highlightColor()},
                                                             {Kind::Fill, ui::Color::highlightColor()}}));
    EXPECT_FALSE(button.strokeColor());
    EXPECT_FALSE(button.fillColor());
    EXPECT_FALSE(button.hoverColor());
}

TEST_F(OVStrokeButtonsTest, TitlesCentreOnOneLineOrWrapOverTheFullHeightAndDimWhenDisabled) {
    OVStrokeButton button({0, 0, 200, 40});
    button.setAttributedTitle(whiteTitle("OK"));
    // The expected place is worked out from the title's measured size, so it holds for whatever
    // font is in use.
    ui::Size size = button.attributedTitle().size();
    auto narrow = texts(button);
    ASSERT_EQ(narrow.size(), 1u);
    // Plain centring, without the shift of 2 points that the button applies for a lower system
    // when considerYOffsetFix is on, as it is by default.
    EXPECT_EQ(narrow[0].origin, ui::Point(8, (40 - size.height) / 2));
    EXPECT_EQ(narrow[0].maxHeight, size.height);
    ASSERT_FALSE(narrow[0].runs.empty());
    EXPECT_EQ(narrow[0].runs[0].attributes.foregroundColor, ui::Color::whiteColor());

    // Wider than the button less 16 points: drawn wrapping from the top over the whole height.
    button.setFrameSize({60, 40});
    // At a width of 60 the title has 60 - 16 = 44 points, far less than it needs, so the button
    // takes its wrapping branch.
    button.setAttributedTitle(whiteTitle("A title far wider than the button"));
    auto wide = texts(button);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].origin, ui::Point(8, 0));
    EXPECT_EQ(wide[0].maxHeight, 40);
    EXPECT_GT(wide[0].lines.size(), 1u);
    ASSERT_TRUE(wide[0].runs[0].attributes.paragraphStyle);
    EXPECT_EQ(wide[0].runs[0].attributes.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByWordWrapping);

    // The title is still the wide one, so this also covers the wrapped title going through the
    // disabled drawing.
    button.setEnabled(false);
    auto dimmed = texts(button);
    ASSERT_EQ(dimmed.size(), 1u);
    EXPECT_EQ(dimmed[0].runs[0].attributes.foregroundColor, ui::Color::whiteColor().withAlphaComponent(0.3));
}

TEST_F(OVStrokeButtonsTest, WiderIntrinsicSizePressAndVibrancy) {
    OVStrokeButton stroke({0, 0, 100, 30});
    ui::Button plain({0, 0, 100, 30});
    // Both buttons get the same title, so the only difference left between their widths is the 20
    // points added by the stroke button.
    stroke.setTitle("Continue");
    plain.setTitle("Continue");
    EXPECT_EQ(stroke.intrinsicContentSize().width, plain.intrinsicContentSize().width + 20);
    EXPECT_EQ(stroke.intrinsicContentSize().height, plain.intrinsicContentSize().height);

    Sink sink;
    stroke.setTarget(&sink);
    stroke.setAction(ui::Action("pressed:", &Sink::pressed));
    EXPECT_TRUE(stroke.accessibilityPerformPress());
    EXPECT_EQ(sink.count, 1);

    OVVisualEffectButton effect({0, 0, 100, 30});
    EXPECT_TRUE(stroke.allowsVibrancy());
    EXPECT_FALSE(effect.allowsVibrancy());
    // The setting is read each time allowsVibrancy() is called, so the same button changes its
    // answer without being made again.
    app().setAccessibilityDisplayShouldReduceTransparency(true);
    EXPECT_FALSE(stroke.allowsVibrancy());
}

TEST_F(OVStrokeButtonsTest, ImageStrokeButtonCentresAHalfSizeImageBeforeItsTitle) {
    OVImageStrokeButton button({0, 0, 200, 40});
    button.setAttributedTitle(whiteTitle("Add"));
    ui::Size title = button.attributedTitle().size();
    auto image = ui::Image::blank({24, 20});
    button.setButtonImage(image);
    auto operations = recordDrawing(button);
    // Half of the 24 by 20 image is 12 by 10. With a title 24 wide, the content is 24 + 16 + 12 +
    // 8 = 60 and starts at (200 - 60) / 2 = 70. The image then covers x 78 to 90 and the text
    // starts at 98, 8 points further on.
    double content = title.width + 16 + 12 + 8;
    bool sawImage = false;
    for (const auto& op : operations) {
        if (op.kind == Kind::Image) {
            sawImage = true;
            EXPECT_EQ(op.rect, ui::Rect((200 - content) / 2 + 8, (40 - 10) / 2.0, 12, 10));
        }
        if (op.kind == Kind::Text) {
            EXPECT_EQ(op.origin, ui::Point((200 - content) / 2 + 12 + 16, (40 - title.height) / 2 - 2));
        }
    }
    // The checks in the loop run only for operations that occur, so without this flag a button
    // that drew no image would pass.
    EXPECT_TRUE(sawImage);

    // The image is not kept alive by the button: once gone, the title is drawn alone.
    image.reset();
    // Only the title and its 16 points are centred now. A title 24 wide gives (200 - 40) / 2 + 8 =
    // 88, which is also (200 - 24) / 2, so the text itself is centred.
    for (const auto& op : recordDrawing(button)) {
        EXPECT_NE(op.kind, Kind::Image);
        if (op.kind == Kind::Text) {
            EXPECT_EQ(op.origin.x, (200 - title.width - 16) / 2 + 8);
        }
    }
}

TEST_F(OVStrokeButtonsTest, SmallButtonTitlePlacementOnBothSidesOfTheLowerSystemRule) {
    struct Case {
        bool verticalJustify;
        bool fillType;
        bool tutorial;
        double offsetNewer;
        double offsetLower;
    };
    // The last two columns are offsets from the base position worked out below, first for a newer
    // system and then for a lower one.
    const std::vector<Case> cases = {
        {false, false, false, 0, -1},
        {true, false, false, 1, -1},
        {true, true, false, 0, -3},
        // The tutorial rule comes last and wins over the fill type's.
        {false, true, true, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "justify " << c.verticalJustify << " fill " << c.fillType << " tutorial " << c.tutorial);
        OVSmallStrokeButton button({0, 0, 100, 30});
        button.setCornerRadius(4);
        button.setUseVerticalJustifyMode(c.verticalJustify);
        button.setIsFillType(c.fillType);
        button.setIsTutorialButton(c.tutorial);
        // With a title 12 high the base is (30 - 12 - 4) / 2 = 7. The second case, justify alone,
        // must therefore give 7 + 1 = 8 on a newer system and 7 - 1 = 6 on a lower one. The system
        // is passed as an argument, so both sides are tested on one machine.
        double base = (30 - 12 - 4) / 2.0;
        EXPECT_EQ(button.titleY(12, false), base + c.offsetNewer);
        EXPECT_EQ(button.titleY(12, true), base + c.offsetLower);
    }
}

TEST_F(OVStrokeButtonsTest, SmallButtonFrameAndTitleColours) {
    // Yellow is none of the colours the button brings itself, so a yellow title means that the
    // title's own colour was kept.
    const ui::Color own = ui::Color::yellow();
    ui::TextAttributes attributes;
    attributes.foregroundColor = own;
    struct Case {
        bool hovered;
        bool enabled;
        bool textFillAbsent;
        std::optional<ui::Color> textDisable;
        std::vector<Painted> frame;
        ui::Color title;
    };
    const ui::Color blueFill = ui::Color::rgb(54.0 / 255.0, 118.0 / 255.0, 219.0 / 255.0);
    const ui::Color greyStroke = ui::Color::rgb(133.0 / 255.0, 150.0 / 255.0, 179.0 / 255.0);
    const ui::Color normal = ui::Color::rgb(195.0 / 255.0, 202.0 / 255.0, 212.0 / 255.0);
    // Without a text fill colour the title keeps its own colour, hovered or not. When disabled,
    // its own colour is dimmed to alpha 0.3 unless a disabled text colour is given, which is then
    // used undimmed. The disabled frame stays a grey outline even under the pointer.
    const std::vector<Case> cases = {
        {false, true, false, {}, {{Kind::Stroke, greyStroke}}, normal},
        {true, true, false, {}, {{Kind::Fill, blueFill}}, ui::Color::rgb(1, 1, 1)},
        {true, true, true, {}, {{Kind::Fill, blueFill}}, own},
        {false, true, true, {}, {{Kind::Stroke, greyStroke}}, own},
        {true, false, false, {}, {{Kind::Stroke, ui::Color::gray()}}, own.withAlphaComponent(0.3)},
        {false, false, false, ui::Color::red(), {{Kind::Stroke, ui::Color::gray()}}, ui::Color::red()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "hovered " << c.hovered << " enabled " << c.enabled << " no text fill " << c.textFillAbsent);
        OVSmallStrokeButton button({0, 0, 100, 30});
        button.setAttributedTitle(ui::AttributedString("Got it", attributes));
        button.setEnabled(c.enabled);
        if (c.textFillAbsent) {
            button.setTextFillColor(std::nullopt);
        }
        button.setTextDisableColor(c.textDisable);
        hover(button, c.hovered);
        double lineWidth = 0;
        EXPECT_EQ(frameOperations(button, nullptr, &lineWidth), c.frame);
        // The small button strokes a line of 1 point, where the plain stroke button uses 2. Filled
        // cases have no stroke and leave the width at 0.
        if (lineWidth != 0) {
            EXPECT_EQ(lineWidth, 1.0);
        }
        auto title = texts(button);
        ASSERT_EQ(title.size(), 1u);
        EXPECT_EQ(title[0].runs[0].attributes.foregroundColor, c.title);
        // The small button cuts a long title off at its end, where the plain stroke button wraps
        // it.
        EXPECT_EQ(title[0].runs[0].attributes.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByTruncatingTail);
    }
}

TEST_F(OVStrokeButtonsTest, SmallFillTypeFillsWithItsDisabledColourOrKeepsTheCurrentOneAndAnEmptyTitleDrawsNone) {
    OVSmallStrokeButton button({0, 0, 100, 30});
    button.setIsFillType(true);
    button.setEnabled(false);
    // No disabled fill colour is set yet, so the fill repeats the grey that was set for the
    // stroke. Once one is given, only the fill changes and the border stays grey.
    EXPECT_EQ(frameOperations(button),
              (std::vector<Painted>{{Kind::Stroke, ui::Color::gray()}, {Kind::Fill, ui::Color::gray()}}));
    button.setDisableFillColor(ui::Color::darkGray());
    EXPECT_EQ(frameOperations(button),
              (std::vector<Painted>{{Kind::Stroke, ui::Color::gray()}, {Kind::Fill, ui::Color::darkGray()}}));
    // This button was never given a title, so the recording must hold no text at all.
    EXPECT_TRUE(texts(button).empty());
}

TEST_F(OVStrokeButtonsTest, AfterAResizeTheStrokeButtonTracksItsFirstRectangleAndTheSmallOneItsCurrentBounds) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 200), ui::Window::kTitled);
    auto stroke = std::make_shared<OVStrokeButton>(ui::Rect(0, 0, 100, 30));
    auto small = std::make_shared<OVSmallStrokeButton>(ui::Rect(0, 100, 100, 30));
    window->contentView()->addSubview(stroke);
    window->makeKeyAndOrderFront();
    // The small button is resized before it joins the window and the stroke button after, so both
    // end up 300 wide, one above the other at y 100 and y 0.
    small->setFrameSize({300, 30});
    window->contentView()->addSubview(small);
    stroke->setFrameSize({300, 30});

    // An x of 250 is inside the new width of 300 but outside the first width of 100, while the x
    // of 50 used next is inside both.
    headless().moveMouse(*window, {250, 15});
    EXPECT_FALSE(stroke->strokeHighlight()) << "the stroke button keeps the rectangle it was made with";
    headless().moveMouse(*window, {50, 15});
    EXPECT_TRUE(stroke->strokeHighlight());

    headless().moveMouse(*window, {250, 115});
    EXPECT_FALSE(stroke->strokeHighlight());
    EXPECT_TRUE(small->strokeHighlight());
    // The small class has a strokeHighlight() of its own that hides the inherited one, so the base
    // flag has to be read by its qualified name.
    EXPECT_TRUE(small->OVStrokeButton::strokeHighlight()) << "both hover flags follow the pointer";
    // An x of 350 is beyond the width of 300, so the pointer leaves the small button and both of
    // its flags must clear.
    headless().moveMouse(*window, {350, 190});
    EXPECT_FALSE(small->strokeHighlight());
    EXPECT_FALSE(small->OVStrokeButton::strokeHighlight());
    // The resize must leave the button's current area in its list exactly once, neither dropped
    // nor added a second time.
    EXPECT_EQ(std::count(small->trackingAreas().begin(), small->trackingAreas().end(), small->smallTrackingArea()), 1);
}

} // namespace
