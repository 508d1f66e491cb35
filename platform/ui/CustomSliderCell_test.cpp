/*
 * Checks that subclasses can take over parts of a slider. A cell with its own point-to-value
 * geometry must decide the value during mouse tracking, and a slider that computes its
 * accessibility value must be asked for it even through a base reference.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Slider.h"
#include "platform/ui/SliderCell.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A cell whose knob sits where its own geometry says: the value is the pointer's x over the whole width.
class WholeWidthCell : public ui::SliderCell {
public:
    // Maps x linearly onto the value range: x 50 in a width of 200 is a quarter of the way, 0.25
    // in a range from 0 to 1.
    double valueForPoint(ui::Point point, const ui::Rect& bounds, bool) const override {
        return minValue() + (maxValue() - minValue()) * point.x / bounds.width();
    }
};

// A slider that answers its own accessibility value.
class PercentSlider : public ui::Slider {
public:
    using ui::Slider::Slider;
    // The cast truncates to a whole percentage, so 0.42 reads "42 %".
    fnd::Value accessibilityValue() const override {
        return std::to_string(static_cast<int>(doubleValue() * 100)) + " %";
    }
};

class CustomSliderCellTest : public ui::test::UiTest {};

TEST_F(CustomSliderCellTest, TrackingAsksTheCellsOwnGeometry) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 100), ui::Window::kTitled);
    auto slider = std::make_shared<ui::Slider>(ui::Rect(0, 0, 200, 30), std::make_shared<WholeWidthCell>());
    window->contentView()->addSubview(slider);
    window->makeKeyAndOrderFront();
    headless().click(*window, {50, 15});
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.25);
    headless().click(*window, {150, 15});
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.75);
}

TEST_F(CustomSliderCellTest, AccessibilityValueIsComputedAndItsChangeIsPosted) {
    PercentSlider slider(ui::Rect(0, 0, 200, 30));
    slider.setDoubleValue(0.42);
    // Reading through the base type shows that the override is found by virtual dispatch.
    const ui::View& asView = slider;
    EXPECT_EQ(asView.accessibilityValue(), fnd::Value("42 %"));

    ui::View plain;
    plain.setAccessibilityValue(7);
    EXPECT_EQ(plain.accessibilityValue(), fnd::Value(7));

    std::vector<const void*> objects;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::View::kAccessibilityValueChangedNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) { objects.push_back(n.object); });
    slider.postAccessibilityValueChanged();
    // Exactly one notification must arrive, with the slider itself as its object.
    EXPECT_EQ(objects, std::vector<const void*>{&slider});
}

} // namespace
