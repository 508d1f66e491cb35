/*
 * Checks how several buttons draw themselves by recording their drawing operations and comparing
 * paths, colours and text origins. The buttons stand alone without a window, since recording needs
 * just the button. Expected positions are worked out from the measured title size, so they do not
 * depend on the font's exact metrics. One test replaces the reported platform version, and the
 * fixture takes that back afterwards.
 */
#include "app/controls/OVCustomUnderlineButton.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVSettingsButton.h"
#include "app/controls/OVShareButton.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/OVUnderlineButton.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Image.h"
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

class OVTabAndUnderlineButtonsTest : public ui::test::UiTest {
protected:
    // The override is static and would carry over into later tests. Clearing it here also covers a
    // test that an ASSERT ends early.
    void TearDown() override {
        sys::PlatformVersion::setOverride(std::nullopt);
        UiTest::TearDown();
    }
};

TEST_F(OVTabAndUnderlineButtonsTest, UnderlineSitsHigherBeforeTenFourteenAndTheTitleStandsOnIt) {
    struct Case {
        sys::PlatformVersion::Version version;
        double lineY;
    };
    // The line is at y = 20 on 10.13.6 and at y = 27 from 10.14.0 on. Version 26.0.0 makes sure
    // the major number is compared first: its minor number 0 must not make it look older than
    // 10.14.
    for (const Case& c : {Case{{10, 13, 6}, 30 - 10}, Case{{10, 14, 0}, 30 - 3}, Case{{26, 0, 0}, 30 - 3}}) {
        SCOPED_TRACE(c.version.minor);
        // Set before the button is built, so the version holds both while it is constructed and
        // while it draws.
        sys::PlatformVersion::setOverride(c.version);
        OVUnderlineButton button({0, 0, 100, 30});
        button.setAttributedTitle(text("Forgot password?"));
        auto strokes = recordDrawing(button, Kind::Stroke);
        ASSERT_EQ(strokes.size(), 1u);
        // A horizontal line over the full width, hence bounds with no height.
        EXPECT_EQ(strokes[0].path.bounds(), ui::Rect(0, c.lineY, 100, 0));
        EXPECT_EQ(strokes[0].paint.color, ui::Color::rgb(0.46875, 0.671875, 0.99609375));
        ui::Size size = button.attributedTitle().size();
        auto title = recordDrawing(button, Kind::Text);
        ASSERT_EQ(title.size(), 1u);
        // The title is centred across the button and its lower edge touches the line: with the
        // line at 27, a title 16 points high starts at y = 11.
        EXPECT_EQ(title[0].origin, ui::Point((100 - size.width) / 2, c.lineY - size.height));
    }

    OVCustomUnderlineButton custom({0, 0, 100, 30});
    custom.setAttributedTitle(text("Terms"));
    double height = custom.attributedTitle().size().height;
    auto strokes = recordDrawing(custom, Kind::Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    // For a title 16 points high this is 30 + 7 = 37, which is 7 points past the button's lower
    // edge.
    EXPECT_EQ(strokes[0].path.bounds().origin.y, 30 + (30 - height) / 2) << "kept below the bounds, as callers expect";
}

TEST_F(OVTabAndUnderlineButtonsTest, LayerButtonBackingIsACircleOrEllipseByFrameAndBlackWhenDeselected) {
    // The square frame gives a circle and the 80 by 30 frame an ellipse.
    for (ui::Rect frame : {ui::Rect(0, 0, 40, 40), ui::Rect(0, 0, 80, 30)}) {
        SCOPED_TRACE(frame.size.width);
        OVLayerButton button(frame);
        auto clips = recordDrawing(button, Kind::Clip);
        ASSERT_FALSE(clips.empty());
        const ui::BezierPath& oval = clips[0].path;
        EXPECT_EQ(oval.bounds(), ui::Rect({0, 0}, frame.size));
        EXPECT_FALSE(oval.containsPoint({1, 1})) << "the corners are cut away";
        // These points lie one point inside the middle of the top and left edges, where the oval
        // touches its frame. Together with the corner test they tell an oval from a plain
        // rectangle.
        EXPECT_TRUE(oval.containsPoint({frame.size.width / 2, 1}));
        EXPECT_TRUE(oval.containsPoint({1, frame.size.height / 2}));
        // No selection has been set yet, so this also shows that a new button starts out selected.
        EXPECT_EQ(recordDrawing(button, Kind::Fill).front().paint.color, themeColor31538A());
        button.setIsSelected(false);
        EXPECT_EQ(recordDrawing(button, Kind::Fill).front().paint.color, ui::Color::black());
    }
}

TEST_F(OVTabAndUnderlineButtonsTest, TabPairLeavesItsSharedEdgeOpenAndFillsOnlyTheSelectedHalf) {
    OVSettingsButton left({0, 0, 80, 30});
    // Keeps its defaults, which make it the right half and unselected.
    OVSettingsButton right({0, 0, 80, 30});
    left.setIsLeftCorner(true);
    left.setIsSelected(true);
    for (OVSettingsButton* button : {&left, &right}) {
        button->setAttributedTitle(text("Tab"));
    }

    auto leftStrokes = recordDrawing(left, Kind::Stroke);
    auto rightStrokes = recordDrawing(right, Kind::Stroke);
    ASSERT_EQ(leftStrokes.size(), 1u);
    ASSERT_EQ(rightStrokes.size(), 1u);
    // Open paths: they start and end on the shared edge, which is never drawn.
    const ui::BezierPath& l = leftStrokes[0].path;
    const ui::BezierPath& r = rightStrokes[0].path;
    // The shared edge is x = 80 for the left button and x = 0 for the right one. Both outlines run
    // from y = 30 round the outer side to y = 0.
    EXPECT_EQ(l.elementAt(0).points[0], ui::Point(80, 30));
    EXPECT_EQ(l.elementAt(l.elementCount() - 1).points[0], ui::Point(80, 0));
    EXPECT_EQ(r.elementAt(0).points[0], ui::Point(0, 30));
    EXPECT_EQ(r.elementAt(r.elementCount() - 1).points[0], ui::Point(0, 0));
    EXPECT_EQ(leftStrokes[0].paint.color, themeColor7D8696());

    auto leftFills = recordDrawing(left, Kind::Fill);
    ASSERT_EQ(leftFills.size(), 1u);
    EXPECT_EQ(leftFills[0].paint.color, themeColor0C5CE1());
    EXPECT_TRUE(recordDrawing(right, Kind::Fill).empty()) << "unselected: outline only";
}

TEST_F(OVTabAndUnderlineButtonsTest, ShareButtonCentresItsImageOnTopAndAWideTitleStartsAtTheLeftEdge) {
    OVShareButton button({0, 0, 60, 60});
    button.setAttributedTitle(text("Copy"));
    // The title alone is not enough: it is set here, yet nothing is drawn until there is an image.
    EXPECT_TRUE(recordDrawing(button).empty()) << "no image: nothing at all";

    button.setImage(ui::Image::blank({24, 24}));
    ui::Size size = button.attributedTitle().size();
    auto images = recordDrawing(button, Kind::Image);
    ASSERT_EQ(images.size(), 1u);
    // Centred across the button, (60 - 24) / 2 = 18, and flush with the top.
    EXPECT_EQ(images[0].rect, ui::Rect(18, 0, 24, 24));
    auto title = recordDrawing(button, Kind::Text);
    ASSERT_EQ(title.size(), 1u);
    // With a title 16 points high the y is 8 + 10 = 18.
    EXPECT_EQ(title[0].origin, ui::Point((60 - size.width) / 2, size.height / 2 + 10));

    button.setAttributedTitle(text("A title much wider than the share button"));
    // Centring would give a negative x, for example (60 - 200) / 2 = -70 for a title 200 points
    // wide. The x is held at 0 so that the start of the title stays visible.
    EXPECT_EQ(recordDrawing(button, Kind::Text)[0].origin.x, 0);
}

} // namespace
