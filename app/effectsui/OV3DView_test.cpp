/*
 * Runs the speaker view in a headless 360 by 360 window and checks its buttons, drawing, clicks,
 * hover pictures and refreshes. One fake object serves as data source and delegate: tests change
 * its public fields to steer the view and read its counters and lists to see what came back.
 * Changed answers do not reach the buttons by themselves. A test either clears the view's drawn
 * flag, marks display and lets a display pass rebuild everything, or refreshes a single button.
 * Expected places and picture names come from one table indexed by tag, which the fake also
 * answers from.
 */
#include "app/effectsui/OV3DView.h"

#include "app/controls/OVMultiStateButton.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/settings/OVDefaults.h"

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

// Without the snapshot directory macro the picture is looked up by its bare file name, relative to
// the working directory.
std::string reference(const std::string& name) {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return std::string(ORVO_EFFECTSUI_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// The panel's answers for the eight built tags, as the surround panel gives them.
struct Speaker {
    float radius;
    // Radians. Just tags 0 and 2 differ between the two columns: with a centre speaker they stand
    // at 130 and 50 degrees, without one at 120 and 60, closing up towards the gap at 90.
    float angleWithCenter;
    float angleWithoutCenter;
    const char* image;
    // True for the speakers whose angle depends on the centre; their picture names also change
    // when there is none.
    bool followsCenter;
};
// The position in the table is the tag, so the order matters: the tests rely on 4 and 5 being the
// tweeters and 7 the centre.
constexpr std::array<Speaker, 8> kSpeakers = {{
    {140, 2.268928f, 2.0943952f, "speaker_fl", true},
    {140, 3.700098f, 3.700098f, "speaker_sl", false},
    {140, 0.87266463f, 1.0471976f, "speaker_fr", true},
    {140, 5.72468f, 5.72468f, "speaker_sr", false},
    {120, 3.1415927f, 3.1415927f, "tweeter_l", false},
    {120, 0.0f, 0.0f, "tweeter_r", false},
    {134, 4.712389f, 4.712389f, "woofer", false},
    {134, 1.5707964f, 1.5707964f, "center", false},
}};

// The view holds both roles weakly, so the fixture's shared pointer is what keeps this object
// alive during a test.
class FakeSpeakerSource : public OV3DViewDataSource, public OV3DViewDelegate {
public:
    // Null is enough here, because the three answers that would be read from the view model are
    // overridden below.
    OVEffectsVM* effectsVM() override { return nullptr; }
    bool threeDOn() override { return on; }
    bool centerSpeakerSupported() override { return center; }
    int64_t spatialSurroundMode() override { return mode; }
    std::string kCenterManOffImage() override { return "man_off"; }
    std::string kCenterManOnImage() override { return "man_on"; }
    // The checked `at` throws for a tag outside 0 to 7; a negative tag becomes a huge index and is
    // refused as well.
    float radiusForChannel(int64_t tag) override { return kSpeakers.at(static_cast<size_t>(tag)).radius; }
    float angleForChannel(int64_t tag) override {
        const Speaker& s = kSpeakers.at(static_cast<size_t>(tag));
        return center ? s.angleWithCenter : s.angleWithoutCenter;
    }
    std::shared_ptr<ui::Image> normalImageForChannel(int64_t tag) override { return image(tag, "off"); }
    std::shared_ptr<ui::Image> selectedImageForChannel(int64_t tag) override { return image(tag, "on"); }
    std::shared_ptr<ui::Image> disabledImageForChannel(int64_t tag) override { return image(tag, "disabled"); }
    // One picture for all tags, different in name from the table's pictures, so a hover can be
    // told from a button's own look.
    std::shared_ptr<ui::Image> hoverImageForChannel(int64_t) override { return ui::Image::named("3d_normal"); }
    bool stateForChannel(int64_t tag) override { return states.at(static_cast<size_t>(tag)); }
    void applyChannelStates() override { ++applied; }

    void didSelectChannel(int64_t tag) override { selected.push_back(tag); }
    void didChangeChannelSliderValue(float value) override { sliderValues.push_back(value); }
    std::shared_ptr<OV3DModel> threeDModel() override { return nullptr; }

    // Joins speaker, state and, for the two front speakers without a centre, a suffix: tag 0 with
    // "on" gives "speaker_fl_on_noCenter", while tag 1 stays "speaker_sl_on".
    std::shared_ptr<ui::Image> image(int64_t tag, const std::string& state) const {
        const Speaker& s = kSpeakers.at(static_cast<size_t>(tag));
        return ui::Image::named(std::string(s.image) + "_" + state + (s.followsCenter && !center ? "_noCenter" : ""));
    }

    bool on = true;
    bool center = true;
    int64_t mode = 0;
    std::array<bool, 8> states{true, true, true, true, true, true, true, true};
    // Goes up once per build of the buttons, which makes it the tests' rebuild counter.
    int applied = 0;
    std::vector<int64_t> selected;
    std::vector<float> sliderValues;
};

class OV3DViewTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 360, 360), ui::Window::kBorderless);
        window->setBackgroundColor(ui::Color::rgb(0.1, 0.1, 0.11));
        view = std::make_shared<OV3DView>(ui::Rect(0, 0, 360, 360));
        source = std::make_shared<FakeSpeakerSource>();
        // Source and delegate are in place before the view joins the window, so the first build
        // already finds its answers.
        view->setViewDataSource(source);
        view->setViewDelegate(source);
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
    }
    // One display cycle.
    void cycle() { clock_->advance(ui::Application::kDisplayInterval); }
    // Builds, then draws the buttons in the cycle after.
    void settle() {
        window->display();
        cycle();
    }
    // Searches the real subviews instead of the view's own list, so buttons left behind by a
    // rebuild would be counted too.
    std::vector<ui::View*> buttonsInView() const {
        std::vector<ui::View*> out;
        for (const auto& v : view->subviews()) {
            if (dynamic_cast<OVMultiStateButton*>(v.get())) {
                out.push_back(v.get());
            }
        }
        return out;
    }
    // A null target view asks for window coordinates, the ones the simulated clicks and pointer
    // moves are given in.
    ui::Point centreInWindow(const ui::View& v) const { return v.convertPointToView(v.bounds().center(), nullptr); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OV3DView> view;
    std::shared_ptr<FakeSpeakerSource> source;
};

// Each build places every button on its circle and picks its pictures, visibility and interaction from 3D, the
// centre support and the surround mode; the lines go to the shown buttons only and the figure lights up with 3D.
TEST_F(OV3DViewTest, BuildsPlaceShowAndDrawEachSpeakerByTheSourcesAnswers) {
    // Builds are counted from here, so one made while the fixture set up the window does not
    // disturb the total at the end.
    const int built = source->applied;
    struct Case {
        bool on;
        bool center;
        int64_t mode;
    };
    // The cases switch the centre and the surround mode with 3D both on and off, since visibility
    // must not depend on 3D.
    for (const Case& c : {Case{true, true, 0}, Case{true, false, 0}, Case{true, true, 1}, Case{false, true, 0},
                          Case{false, false, 1}}) {
        SCOPED_TRACE(testing::Message() << "3D " << c.on << " centre " << c.center << " mode " << c.mode);
        source->on = c.on;
        source->center = c.center;
        source->mode = c.mode;
        // One speaker is off and the rest on, so a state applied to the wrong tag shows up.
        source->states[2] = false;
        // Both calls are needed: the cleared flag asks for a rebuild, and marking display gets the
        // view drawn. Marking alone would redraw the existing buttons.
        view->setThreeDViewDrawn(false);
        view->setNeedsDisplay(true);
        window->display();
        EXPECT_TRUE(view->threeDViewDrawn());
        ASSERT_EQ(view->channelButtonList().size(), 8u);
        EXPECT_EQ(buttonsInView().size(), 8u) << "a rebuild replaces the buttons, never adds to them";

        const ui::Point c0 = view->bounds().center();
        std::vector<ui::Point> shownEnds;
        for (int64_t tag = 0; tag < 8; ++tag) {
            SCOPED_TRACE(tag);
            const OVMultiStateButton& b = *view->channelButtonList()[static_cast<size_t>(tag)];
            const Speaker& s = kSpeakers[static_cast<size_t>(tag)];
            // Missing pictures would be null on both sides of the comparisons below and let them
            // pass, so their existence is required first.
            ASSERT_NE(source->image(tag, "off"), nullptr);
            ASSERT_NE(source->image(tag, "on"), nullptr);
            ASSERT_NE(source->image(tag, "disabled"), nullptr);
            const double a = c.center ? s.angleWithCenter : s.angleWithoutCenter;
            // The centre is (180, 180). Tag 4, with radius 120 and angle pi, lands at (60, 180);
            // tag 7, with radius 134 and a quarter turn, at (180, 314).
            const ui::Point p{c0.x + s.radius * std::cos(a), c0.y + s.radius * std::sin(a)};
            EXPECT_NEAR(b.frame().midX(), p.x, 1e-9);
            EXPECT_NEAR(b.frame().midY(), p.y, 1e-9);
            // The "off" picture sets the size even while 3D is off and the button shows its
            // disabled picture.
            EXPECT_EQ(b.frame().size, source->image(tag, "off")->size());
            EXPECT_EQ(b.tag(), tag);
            EXPECT_EQ(b.state(), tag == 2 ? ui::kControlStateValueOff : ui::kControlStateValueOn);
            EXPECT_EQ(b.enableInteraction(), c.on);
            // While 3D is off both slots hold the disabled picture, so the button looks the same
            // in either state although the state itself is kept.
            EXPECT_EQ(b.image(), source->image(tag, c.on ? "off" : "disabled"));
            EXPECT_EQ(b.alternateImage(), source->image(tag, c.on ? "on" : "disabled"));
            // The centre needs centre support, the tweeters need mode 0 and the other five are
            // shown regardless. The five cases therefore show 8, 7, 6, 8 and 5 buttons.
            const bool shown = tag == 7 ? c.center : (tag == 4 || tag == 5) ? c.mode == 0 : true;
            EXPECT_EQ(b.isHidden(), !shown);
            EXPECT_EQ(b.trackingAreas().size(), 1u);
            EXPECT_EQ(b.trackingAreas()[0]->owner(), &b);
            if (shown) {
                // Gathered in tag order, which is also the order the view must draw its lines in.
                shownEnds.push_back(p);
            }
        }

        const auto drawing = controls::test::recordDrawing(*view);
        std::vector<ui::RecordingCanvas::Operation> lines;
        std::vector<std::string> figures;
        for (const auto& op : drawing) {
            if (op.kind == Kind::Stroke) {
                lines.push_back(op);
            } else if (op.kind == Kind::Image) {
                figures.push_back(op.imageName);
            }
        }
        // Has to stop the test on a mismatch, because the loop uses the line's index to read
        // `shownEnds`.
        ASSERT_EQ(lines.size(), shownEnds.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            ui::BezierPath expected;
            expected.moveTo(c0);
            expected.lineTo(shownEnds[i]);
            expected.setLineDash({2, 2}, 0);
            EXPECT_EQ(lines[i].path, expected);
            EXPECT_EQ(lines[i].paint.color, ui::Color::white(1.0, 0.2));
        }
        // The unlit figure is drawn first in either case; the second picture is the lit one with
        // 3D on and the unlit one again with 3D off.
        EXPECT_EQ(figures, (std::vector<std::string>{"man_off", c.on ? "man_on" : "man_off"}));
    }
    EXPECT_EQ(source->applied - built, 5) << "once per build";
}

TEST_F(OV3DViewTest, WithoutADataSourceNothingIsBuiltOrDrawn) {
    auto bare = std::make_shared<OV3DView>(ui::Rect(0, 0, 360, 360));
    window->contentView()->addSubview(bare);
    window->display();
    EXPECT_FALSE(bare->threeDViewDrawn());
    EXPECT_TRUE(bare->channelButtonList().empty());
    EXPECT_TRUE(bare->subviews().empty());
    EXPECT_TRUE(controls::test::recordDrawing(*bare).empty());
    // Nothing is asserted about this call: with an empty button list it simply has to return.
    bare->refreshChannel(0);
}

// A settled view does no work per frame; a rebuild is asked for by marking display only, and happens once.
TEST_F(OV3DViewTest, ASettledViewRebuildsNothingAndARebuildHappensOnceInTheNextCycle) {
    settle();
    const auto first = view->channelButtonList();
    for (int i = 0; i < 100; ++i) {
        cycle();
    }
    // The lists hold shared pointers, so equality means the very same button objects, not buttons
    // that look alike.
    EXPECT_EQ(view->channelButtonList(), first);
    EXPECT_EQ(source->applied, 1);
    EXPECT_FALSE(window->viewsNeedDisplay());

    view->setThreeDViewDrawn(false);
    view->setNeedsDisplay(true);
    EXPECT_EQ(view->channelButtonList(), first) << "marking display builds nothing by itself";
    for (int i = 0; i < 100; ++i) {
        cycle();
    }
    // `first` still owns the old buttons, so a new one cannot reuse an old address and pass for
    // it.
    EXPECT_NE(view->channelButtonList()[0], first[0]);
    EXPECT_EQ(source->applied, 2);
    EXPECT_EQ(buttonsInView().size(), 8u);
    EXPECT_FALSE(window->viewsNeedDisplay());
}

TEST_F(OV3DViewTest, ClicksReachTheDelegateOnlyWhile3DIsOn) {
    settle();
    headless().click(*window, centreInWindow(*view->channelButtonList()[3]));
    EXPECT_EQ(source->selected, std::vector<int64_t>{3});

    source->on = false;
    view->setThreeDViewDrawn(false);
    view->setNeedsDisplay(true);
    settle();
    // The position is taken from the rebuilt button, and the delegate's list must still hold the
    // one earlier click.
    headless().click(*window, centreInWindow(*view->channelButtonList()[3]));
    EXPECT_EQ(source->selected, std::vector<int64_t>{3}) << "disabled buttons are transparent to clicks";

    // The slider is never added to the view; its handlers are called directly. 0.25 is exact in
    // both double and float, so the values can be compared for equality.
    auto slider = std::make_shared<ui::Slider>(ui::Rect(0, 0, 100, 20));
    slider->setDoubleValue(0.25);
    view->channelSliderValueChanged(slider.get());
    view->fullBassSliderAction(slider.get()); // no model: nothing to set
    EXPECT_EQ(source->sliderValues, std::vector<float>{0.25f});
}

// Hovering a speaker shows the hover picture while 3D is on and hides the channel labels; leaving puts the button's
// own picture back.
TEST_F(OV3DViewTest, TheHoverPictureLastsWhileThePointerIsOnTheButton) {
    settle();
    auto defaults = OVDefaults::sharedDefaults();
    // The defaults are shared, so the flag is set to true first; otherwise a false afterwards
    // would not prove that the hover cleared it.
    defaults->setShowBandLabel(true);
    const OVMultiStateButton& left = *view->channelButtonList()[0];
    // Starts at a corner point off the button, so that the next move counts as entering it.
    headless().moveMouse(*window, {2, 2});
    headless().moveMouse(*window, centreInWindow(left));
    EXPECT_EQ(left.alternateImage(), ui::Image::named("3d_normal"));
    EXPECT_FALSE(defaults->showBandLabel());
    headless().moveMouse(*window, {2, 2});
    EXPECT_EQ(left.alternateImage(), source->image(0, "on"));

    source->on = false;
    view->setThreeDViewDrawn(false);
    view->setNeedsDisplay(true);
    settle();
    // The first hover left this false, so it is set again before checking that a hover without 3D
    // leaves it alone.
    defaults->setShowBandLabel(true);
    // The rebuild replaced the button behind `left`, so the new one is fetched.
    const OVMultiStateButton& rebuilt = *view->channelButtonList()[0];
    headless().moveMouse(*window, centreInWindow(rebuilt));
    EXPECT_EQ(rebuilt.alternateImage(), source->image(0, "disabled")) << "no hover while 3D is off";
    EXPECT_TRUE(defaults->showBandLabel());
}

TEST_F(OV3DViewTest, RefreshingAChannelRereadsItsButtonAndOnlyMarksDisplay) {
    settle();
    // A copy of the list: it keeps these buttons alive and lets the end of the test check that
    // none was replaced.
    const auto built = view->channelButtonList();
    source->states[1] = false;
    // Mode 1 should hide both tweeters, but just tag 4 is refreshed below, so tag 5 keeps showing
    // its old answer.
    source->mode = 1;
    view->refreshChannel(1);
    view->refreshChannel(4);
    view->refreshChannel(8); // no such button
    view->refreshChannel(-1);
    EXPECT_EQ(built[1]->state(), ui::kControlStateValueOff);
    EXPECT_EQ(built[1]->image(), source->image(1, "off"));
    EXPECT_EQ(built[1]->alternateImage(), source->image(1, "on"));
    EXPECT_TRUE(built[4]->isHidden()) << "tweeters go with spatial surround";
    EXPECT_FALSE(built[5]->isHidden()) << "not refreshed";
    EXPECT_TRUE(window->viewsNeedDisplay());
    // The display pass runs with the drawn flag still set, so it redraws the same buttons and the
    // build count stays at 1.
    cycle();
    EXPECT_EQ(view->channelButtonList(), built);
    EXPECT_EQ(source->applied, 1);
}

TEST_F(OV3DViewTest, TheSpeakersKeepTheirLooks) {
    struct Look {
        const char* name;
        bool on;
        bool center;
    };
    for (const Look& look : {Look{"speakers-3d-centre", true, true}, Look{"speakers-off-no-centre", false, false}}) {
        SCOPED_TRACE(look.name);
        source->on = look.on;
        source->center = look.center;
        // Tags 1 and 4 are off, so the first snapshot holds both on and off pictures; in the
        // second, with 3D off, the disabled pictures cover that difference.
        source->states = {true, false, true, true, false, true, true, true};
        view->setThreeDViewDrawn(false);
        view->setNeedsDisplay(true);
        settle();
        EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference(look.name), {24, 200}));
    }
}

} // namespace
