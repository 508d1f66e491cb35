/*
 * Renders a gradient layer onto a Cairo canvas and reads pixels back, checking that locations and
 * unit end points together place the fades.
 */
#include "platform/ui/GradientLayer.h"

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(GradientLayerTest, RunsBetweenItsPointsThroughItsLocations) {
    auto layer = GradientLayer::layer();
    layer->setFrame({0, 0, 100, 10});
    layer->setColors({Color::clear(), Color::red(), Color::red(), Color::clear()});
    layer->setLocations(std::vector<double>{0.0, 0.07, 0.93, 1.0}); // the 7-point fade of a marquee's edges
    layer->setStartPoint({0, 0.5});
    layer->setEndPoint({1, 0.5});
    CairoCanvas canvas({100, 10});
    GraphicsContext context(canvas);
    layer->renderInContext(context);
    // The first ramp covers 0.07 of 100 points, so one point in, the alpha is only about 1/7.
    EXPECT_LT(canvas.colorAtPoint({1, 5}).alphaComponent(), 0.3);
    EXPECT_EQ(canvas.colorAtPoint({50, 5}), Color::deviceRGB(1, 0, 0));
    EXPECT_LT(canvas.colorAtPoint({99, 5}).alphaComponent(), 0.3);
    EXPECT_TRUE(std::holds_alternative<Point>(layer->valueForKeyPath("startPoint")));
}

} // namespace
} // namespace ui
