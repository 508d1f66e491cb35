/*
 * Runs the surround panel in a headless window and checks its layout, its pictures and what it
 * writes to the surround effect and the user defaults. A test first sets up the world (mode,
 * centre support, output channels), then shows the panel, which reads that state as it appears,
 * and then clicks, drags or lets time pass. Results are read back from the effect, the defaults,
 * the constraints or the posted actions. The speaker buttons are built while the window renders,
 * so a test has to show the panel before it can use them. Tests that go through several setups
 * close the window between them.
 */
#include "app/effectsui/OV3DSurroundViewController.h"

#include "app/controls/OVAdaptiveSlider.h"
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVControlBoostButton.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomTextButton.h"
#include "app/controls/OVMultiStateButton.h"
#include "app/controls/OVOrvoGradientSlider.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectsui/OV3DView.h"
#include "app/effectsui/OVEffectsViewController.h"
#include "app/effectsui/testsupport/SurroundPanelWorld.h"
#include "app/mainwindow/OVActiveScreen.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using effectsuitest::EffectsPanelWorld;
using effectsuitest::SurroundPanelWorld;
using Group = OV3DSurroundViewController::Group;

// The same store the panel reads, so a value set here before showing it acts as one left over from
// an earlier run.
std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// Moves a level slider as a drag would: the inner slider's value, then its action through the wrapper.
void drag(OVAdaptiveSlider& slider, double value) {
    // Setting the value in code does not stand for a user's move by itself, so the wrapper's
    // handler is called by hand right after it. That handler is what carries the value on to the
    // panel.
    slider.slider()->setDoubleValue(value);
    slider.appKitSliderChanged(slider.slider().get());
}

// Shared setup for the tests that need a live panel. The helpers that read buttons or groups go
// through the panel member, so show() must have run first.
class SurroundPanelTest : public ::testing::Test {
protected:
    OVSurroundEffect& surround() { return *world.effects().surroundEffect(); }
    // Renders once after opening, so the layout is settled and the speaker buttons exist when the
    // test goes on. A second call refreshes the panel member.
    std::shared_ptr<OV3DSurroundViewController> show() {
        panel = world.showPanel();
        world.render();
        return panel;
    }
    // Sends a click to the middle of the view in window coordinates, so the view must already be
    // laid out.
    void click(const ui::View& view) {
        world.effects().headless().click(world.window(), EffectsPanelWorld::centreInWindow(view));
    }
    // Uses the tag as the list index. The list holds eight buttons, tags 0 to 7, so the side
    // surround tags 8 and 9 cannot be asked for here.
    OVMultiStateButton& button(int64_t tag) { return *panel->threeDView->channelButtonList().at(tag); }
    std::string readOut(Group which) { return panel->group(which).volumePercentLabel->stringValue(); }
    // The name's opacity stands for the speaker's state: 1.0 when on, 0.5 when off.
    double alphaOfName(Group which) { return panel->group(which).volumeControlLabel->textColor().alphaComponent(); }

    // Declared before the panel, so it is destroyed after it: the test's hold on the panel ends
    // while its world still exists.
    SurroundPanelWorld world;
    std::shared_ptr<OV3DSurroundViewController> panel;
};

// ---- Through the router.

// The effects panel's expand button brings the real panel in place of the effects and equalizer sections; Done
// takes it away; the next opening reuses the same panel and builds the speakers again.
TEST_F(SurroundPanelTest, TheExpandButtonOpensTheRealPanelAndDoneReturns) {
    // Installed before the router so that the real window and panels are in place when the main
    // window is shown.
    OVMainWindowStartup::install();
    auto router = OVRouter::install();
    std::vector<int64_t> tracked;
    OVCoreEnvironment::setTrackEvent([&tracked](int64_t event, const fnd::Dictionary&) { tracked.push_back(event); });
    ui::StatusBar bar{false};
    router->setStatusBar(&bar);
    // Replaces the closing animation with one that finishes at once, so the window's close at the
    // end of the test does not wait for a timer.
    router->setCloseAnimation(
        [](const std::shared_ptr<ui::Window>&, ui::Rect, double, std::function<void()> done) { done(); });
    router->startAudioServices();
    router->showMainWindow();
    auto effects = std::dynamic_pointer_cast<OVEffectsViewController>(router->effectsViewController());
    ASSERT_TRUE(effects);
    OVMainContent* content = router->ov_mainViewController();
    ui::Window& window = *router->getAppWindow();
    // Click positions are taken from the laid-out frames, so the layout and a first display have
    // to come before any press.
    window.contentView()->layoutSubtreeIfNeeded();
    window.display();

    const auto press = [&](const ui::View& view) {
        world.effects().headless().click(window, EffectsPanelWorld::centreInWindow(view));
    };
    press(*effects->threeDExpandButton);
    auto opened = std::dynamic_pointer_cast<OV3DSurroundViewController>(router->threeDSurroundController());
    // The cast gives null if the router made some other controller in this place, which is what
    // the message refers to.
    ASSERT_TRUE(opened) << "the stand-in is not what the router made";
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eThreeDScreen);
    // Pins the number behind the enumerator, so that reordering the enum shows up here.
    EXPECT_EQ(static_cast<int>(OVActiveScreen::eThreeDScreen), 2);
    EXPECT_EQ(opened->view()->superview(), content->surroundContainerView());
    // Lets the fade-in run to its end; the opacity and the hidden sections are checked after it.
    world.advance(0.3);
    EXPECT_DOUBLE_EQ(content->surroundContainerView()->alphaValue(), 1.0);
    EXPECT_TRUE(content->effectsContainerView()->isHidden());
    EXPECT_TRUE(content->equalizerContainerView()->isHidden());
    window.contentView()->layoutSubtreeIfNeeded();
    window.display();
    ASSERT_EQ(opened->threeDView->channelButtonList().size(), 8u);
    // Copied out of the list, so it still names the first build after the reopening has replaced
    // the list, and the comparison further down has something to differ from.
    const auto firstBuild = opened->threeDView->channelButtonList().front();
    // A speaker click in the main window reaches the effect.
    press(*firstBuild);
    EXPECT_EQ(surround().valueForParameter(0), 0.0f);
    press(*firstBuild);
    EXPECT_EQ(surround().valueForParameter(0), 1.0f);

    // Set to true so that the false read after Done can only come from closing the panel.
    OVDefaults::sharedDefaults()->setShowBandLabel(true);
    press(*opened->doneButton);
    EXPECT_FALSE(OVDefaults::sharedDefaults()->showBandLabel());
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eMainScreen);
    // Comparing the whole list also shows that opening the panel and switching a speaker reported
    // nothing.
    EXPECT_EQ(tracked, std::vector<int64_t>{OVRouter::kThreeDSettingsClosedEvent});
    world.advance(0.3);
    EXPECT_TRUE(content->surroundContainerView()->isHidden());
    EXPECT_FALSE(content->effectsContainerView()->isHidden());

    press(*effects->threeDExpandButton);
    EXPECT_EQ(router->threeDSurroundController(), opened) << "one panel for every opening";
    // Checked before the next layout and display: the reopening marks the picture as not drawn,
    // and the pass that follows builds the new buttons.
    EXPECT_FALSE(opened->threeDView->threeDViewDrawn()) << "a reopening rebuilds the speakers";
    world.advance(0.3);
    window.contentView()->layoutSubtreeIfNeeded();
    window.display();
    ASSERT_EQ(opened->threeDView->channelButtonList().size(), 8u);
    EXPECT_NE(opened->threeDView->channelButtonList().front(), firstBuild);

    // The type change closes an open panel once (one report), and never one that is not on show.
    tracked.clear();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The panel is open at this point and the list was just emptied, so the single event found
    // below belongs to this notification.
    center.post(OV3DSurroundViewController::kSurroundTypeChangeNotification, nullptr,
                fnd::Value{{"3DSurroundType", true}});
    EXPECT_EQ(tracked, std::vector<int64_t>{OVRouter::kThreeDSettingsClosedEvent});
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eMainScreen);
    // Sent again with the panel already closed. The count must stay at 1, whatever value the
    // notification carries.
    center.post(OV3DSurroundViewController::kSurroundTypeChangeNotification, nullptr,
                fnd::Value{{"3DSurroundType", false}});
    EXPECT_EQ(tracked.size(), 1u) << "a hidden panel does not close again";
    window.performClose();
}

// ---- Tables.

TEST(SurroundPanelGeometryTest, EachTagHasItsChannelPlaceAndPictures) {
    // Angles are in radians as single precision: the front left's 130 degrees with a centre are
    // 2.268928 and its 120 without are 2.0943952. Only the two front speakers have differing
    // angles.
    struct Case {
        int64_t tag;
        int64_t channel;
        float radius;
        float withCenter;
        float withoutCenter;
        const char* normal;
    };
    // Tags 4 and 5 both lead to channel 4, which shifts the channels after them by one. The last
    // two rows lie just outside the range on either side and get the fallback: channel 0, radius
    // 0, 180 degrees.
    const Case cases[] = {
        {0, 0, 140, 2.268928f, 2.0943952f, "speaker_fl_off"},
        {1, 1, 140, 3.700098f, 3.700098f, "speaker_sl_off"},
        {2, 2, 140, 0.87266463f, 1.0471976f, "speaker_fr_off"},
        {3, 3, 140, 5.72468f, 5.72468f, "speaker_sr_off"},
        {4, 4, 120, 3.1415927f, 3.1415927f, "tweeter_l_off"},
        {5, 4, 120, 0.0f, 0.0f, "tweeter_r_off"},
        {6, 5, 134, 4.712389f, 4.712389f, "woofer_off"},
        {7, 6, 134, 1.5707964f, 1.5707964f, "center_off"},
        {8, 7, 140, 2.7052603f, 2.7052603f, "speaker_sl_off"},
        {9, 8, 140, 0.43633232f, 0.43633232f, "speaker_sr_off"},
        {10, 0, 0, 3.1415927f, 3.1415927f, ""},
        {-1, 0, 0, 3.1415927f, 3.1415927f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto geometry = OV3DSurroundViewController::geometryForTag(c.tag);
        // Channel and radius are compared exactly, while the angles get the few last-place steps
        // that EXPECT_FLOAT_EQ allows for the shortened literals.
        EXPECT_EQ(geometry.channel, c.channel);
        EXPECT_EQ(geometry.radius, c.radius);
        EXPECT_FLOAT_EQ(geometry.angleWithCenter, c.withCenter);
        EXPECT_FLOAT_EQ(geometry.angleWithoutCenter, c.withoutCenter);
    }
}

TEST_F(SurroundPanelTest, FrontPicturesAndAnglesFollowTheCentreSupport) {
    show();
    struct Case {
        bool center;
        float frontLeft;
        float frontRight;
        const char* leftOff;
        const char* rightOn;
    };
    const Case cases[] = {
        {true, 2.268928f, 0.87266463f, "speaker_fl_off", "speaker_fr_on"},
        {false, 2.0943952f, 1.0471976f, "speaker_fl_off_noCenter", "speaker_fr_on_noCenter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.center);
        // Changed while the panel is open: angles and names are worked out at each call, so no new
        // showing is needed between the two cases.
        world.setCenterSupported(c.center);
        EXPECT_FLOAT_EQ(panel->angleForChannel(0), c.frontLeft);
        EXPECT_FLOAT_EQ(panel->angleForChannel(2), c.frontRight);
        EXPECT_EQ(panel->imageNamesForTag(0).normal, c.leftOff);
        EXPECT_EQ(panel->imageNamesForTag(2).selected, c.rightOn);
        EXPECT_EQ(panel->imageNamesForTag(1).disabled, "speaker_sl_disabled") << "only the fronts change";
    }
    // Tags without a speaker must give harmless values and no pictures instead of failing.
    for (int64_t tag : {10, 42, -3}) {
        EXPECT_EQ(panel->radiusForChannel(tag), 0.0f);
        EXPECT_FLOAT_EQ(panel->angleForChannel(tag), 3.1415927f);
        EXPECT_EQ(panel->normalImageForChannel(tag), nullptr);
        EXPECT_EQ(panel->selectedImageForChannel(tag), nullptr);
        EXPECT_EQ(panel->disabledImageForChannel(tag), nullptr);
        EXPECT_EQ(panel->hoverImageForChannel(tag), nullptr);
    }
    EXPECT_EQ(panel->hoverImageForChannel(9), ui::Image::named("3d_normal"));
}

// The groups' boxes and the front-left spacing for each surround mode and centre support.
TEST_F(SurroundPanelTest, TheLayoutFollowsTheSurroundModeAndTheCentreSupport) {
    // The expected constants per setup. The box heights are 46 with a slider and 30 with the name
    // alone; the other numbers are distances held by the panel's named constraints.
    struct Case {
        bool center;
        int64_t mode;
        double flTop, toCenter, flTrailing;
        double frontHeight, centerHeight;
        bool centerBoxHidden, centerLevels, tweetersHidden;
        double rlBottom, tweeterBottom;
    };
    // Mode decides the heights and the lower distances, centre support decides the column gap and
    // the right margin, and the top distance depends on both. The third row is the odd one: levels
    // are on, yet the hidden centre box stays at 30.
    const Case cases[] = {
        {true, 1, 100, 56, 258, 46, 46, false, true, true, 76, 27},
        {true, 0, 124, 56, 258, 30, 30, false, false, false, 84, 43},
        {false, 1, 107, 39, 221, 46, 30, true, false, true, 76, 27},
        {false, 0, 115, 39, 221, 30, 30, true, false, false, 84, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.center) + " mode " + std::to_string(c.mode));
        // Both settings come before show(), because the panel picks its layout as it appears.
        world.setCenterSupported(c.center);
        world.effects().setSurround(true, c.mode);
        show();
        EXPECT_EQ(panel->FLTopConstraint->constant(), c.flTop);
        EXPECT_EQ(panel->FLTrailingConstraintToCenter->constant(), c.toCenter);
        EXPECT_EQ(panel->FLTrailingConstraint->constant(), c.flTrailing);
        EXPECT_EQ(panel->RLBottomConstraint->constant(), c.rlBottom);
        EXPECT_EQ(panel->TweeterBottomConstraint->constant(), c.tweeterBottom);
        EXPECT_EQ(panel->WooferBottomConstraint->constant(), 36);
        EXPECT_EQ(panel->FLSSTopConstraint->constant(), 165);
        // These six follow the mode alone. The centre, the woofer and the side surround boxes have
        // rules of their own and are checked separately below.
        for (Group front : {Group::FL, Group::RL, Group::FR, Group::RR, Group::Tweeter, Group::Tweeter2}) {
            const auto& g = panel->group(front);
            EXPECT_EQ(g.heightConstraint->constant(), c.frontHeight);
            EXPECT_EQ(g.volumeSlider->isHidden(), c.mode == 0);
            EXPECT_EQ(g.volumeLabelView->isHidden(), c.mode == 0);
            // A box shows either its centred name or its slider, so this flag is the reverse of
            // the two above.
            EXPECT_EQ(g.hiddenLabel->isHidden(), c.mode != 0);
        }
        for (Group tweeter : {Group::Tweeter, Group::Tweeter2}) {
            EXPECT_EQ(panel->group(tweeter).volumeControlView->isHidden(), c.tweetersHidden);
        }
        const auto& center = panel->group(Group::Center);
        EXPECT_EQ(center.volumeControlView->isHidden(), c.centerBoxHidden);
        EXPECT_EQ(center.heightConstraint->constant(), c.centerHeight);
        EXPECT_EQ(center.volumeSlider->isHidden(), !c.centerLevels);
        EXPECT_EQ(center.hiddenLabel->isHidden(), c.centerLevels);
        const auto& woofer = panel->group(Group::Woofer);
        // The full-bass slider does not depend on mode or centre support, so these checks hold the
        // same values for all rows.
        EXPECT_FALSE(woofer.volumeControlView->isHidden());
        EXPECT_FALSE(woofer.volumeSlider->isHidden());
        EXPECT_EQ(woofer.heightConstraint->constant(), 46);
        for (Group side : {Group::FLSS, Group::FRSS}) {
            EXPECT_TRUE(panel->group(side).volumeControlView->isHidden()) << "side surround never shows";
            EXPECT_EQ(panel->group(side).heightConstraint->constant(), 30);
        }
        EXPECT_TRUE(panel->highQualityButton->isHidden());
        EXPECT_EQ(panel->spkrTutorTopConstraint->constant(), 252);
        EXPECT_EQ(panel->fullBassTutorBottomConstraint->constant(), 68);
        // The picture hides what the groups hide.
        EXPECT_EQ(panel->threeDView->channelButtonList().at(OV3DView::kCenterTag)->isHidden(), !c.center);
        // The tweeter buttons hide in every mode but 0, in step with the tweeter boxes above.
        EXPECT_EQ(panel->threeDView->channelButtonList().at(OV3DView::kLeftTweeterTag)->isHidden(), c.mode != 0);
        // Ends this appearance, so the next row starts from a newly shown panel and not from the
        // constants left by this one.
        world.closeWindow();
    }
}

TEST(SurroundPanelReadOutTest, LevelsReadAsWholePercents) {
    // The edges of rounding: 0.004 is 0.4 percent and reads 0, while 0.995 is 99.5 percent and
    // reads 100.
    const std::pair<double, const char*> cases[] = {
        {0.456, "46%"}, {1.0, "100%"}, {0.0, "0%"}, {0.004, "0%"}, {0.995, "100%"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(OV3DSurroundViewController::percentText(value), text) << value;
    }
}

TEST_F(SurroundPanelTest, TheWooferReadsTheFullBassOverItsWholeRange) {
    // The read-out maps the slider's range of -0.32 to 1.18 onto 0 to 100 percent. For 0.32 that
    // is (0.32 + 0.32) / 1.5 = 0.427, shown as 43%.
    const std::pair<float, const char*> cases[] = {{-0.32f, "0%"}, {0.32f, "43%"}, {1.18f, "100%"}};
    show();
    auto& woofer = *panel->group(Group::Woofer).volumeSlider;
    // The expected bounds are float literals widened to double, so the slider's limits must come
    // from the same floats; a double -0.32 would differ by more than this comparison allows.
    EXPECT_DOUBLE_EQ(woofer.minValue(), -0.32f);
    EXPECT_DOUBLE_EQ(woofer.maxValue(), 1.18f);
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        drag(woofer, value);
        EXPECT_FLOAT_EQ(surround().fullBassValue(), value) << "through the full-bass action";
        EXPECT_EQ(readOut(Group::Woofer), text);
    }
    // Read afresh at every appearance.
    surround().setFullBassValue(0.32f);
    // The value was changed directly on the effect, with no slider involved, so the read-out can
    // be right only if the panel reads the effect when it appears.
    show();
    EXPECT_EQ(readOut(Group::Woofer), "43%");
}

// Levels belong to spatial surround: in the 3D layout a moved slider only shows its value; side surround is stored
// in every mode; the two tweeter sliders move together.
TEST_F(SurroundPanelTest, LevelsAreStoredOnlyInSpatialSurroundAndTheTweetersMoveTogether) {
    for (int64_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        world.effects().setSurround(true, mode);
        for (int64_t channel : {0, 4, 7}) {
            // Starts the three channels at a known 1.0, so a write that must not happen in mode 0
            // would show as a changed value.
            surround().setChannelVolume(channel, 1.0f);
        }
        show();
        drag(*panel->group(Group::FL).volumeSlider, 0.3);
        EXPECT_EQ(readOut(Group::FL), "30%");
        // The read-out above moves in both modes, but the effect takes the 0.3 in mode 1 and keeps
        // its 1.0 in mode 0.
        EXPECT_FLOAT_EQ(surround().channelVolume(0), mode == 1 ? 0.3f : 1.0f);

        drag(*panel->group(Group::Tweeter2).volumeSlider, 0.25);
        // The other tweeter's slider is checked in its model and in its inner control, since the
        // two could fall out of step when the value is set in code.
        EXPECT_DOUBLE_EQ(panel->group(Group::Tweeter).volumeSlider->sliderModel().value(), 0.25);
        EXPECT_DOUBLE_EQ(panel->group(Group::Tweeter).volumeSlider->slider()->doubleValue(), 0.25);
        EXPECT_EQ(readOut(Group::Tweeter), "25%");
        EXPECT_EQ(readOut(Group::Tweeter2), "25%");
        EXPECT_FLOAT_EQ(surround().channelVolume(4), mode == 1 ? 0.25f : 1.0f);

        drag(*panel->group(Group::FLSS).volumeSlider, 0.5);
        // Expected in both modes, without the condition used for the other channels. The drag
        // helper works on the slider directly, so it does not matter that this box is hidden.
        EXPECT_FLOAT_EQ(surround().channelVolume(7), 0.5f);
        EXPECT_EQ(readOut(Group::FLSS), "50%");
        world.closeWindow();
    }
}

// ---- Speakers.

TEST_F(SurroundPanelTest, AClickOnASpeakerSwitchesItsChannelAndTheTweetersGoTogether) {
    // Switched off before showing, so the panel has to read the state on appearing. Channel 1
    // belongs to the RL box, whose name is dimmed below.
    world.effects().setSpeaker(1, false);
    show();
    ASSERT_EQ(panel->threeDView->channelButtonList().size(), 8u);
    EXPECT_TRUE(panel->stateForChannel(0));
    EXPECT_FALSE(panel->stateForChannel(1));
    EXPECT_DOUBLE_EQ(alphaOfName(Group::RL), 0.5);

    // Drops whatever the setup posted, so the empty list at the end speaks for the clicks alone.
    world.effects().clearPosted();
    click(button(0));
    EXPECT_EQ(surround().valueForParameter(0), 0.0f) << "a stored 1 turns off";
    EXPECT_EQ(button(0).state(), 0);
    EXPECT_DOUBLE_EQ(alphaOfName(Group::FL), 0.5);
    click(button(1));
    // This channel was stored as off before the panel was shown, so the click takes the other
    // direction from the one on channel 0.
    EXPECT_EQ(surround().valueForParameter(1), 1.0f) << "anything but 1 turns on";
    EXPECT_DOUBLE_EQ(alphaOfName(Group::RL), 1.0);

    click(button(OV3DView::kLeftTweeterTag));
    EXPECT_EQ(surround().valueForParameter(4), 0.0f);
    EXPECT_EQ(button(OV3DView::kLeftTweeterTag).state(), 0);
    // Only the left button was clicked; the right one has to be redrawn along with it because both
    // stand for channel 4.
    EXPECT_EQ(button(OV3DView::kRightTweeterTag).state(), 0) << "both tweeter buttons show the one channel";
    for (Group tweeter : {Group::Tweeter, Group::Tweeter2}) {
        EXPECT_DOUBLE_EQ(alphaOfName(tweeter), 0.5);
        EXPECT_FALSE(panel->group(tweeter).volumeSlider->isEnabled());
    }
    EXPECT_TRUE(world.effects().posted().empty()) << "a speaker switch is no action and posts nothing";
}

TEST_F(SurroundPanelTest, With3DOffEverySpeakerLooksOffAndTheIntensityIsInactive) {
    // The effect is switched off while the speakers' own values are left alone, so the dimmed
    // names come from the 3D switch and not from the channels.
    world.effects().setSurround(false, 0);
    show();
    for (Group which : {Group::FL, Group::RL, Group::FR, Group::RR, Group::Tweeter, Group::Woofer}) {
        EXPECT_DOUBLE_EQ(alphaOfName(which), 0.5);
        EXPECT_FALSE(panel->group(which).volumeSlider->isEnabled());
    }
    ASSERT_TRUE(panel->gradientSlider());
    EXPECT_FALSE(panel->gradientSlider()->isEnabled());
    EXPECT_DOUBLE_EQ(panel->surroundLabel->textColor().alphaComponent(), 0.5);
    EXPECT_FALSE(button(0).enableInteraction());

    // The surround button switches 3D on through the effects' action; the header and speakers follow.
    world.effects().clearPosted();
    click(*panel->threeDButton);
    EXPECT_TRUE(world.effects().surroundEffect()->isEnabled());
    // Unlike a speaker switch, the surround button goes through an action, so exactly one post is
    // expected.
    EXPECT_EQ(world.effects().posted().size(), 1u);
    EXPECT_DOUBLE_EQ(panel->surroundLabel->textColor().alphaComponent(), 1.0);
    EXPECT_TRUE(panel->gradientSlider()->isEnabled());
    // The header and names follow at once, but the picture's buttons are checked after another
    // render.
    world.render();
    EXPECT_TRUE(button(0).enableInteraction());
    EXPECT_DOUBLE_EQ(alphaOfName(Group::FL), 1.0);
}

// ---- Over time and across openings.

TEST_F(SurroundPanelTest, TheChannelLabelsHideTenSecondsAfterLoadingAndNotForAGonePanel) {
    OVDefaults::sharedDefaults()->setShowBandLabel(true);
    show();
    // Just short of the ten seconds, and the 0.2 below takes the total to 10.1. The pair brackets
    // the delay from both sides.
    world.advance(9.9);
    EXPECT_TRUE(OVDefaults::sharedDefaults()->showBandLabel());
    world.advance(0.2);
    EXPECT_FALSE(OVDefaults::sharedDefaults()->showBandLabel());

    OVDefaults::sharedDefaults()->setShowBandLabel(true);
    show();
    world.closeWindow();
    // Drops the test's own reference after the window is closed. If it were kept, the panel would
    // live on and its delayed step would still run.
    panel.reset();
    // Well past the delay, so an unchanged value means that the step did not run for the released
    // panel.
    world.advance(11);
    EXPECT_TRUE(OVDefaults::sharedDefaults()->showBandLabel()) << "the delay holds the panel weakly";
}

TEST_F(SurroundPanelTest, TheLaunchBalloonsShowOnceAndOnlyOnAStereoOutput) {
    OVMainWindowStartup::install();
    auto router = OVRouter::install();
    const auto balloons = [&] {
        return router->onScreenTutor() ? router->onScreenTutor()->shownBalloons().size() : 0u;
    };

    // Starts with six channels, so the first opening must show no balloon and must not use up the
    // single showing.
    world.setOutputChannels(6);
    show();
    EXPECT_EQ(balloons(), 0u);
    EXPECT_FALSE(defaults()->boolForKey(OVDefaults::kSurroundLaunchTutorialShown)) << "left false for a stereo output";

    // An output switch while the panel is open shows them once the output is stereo.
    world.setOutputChannels(2);
    // Changing the world's channel count alone does not tell the panel; the notification makes it
    // look at the output again.
    fnd::NotificationCenter::defaultCenter().post(OV3DSurroundViewController::kOutputDeviceSwitchNotification);
    EXPECT_EQ(balloons(), 3u);
    EXPECT_TRUE(defaults()->boolForKey(OVDefaults::kSurroundLaunchTutorialShown));
    // Kept to compare by identity: if the later opening showed balloons again through a new
    // controller, the pointers would differ.
    const auto tutor = router->onScreenTutor();

    world.closeWindow();
    show();
    EXPECT_EQ(router->onScreenTutor(), tutor) << "a later opening shows none";
}

TEST_F(SurroundPanelTest, TheDeviceVolumeNoticeShowsOnMultichannelOutputsUntilOK) {
    // An empty stored value means that the key is missing from the defaults, which is different
    // from a stored false.
    struct Case {
        uint32_t channels;
        std::optional<bool> stored;
        bool shown;
        bool storedAfter;
    };
    // The notice needs both a stored true and more than two channels: three are enough, two are
    // not. The stereo row also shows that a notice held back by the output keeps its true for
    // later.
    const Case cases[] = {
        {6, true, true, true}, {6, std::nullopt, false, false}, {6, false, false, false},
        {3, true, true, true}, {2, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        if (c.stored) {
            defaults()->setBool(OVDefaults::kShowSurroundDeviceVolumeControlTutorial, *c.stored);
        } else {
            // The key is removed and not skipped, or the value from the row before would still be
            // there.
            defaults()->removeObject(OVDefaults::kShowSurroundDeviceVolumeControlTutorial);
        }
        world.setOutputChannels(c.channels);
        show();
        EXPECT_EQ(!panel->surroundDeviceVolumeControlTutorContainer->isHidden(), c.shown);
        EXPECT_EQ(defaults()->boolForKey(OVDefaults::kShowSurroundDeviceVolumeControlTutorial), c.storedAfter);
        // Holds for the missing key too: after the panel has read the setting, the defaults hold
        // an object for it, and its value is false.
        EXPECT_FALSE(defaults()->object(OVDefaults::kShowSurroundDeviceVolumeControlTutorial).isNull())
            << "registered when read";
        world.closeWindow();
    }
    // The second half covers the way out: OK hides the notice and stores false, which by the rows
    // above keeps it away at the next opening.
    defaults()->setBool(OVDefaults::kShowSurroundDeviceVolumeControlTutorial, true);
    world.setOutputChannels(6);
    show();
    click(*panel->surroundDeviceVolumeControlTutorButton);
    EXPECT_TRUE(panel->surroundDeviceVolumeControlTutorContainer->isHidden());
    EXPECT_FALSE(defaults()->boolForKey(OVDefaults::kShowSurroundDeviceVolumeControlTutorial));
}

// The header follows every layout pass, yet once settled the panel builds nothing per display cycle; a change of
// what the picture shows rebuilds it once.
TEST_F(SurroundPanelTest, ASettledPanelRebuildsNothingOverAHundredDisplayCycles) {
    show();
    // A few cycles let layout and drawing settle before the counts are taken, so work still due
    // from opening is not held against the hundred cycles.
    for (int cycle = 0; cycle < 3; ++cycle) {
        world.render();
    }
    // A copy of the list, so a rebuild shows up as a difference even if the number of buttons
    // stays the same.
    const auto buttons = panel->threeDView->channelButtonList();
    ASSERT_EQ(buttons.size(), 8u);
    const int requests = panel->headerRebuildRequests();
    for (int cycle = 0; cycle < 100; ++cycle) {
        world.render();
    }
    EXPECT_EQ(panel->threeDView->channelButtonList(), buttons);
    EXPECT_EQ(panel->headerRebuildRequests(), requests);
    EXPECT_TRUE(panel->threeDView->threeDViewDrawn());

    world.setCenterSupported(true);
    // Called by hand, since a change in the world does not refresh the header by itself here. The
    // next render carries out the rebuild, and the count must rise by exactly one.
    panel->refreshHeader();
    world.render();
    EXPECT_EQ(panel->headerRebuildRequests(), requests + 1);
    EXPECT_NE(panel->threeDView->channelButtonList(), buttons);
    EXPECT_FALSE(panel->threeDView->channelButtonList().at(OV3DView::kCenterTag)->isHidden());
}

// The quality switch stays hidden but works and is kept in step; its first use marks its tutorial as seen.
TEST_F(SurroundPanelTest, TheHiddenQualitySwitchFlipsTheEffectsFlagDirectly) {
    // Gives both values a known start: quality off and no record of the tutorial, so each change
    // below comes from the tap.
    surround().setHighQualityMode(false);
    defaults()->removeObject(OVDefaults::kHighQualityTutorialShown);
    show();
    EXPECT_TRUE(panel->highQualityButton->isHidden());
    world.effects().clearPosted();
    // The handler is called directly because a hidden button cannot be clicked.
    panel->highQualityButtonTapped(panel->highQualityButton.get());
    EXPECT_TRUE(surround().isHighQualityMode());
    EXPECT_TRUE(defaults()->boolForKey(OVDefaults::kHighQualityTutorialShown));
    EXPECT_TRUE(world.effects().posted().empty()) << "no action object";
    // Brings the switch's own state in line with the effect's flag; the tap itself is checked on
    // the effect.
    panel->refreshHeader();
    EXPECT_EQ(panel->highQualityButton->state(), 1);
    // A second tap takes the flag back, which shows that it is flipped and not just set.
    panel->highQualityButtonTapped(panel->highQualityButton.get());
    EXPECT_FALSE(surround().isHighQualityMode());
}

// Values changed elsewhere reach the open panel through the 3D model's callback.
TEST_F(SurroundPanelTest, TheIntensitySliderFollowsChangesMadeElsewhere) {
    show();
    ASSERT_TRUE(panel->gradientSlider());
    // Sets the value on the effect's side and not through the slider, so the slider can match only
    // if the change was passed on to the open panel.
    world.effects().setValue(OV3DSurroundViewController::kSurroundIdentifier, -0.5f);
    EXPECT_FLOAT_EQ(panel->gradientSlider()->floatValue(), -0.5f);
    panel->gradientSlider()->setDoubleValue(0.25);
    // The opposite direction: the slider's value is set in code, so its action is called by hand
    // to carry 0.25 to the effect's gain.
    panel->surroundingEffectChanged(panel->gradientSlider().get());
    EXPECT_FLOAT_EQ(surround().gain(), 0.25f);
}

} // namespace
