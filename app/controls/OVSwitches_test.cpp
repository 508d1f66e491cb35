/*
 * Checks two switch-like controls without a real screen: a check box that picks its image from its
 * state and whether it is enabled, and a custom switch whose thumb slides as a test clock
 * advances. The fixture puts one large view into a window, and the interactive tests add their
 * control on top of it, so a click goes through normal hit testing and is counted there if the
 * control lets it pass. Clicks that a control accepts show up in its state and in the count of a
 * small action target. Tests of images and drawing use a bare control with no window.
 */
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomSwitch.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

struct Sink : ui::ActionTarget {
    void changed(ui::Control*) { ++count; }
    int count = 0;
};

struct Behind : ui::View {
    using ui::View::View;
    // Counts the press and does not pass it on, so the count stays at zero as long as a control on
    // top takes the click.
    void mouseDown(const ui::Event&) override { ++downs; }
    int downs = 0;
};

struct CheckBoxWatcher : OVCheckBoxDelegate {
    void mouseEnteredOnCheckBox() override { ++entered; }
    void mouseExitedFromCheckBox() override { ++exited; }
    int entered = 0;
    int exited = 0;
};

class OVSwitchesTest : public ui::test::UiTest {
protected:
    // The view behind has the same size as the window, so a click that a control turns down still
    // has a view under it to land on.
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
        behind_ = std::make_shared<Behind>(ui::Rect(0, 0, 300, 200));
        window_->contentView()->addSubview(behind_);
        window_->makeKeyAndOrderFront();
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<Behind> behind_;
};

TEST_F(OVSwitchesTest, CheckBoxImageByStateAndEnabled) {
    struct Case {
        int state;
        bool enabled;
        const char* expected;
    };
    // Being enabled and state are looked up together: a disabled box with state 1 must show
    // disabledOn, not on. The pressed image has no row because it is checked as the alternate
    // image instead.
    const std::vector<Case> cases = {
        {0, true, "off"}, {1, true, "on"}, {0, false, "disabledOff"}, {1, false, "disabledOn"}};
    OVCheckBox box({0, 0, 20, 20});
    // Keyed by the names in the case table. Each entry is a separate image object, and the
    // comparisons below are by pointer, so blank images of equal size still count as different.
    std::map<std::string, std::shared_ptr<ui::Image>> images;
    for (const char* name : {"off", "on", "pressed", "disabledOff", "disabledOn"}) {
        images[name] = ui::Image::blank({10, 10});
    }
    box.setOffStateImage(images["off"]);
    box.setOnStateImage(images["on"]);
    box.setPressedStateImage(images["pressed"]);
    box.setDisabledOffStateImage(images["disabledOff"]);
    box.setDisabledOnStateImage(images["disabledOn"]);
    // The images are set first and then taken up by refresh(). The loop below calls it no more, so
    // setEnabled() and setState() must update the image themselves.
    box.refresh();
    EXPECT_EQ(box.alternateImage(), images["pressed"]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        box.setEnabled(c.enabled);
        box.setState(c.state);
        EXPECT_EQ(box.image(), images[c.expected]);
        EXPECT_EQ(box.state(), c.state);
    }
}

TEST_F(OVSwitchesTest, CheckBoxClicksFlipItUnlessInteractionIsDisabledThenTheyFallThrough) {
    auto box = std::make_shared<OVCheckBox>(ui::Rect(10, 10, 40, 20));
    Sink sink;
    box->setTarget(&sink);
    box->setAction(ui::Action("changed:", &Sink::changed));
    auto watcher = std::make_shared<CheckBoxWatcher>();
    box->setDelegate(watcher);
    // The box becomes a subview of the counting view, which makes that view the next candidate
    // when the box does not take a click.
    behind_->addSubview(box);

    headless().click(*window_, {20, 20});
    EXPECT_EQ(box->state(), 1);
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(behind_->downs, 0);
    // Clicking also moves the pointer onto the box, which tells the delegate once.
    EXPECT_EQ(watcher->entered, 1);

    // With interaction off, the state and the action count must stay as they were while the same
    // click raises the count of the view behind from 0 to 1.
    box->setDisableInteraction(true);
    headless().click(*window_, {20, 20});
    EXPECT_EQ(box->state(), 1);
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(behind_->downs, 1) << "the click reached the view behind";

    box->setDisableInteraction(false);
    EXPECT_EQ(box->accessibilityValue(), fnd::Value(true));
    // An accessibility press has the full effect of a click: it flips the state from 1 to 0 and
    // sends the action, which takes the count from 1 to 2.
    EXPECT_TRUE(box->accessibilityPerformPress());
    EXPECT_EQ(box->state(), 0);
    EXPECT_EQ(box->accessibilityValue(), fnd::Value(false));
    EXPECT_EQ(sink.count, 2);

    headless().moveMouse(*window_, {200, 150});
    EXPECT_EQ(watcher->exited, 1);
}

TEST_F(OVSwitchesTest, CheckBoxTitleSitsBesideTheImageAndAWideTitleTakesTheFullHeight) {
    OVCheckBox box({0, 0, 200, 30});
    auto image = ui::Image::blank({16, 16});
    box.setOffStateImage(image);
    box.refresh();
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    box.setAttributedTitle(ui::AttributedString("Don't ask again", attributes));
    ui::Size title = box.attributedTitle().size();
    auto drawn = recordDrawing(box);
    bool sawImage = false;
    for (const auto& op : drawn) {
        if (op.kind == Kind::Image) {
            sawImage = true;
            // The image stands at the left edge, centred in the height: (30 - 16) / 2 = 7.
            EXPECT_EQ(op.rect, ui::Rect(0, 7, 16, 16));
        }
        if (op.kind == Kind::Text) {
            // The x of 26 is the image's width of 16 plus a gap of 10. The y is a quarter of the
            // spare height, not half: a title 14 points high starts at 4, where centring would put
            // it at 8.
            EXPECT_EQ(op.origin, ui::Point(26, (30 - title.height) / 4));
            EXPECT_EQ(op.maxHeight, title.height);
        }
    }
    EXPECT_TRUE(sawImage);

    // One point narrower than the title itself. The title then starts at the top and may use all
    // 30 points of height, while its x stays at 26.
    box.setFrameSize({title.width - 1, 30});
    auto narrow = recordDrawing(box, Kind::Text);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(narrow[0].origin, ui::Point(26, 0));
    EXPECT_EQ(narrow[0].maxHeight, 30);
}

TEST_F(OVSwitchesTest, CustomSwitchStartsOnAtItsFixedSizeAndAClickSlidesTheThumbOffOverAThirdOfASecond) {
    auto toggle = std::make_shared<OVCustomSwitch>(ui::Rect(40, 40, 100, 60));
    // Neither the position nor the size given to the constructor is kept.
    EXPECT_EQ(toggle->frame(), ui::Rect(0, 0, 38, 20));
    EXPECT_TRUE(toggle->isOn());
    // The thumb is 0.6 * 38 = 22.8 wide. Switched on, it ends 1.5 short of the right edge, at x =
    // 38 - 22.8 - 1.5 = 13.7; switched off, it starts at x = 1.5. Its height of 18 leaves 1 point
    // above and below, and the corner radius of 9 makes its ends half circles.
    const double thumbWidth = 0.6 * 38;
    const ui::Rect thumb = toggle->thumbLayer().frame();
    EXPECT_NEAR(thumb.origin.x, 38 - thumbWidth - 1.5, 1e-9);
    EXPECT_NEAR(thumb.size.width, thumbWidth, 1e-9);
    EXPECT_EQ(thumb.origin.y, 1);
    EXPECT_EQ(thumb.size.height, 18);
    EXPECT_EQ(toggle->trackLayer().backgroundColor(), ui::Color::rgb(0.08203125, 0.46484375, 0.75390625));
    EXPECT_EQ(toggle->thumbLayer().cornerRadius(), 9);
    EXPECT_TRUE(toggle->thumbLayer().path().isEmpty());

    Sink sink;
    toggle->setTarget(&sink);
    toggle->setAction(ui::Action("changed:", &Sink::changed));
    behind_->addSubview(toggle);
    clock_->advance(1);

    // Reads the animated value, not the final one the layer already holds. The position is the
    // layer's centre, so half the width is taken off to get the left edge.
    auto thumbX = [&] {
        return std::get<ui::Point>(toggle->thumbLayer().presentationValueForKeyPath("position")).x - thumbWidth / 2;
    };
    headless().pressMouse(*window_, {10, 10});
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(sink.count, 1) << "the press itself sends the action";
    // The thumb shrinks to 95 percent while the button is held and returns to full size on
    // release.
    EXPECT_EQ(toggle->thumbLayer().transform(), ui::AffineTransform::scaling(0.95, 0.95));
    // After 0.15 seconds the thumb must be strictly between its two resting places. Another 0.2
    // makes 0.35, just past a third of a second, so the slide has ended.
    clock_->advance(0.15);
    EXPECT_GT(thumbX(), 1.5);
    EXPECT_LT(thumbX(), 38 - thumbWidth - 1.5);
    clock_->advance(0.2);
    EXPECT_NEAR(thumbX(), 1.5, 1e-9);
    EXPECT_EQ(std::get<ui::Color>(toggle->trackLayer().presentationValueForKeyPath("backgroundColor")),
              ui::Color::black().withAlphaComponent(0.1));
    // The release ends the press effect but must not send the action a second time.
    headless().releaseMouse(*window_, {10, 10});
    EXPECT_EQ(toggle->thumbLayer().transform(), ui::AffineTransform::identity());
    EXPECT_EQ(sink.count, 1);

    EXPECT_EQ(toggle->offIndicator().opacity(), 1.0);
    EXPECT_EQ(toggle->onIndicator().opacity(), 0.0);
    EXPECT_EQ(toggle->onIndicator().superlayer(), nullptr) << "indicators stay out of the tree";
    EXPECT_EQ(toggle->offIndicator().superlayer(), nullptr);
}

} // namespace
