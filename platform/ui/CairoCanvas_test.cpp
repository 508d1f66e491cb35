/*
 * Paints through the current graphics context, then reads single device pixels back from a 40 by
 * 40 canvas. The fixture's scope makes its context current, which is how calls such as Color::set
 * and BezierPath::fillRect reach the canvas without naming it. At the default scale factor of 1 a
 * point is a pixel, so drawn and probed coordinates match directly. Two tests also draw in a
 * second canvas under a nested scope and use its image as a mask or a picture.
 */
#include "platform/ui/CairoCanvas.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

// Pixel probes: the canvas space is y-down, so these tests draw in a flipped context.
class CairoCanvasTest : public ::testing::Test {
protected:
    // The order matters: members are built top to bottom and destroyed in reverse, and the context
    // needs the canvas as the scope needs the context.
    CairoCanvas canvas{{40, 40}};
    GraphicsContext context{canvas, true};
    GraphicsContext::Scope scope{context};

    double alphaAt(int x, int y) { return canvas.pixelAt(x, y).alphaComponent(); }
};

MATCHER_P(NearColor, expected, "") {
    // Lets a channel be off by one 8-bit step, as rounding may cause, but not by two.
    const double tolerance = 1.5 / 255.0;
    return std::abs(arg.redComponent() - expected.redComponent()) <= tolerance &&
           std::abs(arg.greenComponent() - expected.greenComponent()) <= tolerance &&
           std::abs(arg.blueComponent() - expected.blueComponent()) <= tolerance &&
           std::abs(arg.alphaComponent() - expected.alphaComponent()) <= tolerance;
}

TEST_F(CairoCanvasTest, ClearRectFillErasesButClearPathFillDoesNothing) {
    Color::red().set();
    BezierPath::fillRect({0, 0, 40, 40});
    Color::clear().set();
    GraphicsContext::rectFill({0, 0, 10, 10});
    BezierPath::rect({20, 20, 10, 10}).fill();
    EXPECT_EQ(alphaAt(5, 5), 0.0);
    EXPECT_THAT(canvas.pixelAt(25, 25), NearColor(Color::red()));
}

TEST_F(CairoCanvasTest, StrokeClippedToItsOwnPathShowsTheInnerHalf) {
    BezierPath path = BezierPath::rect({10, 10, 20, 20});
    // A width of 2 centred on x = 10 covers 9 to 11, so column 10 is the inner half and column 9
    // the outer.
    path.setLineWidth(2);
    Color::black().set();
    context.save();
    path.addClip();
    path.stroke();
    context.restore();
    EXPECT_EQ(alphaAt(10, 20), 1.0); // the inner point of the line
    EXPECT_EQ(alphaAt(9, 20), 0.0);  // the outer half is clipped away
    EXPECT_EQ(alphaAt(15, 20), 0.0);
    path.stroke();
    EXPECT_EQ(alphaAt(9, 20), 1.0);
}

TEST_F(CairoCanvasTest, GradientsRampAcrossTheRectangle) {
    Gradient::fromTo(Color::red(), Color::blue()).drawInRect({0, 0, 40, 10}, 0);
    EXPECT_GT(canvas.pixelAt(0, 5).redComponent(), 0.95);
    EXPECT_GT(canvas.pixelAt(39, 5).blueComponent(), 0.95);
    EXPECT_EQ(alphaAt(20, 15), 0.0);
    Color fill = Color::rgb(42 / 255.0, 73 / 255.0, 115 / 255.0);
    // Both stops share one place and one colour, so the ramp has no length; the colour must still
    // fill both sides of it.
    Gradient::withColorsAndLocations({{fill, 0.35}, {fill, 0.35}})->drawInRect({0, 20, 40, 20}, 90);
    EXPECT_THAT(canvas.pixelAt(2, 21), NearColor(fill));
    EXPECT_THAT(canvas.pixelAt(38, 38), NearColor(fill));
}

TEST_F(CairoCanvasTest, ShadowsFallDownRightForAPositiveWidthAndNegativeHeight) {
    context.save();
    // The offset moves the square from 10–20 to 15–25 on both axes, so (22, 22) lies in the shadow
    // alone.
    Shadow({5, -5}, 0, Color::black()).set();
    Color::whiteColor().set();
    BezierPath::fillRect({10, 10, 10, 10});
    context.restore();
    EXPECT_THAT(canvas.pixelAt(12, 12), NearColor(Color::whiteColor()));
    EXPECT_THAT(canvas.pixelAt(22, 22), NearColor(Color::deviceRGB(0, 0, 0, 1)));
    EXPECT_EQ(alphaAt(8, 8), 0.0);
    BezierPath::fillRect({30, 30, 5, 5}); // the shadow ended with the restored state
    EXPECT_EQ(alphaAt(36, 36), 0.0);
}

TEST_F(CairoCanvasTest, MaskClipKeepsOnlyWhereTheMaskCovers) {
    CairoCanvas maskCanvas({40, 40});
    {
        GraphicsContext maskContext(maskCanvas, true);
        GraphicsContext::Scope maskScope(maskContext);
        Color::black().set();
        // Covers the left half in every row, so the result is the same whichever way up the mask
        // is laid.
        BezierPath::fillRect({0, 0, 20, 40});
    }
    auto mask = maskCanvas.makeImage();
    context.save();
    // The image's top row lands at the rectangle's max y, which in this flipped context is the bottom.
    context.clipToMask({0, 0, 40, 40}, *mask);
    Color::red().set();
    BezierPath::fillRect({0, 0, 40, 40});
    context.restore();
    EXPECT_THAT(canvas.pixelAt(5, 20), NearColor(Color::red()));
    EXPECT_EQ(alphaAt(30, 20), 0.0);
}

TEST_F(CairoCanvasTest, TransparencyLayersCompositeAsOneGroup) {
    context.beginTransparencyLayer(0.5);
    Color::red().set();
    BezierPath::fillRect({0, 0, 20, 20});
    BezierPath::fillRect({10, 10, 20, 20});
    context.endTransparencyLayer();
    // The squares overlap here. Blended one by one at half opacity they would give 1 - 0.5 × 0.5 =
    // 0.75; as a group they give 0.5.
    EXPECT_NEAR(alphaAt(15, 15), 0.5, 0.01);
    EXPECT_NEAR(alphaAt(5, 5), 0.5, 0.01);
}

TEST_F(CairoCanvasTest, ImagesDrawUprightInFlippedContextsOnlyWhenAsked) {
    CairoCanvas source({2, 2});
    {
        GraphicsContext sourceContext(source, true);
        GraphicsContext::Scope sourceScope(sourceContext);
        Color::red().set();
        BezierPath::fillRect({0, 0, 1, 1}); // top-left pixel
    }
    auto image = source.makeImage();
    // Each source pixel grows to 10 by 10, so the red one fills one quarter, here the top left.
    image->drawInRect({0, 0, 20, 20}, {}, CompositingOperation::SourceOver, 1.0, true);
    EXPECT_THAT(canvas.pixelAt(3, 3), NearColor(Color::red()));
    EXPECT_EQ(alphaAt(3, 17), 0.0);
    // Without the last flag the top row lands at max y, the bottom in a flipped context, so red
    // shows at (23, 17).
    image->drawInRect({20, 0, 20, 20}, {}, CompositingOperation::SourceOver, 0.5, false);
    EXPECT_NEAR(alphaAt(23, 17), 0.5, 0.01);
    EXPECT_EQ(alphaAt(23, 3), 0.0);
}

} // namespace
} // namespace ui
