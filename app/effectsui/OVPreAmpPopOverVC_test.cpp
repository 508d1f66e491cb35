/*
 * Checks the pre-amp pop-over's controller against an audio system whose profile has or lacks a
 * pre-amplifier, on a headless window server. The fixture builds the system, puts a shared
 * application in place and registers the controller's class before a test makes a controller by
 * that name. Each value-changed callback records how many actions had run and what the label read
 * at that moment, so one recorded string proves the order of action, label and callback. The
 * snapshot tests go through the title bar's button instead and compare the opened window with a
 * stored picture.
 */
#include "app/effectsui/OVPreAmpPopOverVC.h"

#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVOrvoGradientSlider.h"
#include "app/effectspanels/OVPreampGainVM.h"
#include "app/effectspanels/testsupport/EffectsPanelsTest.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVTitleBarViewController.h"

#include "platform/foundation/ManualClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The build may name the folder through the macro; without it the folder is found beside this
// source file.
std::filesystem::path snapshotFolder() {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return ORVO_EFFECTSUI_SNAPSHOTS;
#else
    std::filesystem::path source(__FILE__);
    // The compiler may record a relative path here, which would depend on the working directory.
    // It is resolved from two levels above the running binary instead: for /b/out/test the base is
    // /b.
    if (source.is_relative()) {
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    }
    return source.parent_path() / "testdata" / "snapshots";
#endif
}

// A real audio system (with or without a pre-amplifier in its profile) on a headless window server.
class OVPreAmpPopOverVCTest : public effectspanels::test::EffectsPanelsTest {
protected:
    // SetUp asks this after construction is complete, so a derived fixture's answer is the one
    // used.
    virtual bool hasPreamp() const { return true; }
    void SetUp() override {
        build(hasPreamp());
        // A fatal assertion inside build() only leaves build(); this check ends the set-up as
        // well.
        ASSERT_FALSE(HasFatalFailure());
        installEffectsEnvironment();
        auto server = std::make_unique<ui::HeadlessWindowServer>();
        app_ = std::make_shared<ui::Application>(std::move(server));
        ui::Application::setShared(app_);
        OVPreAmpPopOverVC::registerClass();
    }
    void TearDown() override {
        // The windows go while the shared application is still in place, and the base fixture
        // takes down its system last.
        windows_.clear();
        ui::ClassRegistry::registerClass(OVPreAmpPopOverVC::kNibName, nullptr);
        ui::Application::setShared(nullptr);
        app_.reset();
        EffectsPanelsTest::TearDown();
    }

    // The pop-over as the title bar makes it: by name, on a shared model, with a value-changed callback.
    std::shared_ptr<OVPreAmpPopOverVC> popOver() {
        model_ = std::make_shared<OVPreampGainVM>(services());
        auto controller = ui::ClassRegistry::make<OVPreAmpPopOverVC>(OVPreAmpPopOverVC::kNibName);
        EXPECT_TRUE(controller);
        // The model has to be set before the view loads, because a controller that loads without
        // one makes its own.
        controller->setPreampGainVM(model_);
        // The controller keeps this callback, so capturing it strongly would make a cycle that
        // never frees it. The label is read when the callback runs, not when it is set.
        controller->setValueChanged([this, weak = std::weak_ptr<OVPreAmpPopOverVC>(controller)] {
            auto self = weak.lock();
            events.push_back("changed after " + std::to_string(actions.size()) + " actions, label " +
                             self->preAmpValueLabel->stringValue());
        });
        controller->loadViewIfNeeded();
        return controller;
    }
    // Stands in for a drag: the value is set first and the action sent by hand, and the pair must
    // count as one action.
    void move(OVPreAmpPopOverVC& controller, double value) {
        controller.preAmpSlider->setDoubleValue(value);
        controller.preAmpSlider->sendAction();
    }
    // The title bar on screen, its pre-amp pop-over opened.
    ui::Window& openFromTheTitleBar() {
        auto bar = std::make_shared<OVTitleBarViewController>();
        auto window = std::make_shared<ui::Window>(ui::Rect{100, 600, 1100, 50}, ui::Window::kBorderless);
        window->setContentViewController(bar);
        window->orderFront();
        bar->didTapPreAmpButton(bar->preAmpButton.get());
        // The returned window belongs to the bar's pop-over controller, so the bar and its window
        // are kept beyond this function.
        windows_.push_back(window);
        bars_.push_back(bar);
        EXPECT_TRUE(bar->preAmpPopOverWC());
        ui::Window& popOverWindow = *bar->preAmpPopOverWC()->window();
        popOverWindow.contentView()->layoutSubtreeIfNeeded();
        return popOverWindow;
    }
    static std::string reference(const std::string& name) { return (snapshotFolder() / (name + ".png")).string(); }

    fnd::ScopedManualClock clock_;
    std::shared_ptr<ui::Application> app_;
    std::shared_ptr<OVPreampGainVM> model_;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<ui::Window>> windows_;
    std::vector<std::shared_ptr<OVTitleBarViewController>> bars_;
};

class OVPreAmpPopOverVCWithoutPreampTest : public OVPreAmpPopOverVCTest {
protected:
    bool hasPreamp() const override { return false; }
};

TEST_F(OVPreAmpPopOverVCTest, TheSliderSpansTenDecibelsEachWayAtTheCurrentGain) {
    auto controller = popOver();
    ASSERT_TRUE(controller->preAmpSlider);
    const OVOrvoGradientSlider& slider = *controller->preAmpSlider;
    EXPECT_EQ(slider.minValue(), -10);
    EXPECT_EQ(slider.maxValue(), 10);
    EXPECT_EQ(slider.doubleValue(), -3);
    EXPECT_TRUE(slider.isEnabled());
    EXPECT_FALSE(slider.orvoCell()->deactiveState());
    EXPECT_TRUE(slider.useAlternateGradient());
    EXPECT_TRUE(slider.orvoCell()->useEllipticalKnob());
    EXPECT_FALSE(slider.orvoCell()->shouldAddStroke());
    EXPECT_EQ(slider.orvoCell()->sliderTrackFillColor(), ui::Color::rgb(0.20703125, 0.21875, 0.22265625));
    EXPECT_TRUE(slider.isDescendantOf(controller->preAmpSliderContainer.get()));
    EXPECT_EQ(controller->preAmpValueLabel->stringValue(), "-3 dB");
    // Loading the view puts the slider at the current gain, and that must not count as a change by
    // the user.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(actions.empty());
}

// Every slider action is one pre-amp action, then the label, then the presenter's callback.
TEST_F(OVPreAmpPopOverVCTest, EachMoveIsOneActionThenTheLabelThenTheCallback) {
    auto controller = popOver();
    struct Case {
        double value;
        std::string label;
    };
    // Both ends of the span, a value rounded to one digit (-2.46 reads -2.5) and one that rounds
    // to zero and loses its fraction (0.04 reads 0).
    const std::vector<Case> cases = {{-10, "-10 dB"}, {-2.46, "-2.5 dB"}, {10, "10 dB"}, {0.04, "0 dB"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        move(*controller, cases[i].value);
        EXPECT_EQ(actions.size(), i + 1);
        // Fatal, since back() on an empty vector is undefined.
        ASSERT_EQ(events.size(), i + 1);
        EXPECT_EQ(events.back(), "changed after " + std::to_string(i + 1) + " actions, label " + cases[i].label);
        EXPECT_EQ(controller->preAmpValueLabel->stringValue(), cases[i].label);
    }
    EXPECT_EQ(actions.front(), "preamp -10.000000");
    // The executor shows that the gain went through the shared model and not through one the
    // controller made.
    for (const void* executor : executors) {
        EXPECT_EQ(executor, model_.get());
    }
}

TEST_F(OVPreAmpPopOverVCTest, AControllerLoadedWithoutAModelMakesItsOwn) {
    auto controller = std::make_shared<OVPreAmpPopOverVC>();
    controller->loadViewIfNeeded();
    ASSERT_TRUE(controller->preampGainVM());
    EXPECT_EQ(controller->preAmpValueLabel->stringValue(), "-3 dB");
    EXPECT_EQ(controller->view()->frame().size, OVPreAmpPopOverVC::kContentSize);
}

TEST_F(OVPreAmpPopOverVCWithoutPreampTest, WithoutAPreampItReadsZeroAndTheSliderIsDisabled) {
    auto controller = popOver();
    ASSERT_TRUE(controller->preAmpSlider);
    EXPECT_EQ(controller->preAmpValueLabel->stringValue(), "0 dB");
    EXPECT_FALSE(controller->preAmpSlider->isEnabled());
    EXPECT_TRUE(controller->preAmpSlider->orvoCell()->deactiveState());
    // Its 0 in the middle of the usual span, not at an end of an empty one.
    EXPECT_EQ(controller->preAmpSlider->minValue(), -10);
    EXPECT_EQ(controller->preAmpSlider->maxValue(), 10);
    EXPECT_EQ(controller->preAmpSlider->doubleValue(), 0);
}

// The pop-over the title bar's pre-amp button opens, drawn with its slider (no placeholder).
TEST_F(OVPreAmpPopOverVCTest, TheTitleBarsPopOverAtMinusTwoAndAHalfDecibels) {
    // Set before the bar opens the pop-over, so the gain is there when the view loads; -2.5 is
    // exact in a float.
    system->preampGainConfig()->setGainLevel(-2.5f);
    ui::Window& window = openFromTheTitleBar();
    EXPECT_TRUE(ui::test::matchesSnapshot(window, reference("preamp-popover-minus-2.5"), {24, 300}));
}

TEST_F(OVPreAmpPopOverVCWithoutPreampTest, TheTitleBarsPopOverWithoutAPreamp) {
    ui::Window& window = openFromTheTitleBar();
    EXPECT_TRUE(ui::test::matchesSnapshot(window, reference("preamp-popover-without-preamp"), {24, 300}));
}

} // namespace
