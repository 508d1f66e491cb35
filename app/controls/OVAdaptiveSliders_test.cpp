/*
 * Checks that the adaptive slider views keep an inner slider, its cell and a separate slider model
 * in step. Settings are made on the outer view and then read back from the inner objects, so each
 * expectation follows one value along that path. Tests with mouse input put the view in a window
 * first, because the headless events are sent to a window. The Reader target samples the model
 * while an action is being delivered, which fixes the order of the two: model first, action
 * second. One further test covers the appearance that a glass view passes to its subviews.
 */
#include "app/controls/OVAdaptiveGradientCenteredSlider.h"
#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/controls/OVAdaptiveSlider.h"
#include "app/controls/OVCustomLiquidGlassView.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Records what the model holds at the moment an action arrives and ignores the sending control, so
// a model written after the action would show up here as a stale entry. The model is held by
// reference and has to stay alive while actions can still arrive.
class Reader : public ui::Responder {
public:
    explicit Reader(const OVLiquidGlassSliderModel& model) : model_(model) {}
    void changed(ui::Control*) { seen.push_back(model_.value()); }
    std::vector<double> seen;

private:
    const OVLiquidGlassSliderModel& model_;
};

class OVAdaptiveSlidersTest : public ui::test::UiTest {};

TEST_F(OVAdaptiveSlidersTest, DefaultsAndInnerCells) {
    OVAdaptiveSlider adaptive({0, 0, 200, 24});
    EXPECT_EQ(adaptive.slider()->minValue(), 0);
    EXPECT_EQ(adaptive.slider()->maxValue(), 1);
    EXPECT_EQ(adaptive.sliderModel().value(), 0);
    EXPECT_EQ(adaptive.slider()->frame(), adaptive.bounds());
    auto* cell = dynamic_cast<OVCustomSliderCell*>(adaptive.slider()->cell().get());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->useEllipticalKnob);
    adaptive.setFillColor(ui::Color::red());
    adaptive.setMaxValue(10);
    // The fill colour set on the outer view reaches the cell under another name, leftPathColor.
    EXPECT_EQ(cell->leftPathColor, ui::Color::red());
    EXPECT_EQ(adaptive.slider()->maxValue(), 10);

    OVAdaptiveGradientCenteredSlider centred({0, 0, 200, 24});
    EXPECT_EQ(centred.slider()->minValue(), -1);
    EXPECT_EQ(centred.slider()->maxValue(), 1);
    OVOrvoGradientSliderCell* inner = centred.slider()->gradientCell();
    EXPECT_TRUE(inner->useEllipticalKnob());
    EXPECT_EQ(inner->trackHeight(), 6);
    EXPECT_FALSE(inner->shouldAddStroke());
    // Until a track colour is set the two sides differ: the cell has none, while the model already
    // reports a translucent grey. setTrackFillColor then writes the same colour to both.
    EXPECT_FALSE(inner->sliderTrackFillColor());
    EXPECT_EQ(centred.sliderModel().trackColor(), ui::Color::rgb(0.5, 0.5, 0.5, 0.3));
    centred.setTrackFillColor(ui::Color::blue());
    EXPECT_EQ(inner->sliderTrackFillColor(), ui::Color::blue());
    EXPECT_EQ(centred.sliderModel().trackColor(), ui::Color::blue());
    centred.setNotchWidth(4);
    EXPECT_EQ(centred.slider()->minValue(), -1) << "re-applies the same range";
}

TEST_F(OVAdaptiveSlidersTest, EnablingMirrorsIntoSliderAndModel) {
    OVAdaptiveSlider adaptive({0, 0, 200, 24});
    OVAdaptiveGradientCenteredSlider centred({0, 0, 200, 24});
    int told = 0;
    auto subscription = centred.sliderModel().subscribe([&] { ++told; });
    for (bool enabled : {false, true}) {
        adaptive.setEnabled(enabled);
        centred.setEnabled(enabled);
        EXPECT_EQ(adaptive.slider()->isEnabled(), enabled);
        EXPECT_EQ(adaptive.sliderModel().isEnabled(), enabled);
        EXPECT_EQ(adaptive.sliderModel().deactiveState(), !enabled);
        EXPECT_EQ(centred.slider()->isEnabled(), enabled);
        EXPECT_EQ(centred.sliderModel().deactiveState(), !enabled);
    }
    // The loop calls setEnabled twice on the centred slider, and the two calls give four
    // notifications in total. No clock is advanced before the count, so a delivery put off to a
    // later turn would miss it.
    EXPECT_EQ(told, 4) << "subscribers are told of each change, at once";
    subscription.reset();
    // This is a real change of state, from enabled to disabled, so an unchanged count shows that
    // the dropped subscription has ended.
    centred.setEnabled(false);
    EXPECT_EQ(told, 4);
}

TEST_F(OVAdaptiveSlidersTest, TheModelHoldsTheNewValueBeforeTheActionGoesOut) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 100), ui::Window::kTitled);
    auto adaptive = std::make_shared<OVAdaptiveSlider>(ui::Rect(0, 0, 200, 24));
    auto centred = std::make_shared<OVAdaptiveGradientCenteredSlider>(ui::Rect(0, 50, 200, 24));
    Reader readsAdaptive(adaptive->sliderModel());
    Reader readsCentred(centred->sliderModel());
    adaptive->setTarget(&readsAdaptive);
    adaptive->setAction(ui::Action("changed:", &Reader::changed));
    centred->setTarget(&readsCentred);
    centred->setAction(ui::Action("changed:", &Reader::changed));
    window->contentView()->addSubview(adaptive);
    window->contentView()->addSubview(centred);
    window->makeKeyAndOrderFront();

    // 150 of 200 points is about three quarters along a range of 0 to 1. Only the side of the
    // middle is asserted, so the test does not depend on the exact mapping from point to value.
    headless().click(*window, {150, 12});
    ASSERT_FALSE(readsAdaptive.seen.empty());
    EXPECT_EQ(readsAdaptive.seen.back(), adaptive->slider()->doubleValue());
    EXPECT_GT(readsAdaptive.seen.back(), 0.5);
    // y = 62 is the middle of the second slider, which spans 50 to 74. x = 40 is a fifth of the
    // width, roughly -1 + 2 * 0.2 = -0.6, hence a negative value.
    headless().click(*window, {40, 62});
    ASSERT_FALSE(readsCentred.seen.empty());
    EXPECT_EQ(readsCentred.seen.back(), centred->slider()->doubleValue());
    EXPECT_LT(readsCentred.seen.back(), 0);
}

TEST_F(OVAdaptiveSlidersTest, GlassIsDarkInsideALightWindow) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 100, 100), ui::Window::kTitled);
    // The window is made light explicitly, so a dark result can only come from the glass view. The
    // inner view sets no appearance of its own and shows that it is inherited.
    window->setAppearance(ui::Appearance::kAqua);
    auto glass = std::make_shared<OVCustomLiquidGlassView>(ui::Rect(0, 0, 100, 100));
    auto inside = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    glass->addSubview(inside);
    window->contentView()->addSubview(glass);
    EXPECT_EQ(window->contentView()->effectiveAppearance(), ui::Appearance::kAqua);
    EXPECT_EQ(glass->effectiveAppearance(), ui::Appearance::kDarkAqua);
    EXPECT_EQ(inside->effectiveAppearance(), ui::Appearance::kDarkAqua);
}

TEST_F(OVAdaptiveSlidersTest, BoostSliderKeepsItsValueInTheModelAndMirrorsEnabling) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 100), ui::Window::kTitled);
    auto boost = std::make_shared<OVAdaptiveGradientSlider>(ui::Rect(0, 0, 200, 24));
    EXPECT_EQ(boost->slider()->orvoCell()->trackHeight(), 6);
    EXPECT_TRUE(boost->slider()->orvoCell()->useEllipticalKnob());
    boost->setMaxValue(2);
    EXPECT_EQ(boost->slider()->maxValue(), 2);
    EXPECT_EQ(boost->sliderModel().value(), 0) << "a new range does not write the model";
    Reader reader(boost->sliderModel());
    boost->setTarget(&reader);
    boost->setAction(ui::Action("changed:", &Reader::changed));
    window->contentView()->addSubview(boost);
    window->makeKeyAndOrderFront();
    // Press, move and release are sent separately so that the drag yields more than one action.
    // The last recorded value must then match where the slider came to rest.
    headless().pressMouse(*window, {60, 12});
    headless().moveMouse(*window, {150, 12});
    headless().releaseMouse(*window, {150, 12});
    ASSERT_GE(reader.seen.size(), 2u) << "one action per movement";
    EXPECT_EQ(reader.seen.back(), boost->slider()->doubleValue());

    boost->setEnabled(false);
    EXPECT_FALSE(boost->slider()->isEnabled());
    EXPECT_TRUE(boost->sliderModel().deactiveState());
    boost->setEnabled(true);
    EXPECT_FALSE(boost->sliderModel().deactiveState());
}

} // namespace
