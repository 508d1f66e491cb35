/*
 * Checks layers in two ways: by stepping a manual clock through their animations, and by reading
 * what they draw. The fixture puts a layer-backed view in a window that is on screen, and the
 * tests change that view's backing layer or sublayers added to it, advance the clock and compare
 * shown values with exact fractions of the duration. Drawing is checked on the window's pixels, on
 * a canvas that records its operations, and on a bare bitmap. Being on screen matters, since
 * property changes animate implicitly only for layers in a visible tree.
 */
#include "platform/ui/Layer.h"

#include "platform/ui/Animation.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/AnimationDelegate.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <cfloat>
#include <cmath>

namespace ui {
namespace {

// Keeps each callback as text in arrival order, so one comparison of the list checks which events
// came, how often and in what sequence. The suffix is the key path, not the key the animation was
// added under.
class Recorder : public AnimationDelegate {
public:
    void animationDidStart(const Animation& a) override { events.push_back("start " + a.keyPath()); }
    void animationDidStop(const Animation& a, bool finished) override {
        events.push_back((finished ? "finished " : "removed ") + a.keyPath());
    }
    std::vector<std::string> events;
};

// A value of another type becomes NAN, which compares equal to nothing, so the expectation fails
// instead of std::get throwing.
double number(const AnimationValue& v) {
    return std::holds_alternative<double>(v) ? std::get<double>(v) : NAN;
}

// A layer-backed view in a window, whose layer animates implicitly.
class LayerTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>(Rect(0, 0, 100, 100), Window::kTitled);
        // With a see-through window, the alpha read from a pixel comes from the layers alone; an
        // opaque background would hide cut corners and masks.
        window->setOpaque(false);
        window->setBackgroundColor(Color::clear());
        host = std::make_shared<View>(Rect(0, 0, 100, 100));
        host->setWantsLayer(true);
        window->contentView()->addSubview(host);
        window->orderFront();
    }
    // The window's pixel at a point given y-up in the window.
    Color pixel(double x, double y) {
        // Draws first, so property changes made since the last call are in the pixels. The canvas
        // counts y downwards: (1, 99) near the top is read at (1, 1). The 100 has to match the
        // window height in SetUp.
        window->display();
        return window->backingCanvas().colorAtPoint({x, 100 - y});
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> host;
};

TEST_F(LayerTest, AnOpacityAnimationShowsIntermediateValuesAndEnds) {
    auto recorder = std::make_shared<Recorder>();
    auto layer = Layer::layer();
    host->layer()->addSublayer(layer);
    Animation fade("opacity");
    fade.setFromValue(1.0);
    fade.setToValue(0.0);
    fade.setDuration(1.0);
    fade.setDelegate(recorder);
    layer->addAnimation(fade, "fade");
    // The property gets the end value while the fade runs, so the layer still shows 0 once the
    // animation is gone.
    layer->setOpacity(0.0);
    EXPECT_DOUBLE_EQ(number(layer->presentationValueForKeyPath("opacity")), 1.0);
    for (double expected : {0.75, 0.5, 0.25}) {
        // A quarter of the one-second fade passes each time: 1 - 0.25 = 0.75, then 0.5 and 0.25.
        clock_->advance(0.25);
        EXPECT_DOUBLE_EQ(number(layer->presentationValueForKeyPath("opacity")), expected);
    }
    clock_->advance(0.25);
    EXPECT_DOUBLE_EQ(number(layer->presentationValueForKeyPath("opacity")), 0.0);
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start opacity", "finished opacity"}));
}

TEST_F(LayerTest, AForeverRotationTurnsUntilRemoved) {
    host->layer()->setAnchorPoint({0.5, 0.5});
    auto spin = Animation::animationWithKeyPath("transform.rotation.z");
    spin->setFromValue(host->layer()->valueForKeyPath("transform.rotation.z"));
    spin->setToValue(-M_PI);
    spin->setDuration(0.4);
    // Each repeat continues from where the last one ended instead of jumping back to the start
    // angle.
    spin->setCumulative(true);
    spin->setRepeatCount(FLT_MAX);
    host->layer()->addAnimation(*spin, "rotationAnimation");
    clock_->advance(0.2);
    EXPECT_NEAR(number(host->layer()->presentationValueForKeyPath("transform.rotation.z")), -M_PI / 2, 1e-9);
    auto turned = std::get<AffineTransform>(host->layer()->presentationValueForKeyPath("transform"));
    EXPECT_NEAR(turned.b, -1.0, 1e-9); // a quarter turn clockwise
    // 100.2 s in all is 100.2 / 0.4 = 250.5 turns of -pi each. The looser tolerance allows for
    // rounding at this larger angle.
    clock_->advance(100.0);
    EXPECT_NEAR(number(host->layer()->presentationValueForKeyPath("transform.rotation.z")), -250.5 * M_PI, 1e-6);
    EXPECT_EQ(host->layer()->animationKeys(), std::vector<std::string>{"rotationAnimation"});
    host->layer()->removeAnimationForKey("rotationAnimation");
    // The animation changed only the shown value, so removing it brings back the untouched
    // identity transform.
    EXPECT_TRUE(std::get<AffineTransform>(host->layer()->presentationValueForKeyPath("transform")).isIdentity());
}

TEST_F(LayerTest, ImplicitAnimationsFollowTheTransaction) {
    auto sublayer = Layer::layer();
    host->layer()->addSublayer(sublayer);
    bool completed = false;
    Transaction::begin();
    Transaction::setAnimationDuration(0.5);
    Transaction::setAnimationTimingFunction(TimingFunction::linear());
    Transaction::setCompletionBlock([&] { completed = true; });
    sublayer->setOpacity(0.0);
    Transaction::commit();
    // Half of the 0.5 s has passed, and linear timing makes that 1 - 0.5 = 0.5; a curved timing
    // function could give another value.
    clock_->advance(0.25);
    EXPECT_DOUBLE_EQ(number(sublayer->presentationValueForKeyPath("opacity")), 0.5);
    EXPECT_FALSE(completed);
    clock_->advance(0.25);
    EXPECT_TRUE(completed);

    Transaction::begin();
    Transaction::setDisableActions(true);
    sublayer->setOpacity(1.0);
    Transaction::commit();
    EXPECT_TRUE(sublayer->animationKeys().empty());
    // The view's own backing layer does not animate by itself, only in a group that allows it.
    host->layer()->setOpacity(0.5);
    // This plain change also sets the start value for the group below: from 0.5 to 1.0, halfway
    // through, is 0.75.
    EXPECT_TRUE(host->layer()->animationKeys().empty());
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setAllowsImplicitAnimation(true);
        context.setTimingFunction(TimingFunction::linear());
        context.setDuration(1.0);
        host->layer()->setOpacity(1.0);
    });
    clock_->advance(0.5);
    EXPECT_DOUBLE_EQ(number(host->layer()->presentationValueForKeyPath("opacity")), 0.75);
}

TEST_F(LayerTest, CompositesBackgroundCornersBorderAndSublayers) {
    Layer& backing = *host->layer();
    backing.setBackgroundColor(Color::red());
    backing.setCornerRadius(20);
    backing.setMaskedCorners(Layer::kMaxXMaxYCorner); // only the top-right corner rounds
    backing.setBorderWidth(4);
    backing.setBorderColor(Color::blue());
    auto square = Layer::layer();
    square->setBackgroundColor(Color::green());
    // Colour and frame are set before the square joins the tree, so they take effect at once and
    // the pixels can be read without advancing the clock. The mask below is prepared in the same
    // order.
    square->setFrame({40, 40, 20, 20});
    backing.addSublayer(square);
    EXPECT_EQ(pixel(1, 99).alphaComponent(), 1.0);      // top-left corner stays square (border)
    // The arc's centre is (80, 80) and this point is about 26.9 away, beyond the radius of 20.
    EXPECT_EQ(pixel(99, 99).alphaComponent(), 0.0);     // top-right is cut away
    EXPECT_EQ(pixel(2, 50), Color::deviceRGB(0, 0, 1)); // border inside the bounds
    EXPECT_EQ(pixel(20, 50), Color::deviceRGB(1, 0, 0));
    EXPECT_EQ(pixel(50, 50), Color::deviceRGB(0, 1, 0));

    // A mask lets only its covered part through; opacity fades the whole.
    auto mask = Layer::layer();
    mask->setBackgroundColor(Color::black());
    // Covers x from 0 to 50, so the sample at 20 shows through and the one at 80 does not.
    mask->setFrame({0, 0, 50, 100});
    backing.setMask(mask);
    backing.setOpacity(0.5);
    EXPECT_NEAR(pixel(20, 50).alphaComponent(), 0.5, 0.01);
    EXPECT_EQ(pixel(80, 50).alphaComponent(), 0.0);
}

TEST_F(LayerTest, ShadowsAndBackgroundFiltersReachTheCanvas) {
    RecordingCanvas canvas;
    GraphicsContext context(canvas);
    auto layer = Layer::layer();
    layer->setFrame({10, 10, 50, 50});
    layer->setShadowOpacity(0.5);
    layer->setShadowOffset({0, -3});
    layer->setBackgroundFilters({LayerFilter::colorControls(0.5), LayerFilter::gaussianBlur(8)});
    layer->renderInContext(context);
    auto filters = canvas.operations(RecordingCanvas::Operation::Kind::FilterBackdrop);
    // Both filters arrive as one backdrop operation, with the saturation of the first and the
    // radius of the second. The assertion also guards the indexing that follows.
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_DOUBLE_EQ(filters[0].saturation, 0.5);
    EXPECT_DOUBLE_EQ(filters[0].blurRadius, 8.0);
    auto groups = canvas.operations(RecordingCanvas::Operation::Kind::BeginLayer);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_TRUE(groups[0].paint.shadow);
    // The shadow's opacity is carried as the alpha of its colour, here the default black.
    EXPECT_EQ(groups[0].paint.shadow->shadowColor(), Color::black().withAlphaComponent(0.5));

    // On pixels: the blur spreads a sharp edge under the layer.
    CairoCanvas pixels({100, 100});
    GraphicsContext pixelContext(pixels);
    pixelContext.setFillColor(Color::whiteColor());
    // White fills the left half at full height, leaving a vertical edge at x = 50.
    pixelContext.fillRect({0, 0, 50, 100}, CompositingOperation::Copy);
    auto blur = Layer::layer();
    blur->setFrame({0, 0, 100, 100});
    blur->setBackgroundFilters({LayerFilter::gaussianBlur(10)});
    blur->renderInContext(pixelContext);
    // Two units right of the edge the canvas was empty, so without a blur alpha would be 0, and a
    // value in between shows that white has spread across.
    double edge = pixels.colorAtPoint({52, 50}).alphaComponent();
    EXPECT_GT(edge, 0.1);
    EXPECT_LT(edge, 0.9);
}

} // namespace
} // namespace ui
