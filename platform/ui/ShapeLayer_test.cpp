#include "platform/ui/ShapeLayer.h"

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// A ring as progress indicators draw it: 40 points square, stroked from the top clockwise.
std::shared_ptr<ShapeLayer> ring() {
    auto layer = ShapeLayer::layer();
    layer->setFrame({0, 0, 40, 40});
    BezierPath circle;
    circle.appendArc({20, 20}, 19.2, 90, -270, true);
    layer->setPath(circle);
    layer->setFillColor(Color::clear());
    layer->setStrokeColor(Color::red());
    layer->setLineWidth(3);
    layer->setLineCap(BezierPath::LineCap::Butt);
    return layer;
}

TEST(ShapeLayerTest, TrimmedPathsFollowTheOutlineByLength) {
    BezierPath line;
    line.moveTo({0, 0});
    line.lineTo({100, 0});
    line.lineTo({100, 100});
    BezierPath middle = ShapeLayer::trimmedPath(line, 0.25, 0.75);
    ASSERT_EQ(middle.elementCount(), 3u);
    EXPECT_EQ(middle.elementAt(0).points[0], Point(50, 0));
    EXPECT_EQ(middle.elementAt(1).points[0], Point(100, 0));
    EXPECT_EQ(middle.elementAt(2).points[0], Point(100, 50));
    EXPECT_TRUE(ShapeLayer::trimmedPath(line, 0.6, 0.6).isEmpty());
}

TEST(ShapeLayerTest, StrokeEndDrawsPartOfTheRing) {
    struct Case {
        double strokeEnd;
        bool rightLit;
        bool leftLit;
    };
    // y up in the layer: the canvas below is drawn with its rows turned, so (x, 20) is the ring's middle height.
    const Case cases[] = {{0.5, true, false}, {1.0, true, true}, {0.0, false, false}};
    for (const Case& c : cases) {
        auto layer = ring();
        layer->setStrokeEnd(c.strokeEnd);
        CairoCanvas canvas({40, 40});
        canvas.setTransform({1, 0, 0, -1, 0, 40});
        GraphicsContext context(canvas);
        layer->renderInContext(context);
        EXPECT_EQ(canvas.colorAtPoint({39, 20}).alphaComponent() > 0.5, c.rightLit) << c.strokeEnd;
        EXPECT_EQ(canvas.colorAtPoint({1, 20}).alphaComponent() > 0.5, c.leftLit) << c.strokeEnd;
    }
}

} // namespace
} // namespace ui
