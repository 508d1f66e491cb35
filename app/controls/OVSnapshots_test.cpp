/*
 * Draws groups of controls into a window and compares each window with a stored picture. A test
 * makes and configures its controls, then hands them to sheet(), which lays them out in columns
 * from left to right and displays the window; matchesSnapshot() compares the result with the file
 * that reference() names. The order of the views in the call is therefore part of the picture.
 * What a control should show has to be set before sheet(), because the display happens there. The
 * slider test also changes a static settings environment and has to reset it at its end.
 */
#include "app/controls/OVBackgroundView.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVColorView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomOrvoScroller.h"
#include "app/controls/OVCustomPopOverView.h"
#include "app/controls/OVCustomScroller.h"
#include "app/controls/OVCustomStrokeView.h"
#include "app/controls/OVCustomTableCellView.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVDeterminateCircularProgress.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVInDeterminateProgressVC.h"
#include "app/controls/OVOrvoGradientSlider.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVProgressIndicator.h"
#include "app/controls/OVRoundCorneredLinearGradientView.h"
#include "app/controls/OVSmoothColorBorderView.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/controls/OVVolumeLevelIndicator.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each family drawn side by side in a borderless window, without text, so the references hold wherever fonts
// differ; the tolerance covers antialiasing differences between cairo versions.
class OVSnapshotsTest : public ui::test::UiTest {
protected:
    // The directory comes from the macro ORVO_CONTROLS_SNAPSHOTS, which must be defined when this
    // file is compiled. The name "knobs" becomes that directory followed by /knobs.png.
    static std::string reference(const std::string& name) {
        return std::string(ORVO_CONTROLS_SNAPSHOTS) + "/" + name + ".png";
    }
    static constexpr ui::test::SnapshotTolerance kTolerance{8, 40};

    // Gives each view a column 180 wide in a window 120 high: six views make a window 1080 wide,
    // with the views at x 10, 190, 370 and so on. A view up to 160 by 100 keeps a margin of 10 on
    // every side; a wider one would run towards its neighbour.
    std::shared_ptr<ui::Window> sheet(const std::vector<std::shared_ptr<ui::View>>& views) {
        auto window =
            std::make_shared<ui::Window>(ui::Rect(0, 0, 180.0 * double(views.size()), 120), ui::Window::kBorderless);
        window->setBackgroundColor(OVThemeColor::equalizerBackground());
        for (size_t i = 0; i < views.size(); ++i) {
            // Only the origin is replaced, so a view keeps the size it was made with, and its
            // place in the vector decides its column.
            views[i]->setFrameOrigin({10 + 180.0 * double(i), 10});
            window->contentView()->addSubview(views[i]);
        }
        // The window is shown and displayed before it is returned, so callers can compare it
        // without a drawing step of their own.
        window->orderFront();
        window->display();
        return window;
    }
    // The default size fills a column of sheet() less its margins. V needs a constructor that
    // takes just a rectangle.
    template <typename V> static std::shared_ptr<V> sized(double w = 160, double h = 100) {
        return std::make_shared<V>(ui::Rect(0, 0, w, h));
    }
};

TEST_F(OVSnapshotsTest, Backgrounds) {
    // The same class appears twice, once with rounded corners and a border and once with only a
    // colour, so one picture covers both ways of drawing it.
    auto cornered = sized<OVCustomBackgroundView>();
    cornered->setBackgroundColor(OVThemeColor::darkBackground());
    cornered->setUseCorneredLayer(true);
    cornered->setCornerRadius(12);
    cornered->setShouldDrawBorder(true);
    cornered->setBorderWidth(4);
    cornered->setBorderColor(OVThemeColor::primaryButton());
    auto plain = sized<OVCustomBackgroundView>();
    plain->setBackgroundColor(OVThemeColor::accentRed());
    auto arrow = sized<OVBackgroundView>();
    arrow->setArrowX(40);
    arrow->setBackgroundColor(OVThemeColor::popOverExpandedBackground());
    auto window = sheet({cornered, plain, sized<OVCustomView>(), sized<OVColorView>(160, 30), arrow,
                         sized<OVRoundCorneredLinearGradientView>()});
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("backgrounds"), kTolerance));
}

TEST_F(OVSnapshotsTest, BordersAndLines) {
    // The smooth view strokes its border only when this flag is set; without it the picture would
    // show the filled plate alone.
    auto smooth = sized<OVSmoothColorBorderView>();
    smooth->setCanDrawStroke(true);
    // The line views get a frame of 10 points across their thin direction, so the picture also
    // shows where in that frame the line lies.
    auto window = sheet({sized<OVColorBorderView>(), smooth, sized<OVCustomStrokeView>(),
                         sized<OVHorizontalOnePixelLine>(160, 10), sized<OVVerticalOnePixelLine>(10, 100)});
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("borders-and-lines"), kTolerance));
}

TEST_F(OVSnapshotsTest, PopOverOutlines) {
    // These settings are plain fields, written before the view reaches the window. The cast gives
    // the lambda the base type that sheet() takes.
    auto panel = [](OVArrowType type, double arrowX) {
        auto v = sized<OVCustomPopOverView>();
        v->arrowType = type;
        v->arrowX = arrowX;
        v->backgroundColor = OVThemeColor::darkBackground();
        return std::static_pointer_cast<ui::View>(v);
    };
    // The down arrow is drawn for two values of arrowX, 10 and 56, so the picture shows how the
    // outline changes with it. The up and left arrows are drawn once each, for 80.
    auto window = sheet({panel(OVArrowType::downArrow, 10), panel(OVArrowType::downArrow, 56),
                         panel(OVArrowType::upArrow, 80), panel(OVArrowType::leftArrow, 80)});
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("popover-outlines"), kTolerance));
}

TEST_F(OVSnapshotsTest, Scrollers) {
    // The two scroller classes share the knob proportion 0.3 but differ in width, 4 and 11, and in
    // value: one is drawn part of the way along at 0.4, the other at 1.
    auto thin = sized<OVCustomOrvoScroller>(4, 100);
    thin->setKnobProportion(0.3);
    thin->setDoubleValue(0.4);
    auto wide = sized<OVCustomScroller>(11, 100);
    wide->setKnobProportion(0.3);
    wide->setDoubleValue(1);
    auto window = sheet({thin, wide});
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("scrollers"), kTolerance));
}

TEST_F(OVSnapshotsTest, SlidersMetersAndProgress) {
    // The version is fixed at 15.0.0 before any slider is made, so the picture does not depend on
    // the system the test runs on.
    OVSettingsEnvironment::setOperatingSystemVersion([] {
        return OVSettingsEnvironment::OperatingSystemVersion{15, 0, 0};
    });
    auto slider = std::make_shared<OVOrvoSlider>(ui::Rect(0, 0, 160, 24));
    slider->setDoubleValue(0.6);
    auto capsule = std::make_shared<OVOrvoSlider>(ui::Rect(0, 0, 160, 24));
    capsule->setDoubleValue(0.3);
    capsule->setDeactiveState(true);
    capsule->orvoCell()->setUseEllipticalKnob(true);
    auto centred = std::make_shared<OVOrvoGradientSlider>(ui::Rect(0, 0, 160, 24));
    // The range is set before the value, so -0.6 lies inside it when it arrives. It falls at (-0.6
    // + 1) / 2 = 0.2 of the range, on the negative side of the middle.
    centred->setMinValue(-1);
    centred->setMaxValue(1);
    centred->setDoubleValue(-0.6);
    auto meter = std::make_shared<OVVolumeLevelIndicator>(ui::Rect(0, 0, 160, 12));
    meter->setGradient(ui::Gradient::fromTo(OVThemeColor::primaryButton(), OVThemeColor::accentRed()));
    meter->setDoubleValue(0.7);
    auto spinner = std::make_shared<OVProgressIndicator>(ui::Rect(0, 0, 40, 40));
    spinner->setStrokeColor(ui::Color::whiteColor().withAlphaComponent(0.99));
    auto ring = std::make_shared<OVDeterminateCircularProgress>(ui::Rect(0, 0, 60, 60));
    // Animation is switched off before the progress is set, so the picture does not depend on how
    // far an animation towards 0.65 has run.
    ring->setAnimated(false);
    ring->setProgress(0.65);
    auto window = sheet({slider, capsule, centred, meter, spinner, ring});
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("sliders-meters-progress"), kTolerance));
    // The environment outlives the test, so it is reset for the tests that follow. The comparison
    // above is an EXPECT, which lets a mismatch still reach this line; an ASSERT there would
    // return early and skip it.
    OVSettingsEnvironment::reset();
}

TEST_F(OVSnapshotsTest, Knobs) {
    std::vector<std::shared_ptr<ui::View>> views;
    // One knob for each listed type, in this order from left to right. The gradient type gets a
    // negative value, the others positive ones.
    const std::pair<OVSliderType, float> knobs[] = {{OVSliderType::eSemiCircularSlider, 2},
                                                    {OVSliderType::eSemiCircularGradientSlider, -3},
                                                    {OVSliderType::eCircularSlider, 1},
                                                    {OVSliderType::eDisabledSlider, 3}};
    for (auto [type, value] : knobs) {
        auto v = std::make_shared<OVGenericCircularSlider>(ui::Rect(0, 0, 100, 100),
                                                           OVGenericCircularSlider::InterfaceFile{});
        v->fillColor = OVThemeColor::primaryButton();
        v->unFillColor = ui::Color::white(0.3);
        v->knobColor = ui::Color::whiteColor();
        v->setSliderType(type);
        v->setCurrentValue(value);
        views.push_back(v);
    }
    auto window = sheet(views);
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("knobs"), kTolerance));
}

TEST_F(OVSnapshotsTest, ListCellStatesAndCheckBoxes) {
    std::vector<std::shared_ptr<ui::View>> views;
    // The four cells fill the first four columns in the order of this list, and the two check
    // boxes follow, so reordering the states changes the picture.
    for (auto state : {OVRowViewState::ovRowViewStateNormal, OVRowViewState::ovRowViewStateHighlight,
                       OVRowViewState::ovRowViewStateActive, OVRowViewState::ovRowViewStateDeActive}) {
        auto cell = std::make_shared<OVCustomTableCellView>(ui::Rect(0, 0, 160, 32));
        cell->cornerRadius = 6;
        cell->setState(state);
        views.push_back(cell);
    }
    for (int on : {0, 1}) {
        auto box = std::make_shared<OVCheckBox>(ui::Rect(0, 0, 16, 16));
        box->setState(on);
        views.push_back(box);
    }
    auto window = sheet(views);
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("list-cells-and-check-boxes"), kTolerance));
}

TEST_F(OVSnapshotsTest, ProgressPanels) {
    auto panel = std::make_shared<OVProgressController>();
    panel->loadCustomNib();
    panel->view()->setFrame({0, 0, 160, 100});
    // The colour is assigned before loadCustomNib(), so it is already there when the panel is
    // loaded. The first panel goes through the same steps without a colour and shows the default.
    auto tinted = std::make_shared<OVProgressController>();
    tinted->backgroundColor = ui::Color::rgb(0.2, 0.1, 0.1, 0.9);
    tinted->loadCustomNib();
    tinted->view()->setFrame({0, 0, 160, 100});
    // This controller's view is used without a load call and keeps its own size. The three
    // controllers are locals, so they stay alive until the comparison is done.
    auto spinner = std::make_shared<OVInDeterminateProgressVC>();
    auto window = sheet({panel->view(), tinted->view(), spinner->view()});
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("progress-panels"), kTolerance));
}

} // namespace
