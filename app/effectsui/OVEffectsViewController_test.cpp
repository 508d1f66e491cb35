/*
 * Drives the effects panel on a headless window server and checks what comes out: posted notices,
 * view state, view models and stored defaults. The usual path is to put the world into a state,
 * show a panel, clear the recorded notices, act by a click, a scroll or a posted notice, and then
 * compare. That order matters, because a notice from the set-up would otherwise be counted as an
 * answer to the action. Tests that loop over cases share one world and one defaults store, so each
 * case has to write again whatever an earlier one may have changed. A few tests go through the
 * installed router instead, to cover the window's life cycle, the tutorial balloon and the off
 * look.
 */
#include "app/effectsui/OVEffectsViewController.h"

#include "app/controls/OVCollectionViewController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomTextButton.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVImageButton.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVVolumeLevelIndicator.h"
#include "app/core/OVServiceFinder.h"
#include "app/core/OVServiceLocator.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVControlBoostStateAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVPitchModel.h"
#include "app/effectsui/OVEffectsCollectionViewItem.h"
#include "app/effectsui/OVPitchCollectionViewItem.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using effectsuitest::EffectsPanelWorld;

constexpr const char* kSurround = "com.lumentide.orvo3d.surroundSound";
constexpr const char* kDrc = "com.lumentide.orvo3d.drc";
constexpr const char* kSpatialStereo = "com.lumentide.orvo3d.spatial";
constexpr const char* kPitch = "com.lumentide.orvo3d.pitch";
// The indexes must keep pointing at the tiles of kDrc and kSpatialStereo: tests switch an effect
// by identifier and then look at its tile or its view model state by index.
constexpr int kDrcIndex = 2;
constexpr int kSpatialStereoIndex = 3;
// Taken from the panel itself, so the waits below stretch with the interval if it changes.
constexpr double kTick = OVEffectsViewController::kAudioLevelInterval;

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

class EffectsPanelTest : public ::testing::Test {
protected:
    // The identifiers each "ovFXSelectionNotification" carried, and the names of the panel's other notices.
    std::vector<std::vector<std::string>> selections() const {
        // One entry per notice, in the order posted. An expected {} therefore means that no notice
        // came, while {{}} means that one came with nothing selected.
        std::vector<std::vector<std::string>> list;
        for (const auto& post : world.posted()) {
            if (post.name != OVEffectsViewController::kFXSelectionNotification) {
                continue;
            }
            std::vector<std::string> identifiers;
            // A notice without an identifier array still adds an empty list, so it is counted and
            // not dropped.
            if (const fnd::Array* array = post.userInfo[OVEffectsViewController::kEffectIdentifiersKey].asArray()) {
                for (const fnd::Value& entry : *array) {
                    identifiers.push_back(entry.stringValue());
                }
            }
            list.push_back(identifiers);
        }
        return list;
    }
    std::vector<int64_t> actionEvents() const {
        std::vector<int64_t> events;
        for (const auto& post : world.posted()) {
            if (post.name == "OVActionExecutedNotification") {
                // A notice that carries no event type is recorded as -1, so an empty result means
                // that no action notice was posted at all.
                events.push_back(post.userInfo["OVActionEventType"].intValue(-1));
            }
        }
        return events;
    }
    size_t postedCount(const std::string& name) const {
        size_t count = 0;
        for (const auto& post : world.posted()) {
            count += post.name == name ? 1 : 0;
        }
        return count;
    }
    // Sends the click to the window at the view's centre instead of calling a handler, so the
    // event takes the same road as a user's.
    void click(const ui::View& view) {
        world.headless().click(world.window(), EffectsPanelWorld::centreInWindow(view));
    }
    // The delta is purely vertical. A negative one turns a knob up in these tests, a positive one
    // turns it down.
    void scroll(const ui::View& view, double deltaY) {
        world.headless().scroll(world.window(), EffectsPanelWorld::centreInWindow(view), 0, deltaY);
    }
    // An absent tile reads as not selected. A test that expects false should therefore make sure
    // separately that the tile exists.
    bool tileSelected(int index) {
        OVEffectsCollectionViewItem* tile = panel->tileAtIndex(index);
        return tile && tile->effectsButton->isSelected();
    }

    // Declared before the panel, so that on teardown the fixture drops its panel reference first,
    // while the world is still there.
    EffectsPanelWorld world;
    // In the loops a new panel is assigned over the old one. The right-hand side runs first, so
    // the fixture still holds the previous panel while showPanel works.
    std::shared_ptr<OVEffectsViewController> panel;
};

// ---- Placement and life cycle.

// The router's own road: the registered storyboard gives the real panel, laid into the main window's effects
// container; a closed window releases it, and the next show makes a new one whose notices are each handled once.
TEST_F(EffectsPanelTest, TheRouterLaysTheRealPanelIntoTheEffectsContainerAndANewOneAfterAClose) {
    OVMainWindowStartup::install();
    auto router = OVRouter::install();
    ui::StatusBar bar{false};
    router->setStatusBar(&bar);
    // Replaces the animation with one that calls its completion at once. Without it the close
    // could still be pending when the release is checked on the line after performClose.
    router->setCloseAnimation(
        [](const std::shared_ptr<ui::Window>&, ui::Rect, double, std::function<void()> done) { done(); });
    router->startAudioServices();
    router->showMainWindow();

    auto first = std::dynamic_pointer_cast<OVEffectsViewController>(router->effectsViewController());
    ASSERT_TRUE(first) << "the stand-in is not what the router made";
    OVMainContent* content = router->ov_mainViewController();
    ASSERT_TRUE(content);
    EXPECT_EQ(first->view()->superview(), content->effectsContainerView());
    // Frames follow their constraints only after a layout pass, so one is forced before the widths
    // are compared.
    content->view()->layoutSubtreeIfNeeded();
    EXPECT_EQ(first->view()->frame().size.width, content->effectsContainerView()->bounds().size.width);
    EXPECT_TRUE(first->isViewAppeared());
    EXPECT_EQ(first->collectionVC()->view()->superview(), first->collectionViewContainer.get());

    // Only a weak reference may be left before the window closes. The test's own shared pointer
    // would otherwise keep the panel alive and the expiry check would fail whatever the router
    // does.
    const std::weak_ptr<OVEffectsViewController> released = first;
    first.reset();
    router->getAppWindow()->performClose();
    EXPECT_TRUE(released.expired()) << "the router releases the panel with the window";
    router->showMainWindow();
    auto second = std::dynamic_pointer_cast<OVEffectsViewController>(router->effectsViewController());
    ASSERT_TRUE(second);

    // One set of observers: a surround-type change is answered with one selection notice, a scroll over the panel
    // moves the knob one step, however often the window came and went.
    world.setSurround(true, 0);
    // Switching surround on may itself post notices; they are dropped so that the count below
    // belongs to the one change posted next.
    world.clearPosted();
    fnd::NotificationCenter::defaultCenter().post(OVEffectsViewController::kSurroundTypeChangeNotification, nullptr,
                                                  fnd::Value{{OVEffectsViewController::kSurroundTypeKey, false}});
    EXPECT_EQ(selections().size(), 1u);
    const float before = second->threeDSurroundSlider->currentValue();
    // The notice is posted with the second panel's background view as its sender. A delta of -25
    // is worth one step of 0.2, so a handler registered twice would move the knob by 0.4 and miss
    // the tolerance.
    fnd::NotificationCenter::defaultCenter().post(OVCustomBackgroundView::kViewDidScrollNotification,
                                                  second->backgroundView.get(),
                                                  fnd::Value{{"event", fnd::Value{{"scrollingDeltaY", -25.0}}}});
    EXPECT_NEAR(second->threeDSurroundSlider->currentValue(), before + 0.2f, 1e-5);
    EXPECT_EQ(second->collectionViewContainer->subviews().size(), 1u) << "the row is laid in once";
    // Hiding and showing again keeps the same panel, unlike the close above. If appearing added
    // observers or the row a second time, the two counts after this would be 2.
    router->getAppWindow()->orderOut();
    router->getAppWindow()->orderFront();
    world.clearPosted();
    fnd::NotificationCenter::defaultCenter().post(OVEffectsViewController::kSurroundTypeChangeNotification, nullptr,
                                                  fnd::Value{{OVEffectsViewController::kSurroundTypeKey, false}});
    EXPECT_EQ(selections().size(), 1u);
    EXPECT_EQ(second->collectionViewContainer->subviews().size(), 1u);
    router->getAppWindow()->performClose();
}

// No effect is set here, so the tiles and the scroll position follow from the state a fresh world
// starts in. Changing that state can change what this test sees.
TEST_F(EffectsPanelTest, TheRowShowsFiveTilesOfTheirClassesAndScrollsToTheFirstActiveEffect) {
    panel = world.showPanel();
    ASSERT_TRUE(panel->collectionVC());
    EXPECT_EQ(panel->collectionVC()->collectionView()->numberOfItemsInSection(0), 5);
    EXPECT_TRUE(panel->pitchTile()) << "pitch is on, so the row shows its tile";
    EXPECT_TRUE(panel->collectionVC()->isLastItemVisible());
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(panel->collectionVC()->frameForIndex(index).size, (ui::Size{130, 111})) << index;
    }
}

// ---- The level meters.

TEST_F(EffectsPanelTest, TheMetersFollowTheLevelsEveryThreeTenthsOfASecondAlsoWhileTheWindowIsHidden) {
    panel = world.showPanel();
    // Hidden before any level is set, so every update checked below happens while the view is not
    // on screen.
    world.window().orderOut();
    ASSERT_FALSE(panel->isViewAppeared());
    // The order is fixed: the first meter feeds the left indicator and the second the right one.
    const auto& meters = OVServiceLocator::sharedServiceLocator().serviceFinder().audioLevelMeters();
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(panel->leftVolumeLevelSlider->maxValue(), meters[0]->maximumLevel());
    EXPECT_EQ(panel->leftVolumeLevelSlider->minValue(), meters[0]->minimumLevel());
    // The louder side changes between the two pairs, so swapped channels would show up as wrong
    // values.
    for (const auto& [left, right] : std::vector<std::pair<float, float>>{{0.3f, 0.05f}, {0.02f, 0.4f}}) {
        world.setLevels(left, right);
        // The indicator must still differ from the meter before time moves on; otherwise the
        // equality after the wait would prove nothing.
        ASSERT_NE(panel->leftVolumeLevelSlider->floatValue(), meters[0]->averageLevel());
        // One tick at most 0.3 s away, then the meter's short glide.
        world.advance(kTick + 0.2);
        EXPECT_FLOAT_EQ(panel->leftVolumeLevelSlider->floatValue(), meters[0]->averageLevel());
        EXPECT_FLOAT_EQ(panel->rightVolumeLevelSlider->floatValue(), meters[1]->averageLevel());
    }

    // Held weakly so that the test does not keep the timer alive itself.
    const std::weak_ptr<fnd::Timer> timer = panel->audioLevelTimer();
    panel.reset();
    // The fixture's reference goes first and the window's hold after it; the timer is examined
    // only when both are gone.
    world.closeWindow();
    // Either outcome will do, a destroyed timer or one that has been invalidated. The expiry test
    // comes first because lock() gives null for a destroyed timer, and the second half would then
    // dereference it.
    ASSERT_TRUE(timer.expired() || !timer.lock()->isValid()) << "the timer goes with the panel";
}

TEST_F(EffectsPanelTest, TheMetersUseTheAlternateGradientWhileControlledBoostOrDistortionModeIsOn) {
    struct Case {
        bool distortion;
        bool controlledBoost;
        bool alternate;
    };
    panel = world.showPanel();
    // One panel stays open through all three cases, so the gradient has to change in place. The
    // last two cases switch on one condition each, with the other off, to show that either is
    // enough.
    for (const Case& test : std::vector<Case>{{false, false, false}, {true, false, true}, {false, true, true}}) {
        SCOPED_TRACE(testing::Message() << test.distortion << " " << test.controlledBoost);
        // Written before the action runs, so the flag already has its new value when the action's
        // notice makes the panel choose a gradient.
        OVDefaults::sharedDefaults()->setHasDistortionModeWithState(test.distortion);
        // The action's notice reaches the panel through its volume-boost view model.
        OVControlBoostStateAction(test.controlledBoost).execute();
        EXPECT_EQ(panel->leftVolumeLevelSlider->useAlternateGradient(), test.alternate);
        EXPECT_EQ(panel->rightVolumeLevelSlider->useAlternateGradient(), test.alternate);
    }
    EXPECT_NE(panel->leftVolumeLevelSlider->alternateGradient(), panel->rightVolumeLevelSlider->alternateGradient())
        << "the right meter's colours run the other way";
}

// ---- Tile clicks.

TEST_F(EffectsPanelTest, TileClicksSwitchThroughActionsAndAnnounceTheSelection) {
    // The field unsupported counts the notices for clicks on unsupported effects, and notices
    // counts how often the interruption notice was shown. The field nightModeOn is the state
    // expected of both the view model and the tile after the click.
    struct Case {
        const char* name;
        std::function<void(EffectsPanelWorld&)> prepare;
        int index;
        std::vector<std::vector<std::string>> selections;
        size_t unsupported;
        int notices;
        bool nightModeOn;
    };
    // The last two cases differ only in the stored suppress value: with 1 the click shows 0
    // interruption notices, without it 1. Neither announces a selection, so both expect {} where
    // the first two expect {{}}.
    const std::vector<Case> cases = {
        {"an on tile switches off",
         [](EffectsPanelWorld& w) { w.setEffect(kDrc, true); },
         kDrcIndex,
         {{}},
         0,
         0,
         false},
        {"an unsupported tile switches nothing and still announces",
         [](EffectsPanelWorld& w) { w.setSupported(kDrc, false); },
         kDrcIndex,
         {{}},
         1,
         0,
         false},
        {"interrupted effects with the notice suppressed do nothing",
         [](EffectsPanelWorld& w) {
             w.interrupted = true;
             defaults()->setInteger(OVEffectsViewController::kSuppressEffectInterruptionAlertStateKey, 1);
         },
         kDrcIndex,
         {},
         0,
         0,
         false},
        {"interrupted effects show the notice and switch nothing",
         [](EffectsPanelWorld& w) { w.interrupted = true; },
         kDrcIndex,
         {},
         0,
         1,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Back to a common starting point before the case adds its own change. The suppress value
        // above all has to go: left over from the third case, it would silence the notice that the
        // fourth expects.
        world.setEffect(kDrc, false);
        world.setSupported(kDrc, true);
        world.interrupted = false;
        world.interruptNotices = 0;
        defaults()->removeObject(OVEffectsViewController::kSuppressEffectInterruptionAlertStateKey);
        test.prepare(world);
        panel = world.showPanel();
        OVEffectsCollectionViewItem* tile = panel->tileAtIndex(test.index);
        ASSERT_TRUE(tile);
        world.clearPosted();
        click(*tile->effectsButton);
        EXPECT_EQ(selections(), test.selections);
        EXPECT_EQ(postedCount(OVEffectsViewController::kUnsupportedFXClickNotification), test.unsupported);
        EXPECT_EQ(world.interruptNotices, test.notices);
        // The model and the tile are checked separately, because a button could change its look
        // although the effect did not switch.
        EXPECT_EQ(panel->effectsVM().isActiveIndexWithIndex(kDrcIndex), test.nightModeOn);
        EXPECT_EQ(tileSelected(kDrcIndex), test.nightModeOn);
    }
}

// Night Mode's stored exclusive effects hold Spatial Stereo: its tile turns normal before the action runs, then
// Night Mode is on and announced.
TEST_F(EffectsPanelTest, ATileWhoseExclusiveEffectIsOnResetsThatTileFirst) {
    // Both the running effect and the exclusive list are in place before the panel is built, and
    // the assertion after it confirms that the tile really starts out selected.
    world.setEffect(kSpatialStereo, true);
    world.setExclusive(kDrc, {kSpatialStereo});
    panel = world.showPanel();
    ASSERT_TRUE(tileSelected(kSpatialStereoIndex));
    std::vector<bool> spatialTileAtAction;
    // Looks at the tile at the moment an action reports itself. Checking after the click would
    // only show the final state, in which the tile is normal whichever step came first.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        "OVActionExecutedNotification", nullptr, nullptr,
        [&](const auto&) { spatialTileAtAction.push_back(tileSelected(kSpatialStereoIndex)); });
    world.clearPosted();
    click(*panel->tileAtIndex(kDrcIndex)->effectsButton);
    // This has to be an assertion, since front() on an empty vector is undefined. Only the first
    // entry matters, as it belongs to the earliest action.
    ASSERT_FALSE(spatialTileAtAction.empty());
    EXPECT_FALSE(spatialTileAtAction.front()) << "the exclusive tile was still selected when the action ran";
    EXPECT_TRUE(tileSelected(kDrcIndex));
    EXPECT_FALSE(panel->effectsVM().isActiveIndexWithIndex(kSpatialStereoIndex));
    // Exactly one announcement is expected, and it names Night Mode alone: Spatial Stereo has
    // already left the selection by then.
    EXPECT_EQ(selections(), (std::vector<std::vector<std::string>>{{kDrc}}));
}

// A value changed through another view model (another panel, the status menu, the phone) reaches the tile: an exact
// 0 shows as 0.01 so the knob's arc never vanishes, and the pitch tile's text follows.
TEST_F(EffectsPanelTest, ValuesChangedElsewhereMoveTheTilesKnobs) {
    world.setEffect(kDrc, true);
    panel = world.showPanel();
    // A view model separate from the panel's own, so a new value can reach the tile only by way of
    // what the two share.
    OVEffectsVM elsewhere;
    struct Case {
        int index;
        float value;
        float shown;
    };
    for (const Case& test : std::vector<Case>{{kDrcIndex, 0.0f, 0.01f}, {kDrcIndex, 0.7f, 0.7f}}) {
        elsewhere.setEffectValue(test.index, test.value);
        EXPECT_FLOAT_EQ(panel->tileAtIndex(test.index)->circularSlider->currentValue(), test.shown) << test.value;
    }
    world.setEffect(kPitch, true);
    // Shown again after pitch was switched on, so that the row is built with pitch active before
    // its tile is looked up.
    panel = world.showPanel();
    elsewhere.setEffectValue(panel->effectsVM().pitchEffectIndex(), 3.0f);
    ASSERT_TRUE(panel->pitchTile());
    EXPECT_EQ(panel->pitchTile()->pitchText->stringValue(), "3.00");
    EXPECT_FLOAT_EQ(panel->pitchTile()->circularSlider->currentValue(), 3.0f);
}

// ---- Scroll stepping.

// Pitch on at 2 with a range of 24: a delta of -10 is a step of 0.96 (3), -5 one of 0.48 (still 2), and a long
// scroll stops at the knob's end, which is also what the effect gets.
TEST_F(EffectsPanelTest, ScrollingThePitchTileStepsWholeSemitonesAndSendsTheClampedValue) {
    struct Case {
        double delta;
        float pitch;
    };
    // The first two deltas give 2 + 0.96 = 2.96, which rounds to 3, and 2 + 0.48 = 2.48, which
    // rounds back to 2. On the same scale 1000 is worth 96, far past either end from 2, so the
    // value stops at 12 or -12.
    for (const Case& test : std::vector<Case>{{-10, 3.0f}, {-5, 2.0f}, {-1000, 12.0f}, {1000, -12.0f}}) {
        SCOPED_TRACE(test.delta);
        // Each case has stored a new pitch by its end, so the start value is written again before
        // the next panel reads it.
        world.setValue(kPitch, 2.0f);
        panel = world.showPanel();
        OVPitchCollectionViewItem* tile = panel->pitchTile();
        ASSERT_TRUE(tile);
        ASSERT_FLOAT_EQ(tile->circularSlider->currentValue(), 2.0f);
        scroll(*tile->circularSlider, test.delta);
        // The model is compared as well as the knob, because a knob that clamps only its own
        // display would hide an out-of-range value sent to the effect.
        EXPECT_FLOAT_EQ(OVPitchModel::pitchValue(), test.pitch);
        EXPECT_FLOAT_EQ(tile->circularSlider->currentValue(), test.pitch);
    }
}

// Night Mode's knob ends at its effect's maximum; a long scroll must not store more than the knob shows.
TEST_F(EffectsPanelTest, ScrollingPastAKnobsEndStoresTheEndTheKnobShows) {
    world.setEffect(kDrc, true);
    panel = world.showPanel();
    OVEffectsCollectionViewItem* tile = panel->tileAtIndex(kDrcIndex);
    ASSERT_TRUE(tile);
    // The second scroll starts from the maximum that the first one reached, so it has to cross the
    // knob's whole range to arrive at the minimum.
    for (const double delta : {-1000.0, 1000.0}) {
        scroll(*tile->circularSlider, delta);
        const float shown = tile->circularSlider->currentValue();
        // The limits are read from the slider, so the test holds for whatever range the effect
        // has.
        EXPECT_EQ(shown, delta < 0 ? tile->circularSlider->maximumValue : tile->circularSlider->minimumValue);
        EXPECT_FLOAT_EQ(panel->effectsVM().getEffectParamValueForIndex(kDrcIndex), shown);
    }
}

TEST_F(EffectsPanelTest, ScrollingATileWhoseEffectIsOffChangesNothing) {
    panel = world.showPanel();
    const float before = panel->effectsVM().getEffectParamValueForIndex(kDrcIndex);
    world.clearPosted();
    // Calls the panel's handler directly instead of scrolling the slider. This way it is the
    // handler that must ignore an effect that is off, not a knob that swallows the event.
    panel->effectSliderScrolled(kDrcIndex, -100);
    EXPECT_EQ(panel->effectsVM().getEffectParamValueForIndex(kDrcIndex), before);
    EXPECT_TRUE(actionEvents().empty());
}

// ---- The surround switches.

TEST_F(EffectsPanelTest, TheSurroundSwitchesChangeModeOrStateAsThePartsSay) {
    // Mode 0 is 3D and mode 1 is spatial. The field playerSwitches lists the modes the world was
    // told to switch to, and stateAction says whether the click went through the action that turns
    // surround on or off.
    struct Case {
        const char* name;
        bool on;
        int64_t mode;
        bool spatialClick;
        bool onAfter;
        int64_t modeAfter;
        std::vector<int64_t> playerSwitches;
        bool stateAction;
        std::vector<std::vector<std::string>> selections;
    };
    // While surround is on, clicking the other mode's switch changes the mode only, with one
    // player switch and no state action. Clicking the active switch turns surround off, and
    // clicking while it is off turns it on in the clicked mode; both run the state action and
    // switch no player.
    const std::vector<Case> cases = {
        {"3D clicked while spatial plays", true, 1, false, true, 0, {0}, false, {{kSurround}}},
        {"spatial clicked while 3D plays", true, 0, true, true, 1, {1}, false, {{kSurround}}},
        {"3D clicked while 3D plays", true, 0, false, false, 0, {}, true, {{}}},
        {"spatial clicked while surround is off", false, 0, true, true, 1, {}, true, {{kSurround}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        world.setSurround(test.on, test.mode);
        // The list grows from case to case, and setting the mode may add to it too, so it is
        // emptied after the mode is set and before the click.
        world.surroundModeSwitches.clear();
        // Marks the tutorial as already seen. The last case clicks while surround is off, which
        // would otherwise bring up the set-up balloon.
        defaults()->setBool(OVEffectsViewController::kSurroundTutorialShownKey, true);
        panel = world.showPanel();
        world.clearPosted();
        // One branch is cast to the base class so that both sides of the conditional yield a
        // ui::View reference.
        click(test.spatialClick ? static_cast<ui::View&>(*panel->spatialSurroundButton) : *panel->threeDButton);
        EXPECT_EQ(panel->effectsVM().effect3DState(), test.onAfter);
        // A mode that was never stored counts as 0, that is, as 3D.
        EXPECT_EQ(panel->surroundVM()->spatialSurroundMode().value_or(0), test.modeAfter);
        EXPECT_EQ(world.surroundModeSwitches, test.playerSwitches);
        const std::vector<int64_t> events = actionEvents();
        // Only the presence of event type 3 is compared, so other actions run by the same click do
        // not disturb the result.
        EXPECT_EQ(std::count(events.begin(), events.end(), 3) > 0, test.stateAction);
        EXPECT_EQ(selections(), test.selections);
        EXPECT_EQ(panel->threeDButton->isSelected(), test.onAfter && test.modeAfter == 0);
        EXPECT_EQ(panel->spatialSurroundButton->isSelected(), test.onAfter && test.modeAfter == 1);
    }
    EXPECT_TRUE(world.effects().shouldShowTempProfile()) << "a mode change keeps the settings as the temporary profile";
}

TEST_F(EffectsPanelTest, TheSurroundSectionIsNarrowWithoutSpatialSurround) {
    struct Case {
        bool systemwide;
        bool tapPlaythrough;
        double width;
        double spacing;
    };
    // The section is wide only when systemwide audio is possible and tap playthrough is off. The
    // second and third cases each break one of these conditions, and either is enough to make it
    // narrow.
    for (const Case& test : std::vector<Case>{{true, false, 315, 15}, {false, false, 158, 0}, {true, true, 158, 0}}) {
        SCOPED_TRACE(test.width);
        world.systemwidePossible = test.systemwide;
        defaults()->setBool(OVEffectsViewController::kShouldUseTapPlaythroughKey, test.tapPlaythrough);
        panel = world.showPanel();
        EXPECT_EQ(panel->surroundBackgroundWidth->constant(), test.width);
        EXPECT_EQ(panel->effectsSectionSpacingTo3DSection->constant(), test.spacing);
        EXPECT_EQ(panel->spatialSurroundButton->isHidden(), test.width == 158);
        // The priorities are the same in both layouts. Where the two spacings conflict, the one
        // with 750 wins over the one with 250.
        EXPECT_EQ(panel->spatialSurroundTo3DSurroundLeftSpacing->priority(), 750);
        EXPECT_EQ(panel->spatialSurroundToContainerLeftSpacing->priority(), 250);
    }
}

// Channels 4 and 5 are not speakers in spatial surround: silencing one says nothing there, but does in 3D.
TEST_F(EffectsPanelTest, SomeSpeakersAreOffCountsTheChannelsOfTheModeInForce) {
    struct Case {
        int64_t mode;
        uint32_t channel;
        bool shown;
    };
    // Channel 4 is tried in both modes, so the pair shows that the mode decides and not the
    // channel alone. Channel 7 shows that 3D has channels that do not count either.
    for (const Case& test : std::vector<Case>{{1, 4, false}, {0, 4, true}, {1, 2, true}, {0, 7, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << " channel " << test.channel);
        world.setSurround(true, test.mode);
        // Writes every channel from 0 to 8, so that exactly one is off and the channel silenced by
        // the previous case is on again.
        for (uint32_t channel = 0; channel <= 8; ++channel) {
            world.setSpeaker(channel, channel != test.channel);
        }
        panel = world.showPanel();
        EXPECT_EQ(!panel->someSpeakersLabel->isHidden(), test.shown);
    }
    world.setSurround(false, 0);
    panel = world.showPanel();
    EXPECT_TRUE(panel->someSpeakersLabel->isHidden()) << "nothing to say while surround is off";
}

TEST_F(EffectsPanelTest, ScrollingOverThePanelStepsTheActiveKnobOnlyWhileSurroundIsOn) {
    struct Case {
        bool on;
        int64_t mode;
        float threeDStep;
        float spatialStep;
    };
    for (const Case& test : std::vector<Case>{{false, 0, 0, 0}, {true, 0, 0.2f, 0}, {true, 1, 0, 0.2f}}) {
        SCOPED_TRACE(testing::Message() << test.on << " " << test.mode);
        world.setSurround(test.on, test.mode);
        panel = world.showPanel();
        // Both knobs are read first and compared by difference, so each case also proves that the
        // inactive one stayed where it was.
        const float threeD = panel->threeDSurroundSlider->currentValue();
        const float spatial = panel->spatialSurroundSlider->currentValue();
        // The separator belongs to neither knob, so the scroll has to be handled by the panel as a
        // whole.
        scroll(*panel->verticalSeparator, -25);
        EXPECT_NEAR(panel->threeDSurroundSlider->currentValue() - threeD, test.threeDStep, 1e-5);
        EXPECT_NEAR(panel->spatialSurroundSlider->currentValue() - spatial, test.spatialStep, 1e-5);
    }
}

// A listed laptop's speakers cannot play surround: the switches only lead, once both were tried, to the headphone
// notice; the effect stays off.
TEST_F(EffectsPanelTest, OnAListedMacTheSwitchesOpenTheHeadphoneNoticeAndSwitchNothing) {
    world.setSurround(false, 0);
    // The speaker profile and the model name are both set before the panel is shown, so it starts
    // out knowing that surround cannot play here.
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    world.macModel = "MacBookAir4,2";
    panel = world.showPanel();
    world.clearPosted();
    click(*panel->threeDButton);
    EXPECT_TRUE(panel->threeDTapped());
    // One click only records that this switch was tried; the notice waits for the other.
    EXPECT_FALSE(panel->headPhoneAlertPopOver());
    click(*panel->spatialSurroundButton);
    ASSERT_TRUE(panel->headPhoneAlertPopOver()) << "both tried: the notice opens";
    const auto presented = panel->presentedViewControllers();
    EXPECT_NE(std::find(presented.begin(), presented.end(), panel->headPhoneAlertPopOver()), presented.end());
    EXPECT_TRUE(actionEvents().empty()) << "nothing was switched";
    // Each click still announces the selection, and since nothing is on, the result is two notices
    // with empty lists.
    EXPECT_EQ(selections(), (std::vector<std::vector<std::string>>{{}, {}}));
    EXPECT_FALSE(panel->effectsVM().effectSurroundState());
}

// Both switches share "SurroundTutorialShown": the first click with surround off shows its balloon, and no later
// click of either shows another.
TEST_F(EffectsPanelTest, TheSurroundSetUpBalloonShowsOnceForBothSwitches) {
    // The balloon is found through the router's tutor, so the router has to be installed before
    // the first click.
    OVMainWindowStartup::install();
    auto router = OVRouter::install();
    world.setSurround(false, 0);
    panel = world.showPanel();
    click(*panel->spatialSurroundButton);
    ASSERT_TRUE(router->onScreenTutor());
    EXPECT_EQ(router->onScreenTutor()->shownBalloons().size(), 1u);
    EXPECT_TRUE(defaults()->boolForKey(OVEffectsViewController::kSurroundTutorialShownKey));
    const auto first = router->onScreenTutor();
    // This click lands on the active switch and so turns surround off again. The 3D click after it
    // therefore starts from the same state as the very first one, and only the stored flag holds
    // back another balloon.
    click(*panel->spatialSurroundButton);
    click(*panel->threeDButton);
    EXPECT_EQ(router->onScreenTutor(), first) << "no second balloon";
}

// ---- Soft rendering.

TEST_F(EffectsPanelTest, SoftRenderingShowsItsLabelsForTwoSecondsThenFadesThem) {
    world.setSurround(true, 0);
    panel = world.showPanel();
    ASSERT_FALSE(panel->softRenderButton->isHidden()) << "surround on a headphone offers soft rendering";
    EXPECT_EQ(panel->softRenderLabel->alphaValue(), 0.0);
    click(*panel->softRenderButton);
    EXPECT_TRUE(defaults()->boolForKey(OVEffectsViewController::kSofRenderingStateKey));
    EXPECT_EQ(panel->softRenderOnOffLabel->stringValue(), "ON");
    EXPECT_EQ(panel->softRenderLabel->alphaValue(), 1.0);
    // Stops just short of the two seconds, when the labels must still be fully opaque. The further
    // 0.5 s brings the clock to 2.4 s, which leaves 0.4 s for the fade to finish.
    world.advance(1.9);
    EXPECT_EQ(panel->softRenderOnOffLabel->alphaValue(), 1.0);
    world.advance(0.5);
    EXPECT_EQ(panel->softRenderLabel->alphaValue(), 0.0);
    EXPECT_EQ(panel->softRenderOnOffLabel->alphaValue(), 0.0);

    // The second click has to flip both the stored state and the text back, which shows that the
    // button toggles and does not just switch on.
    click(*panel->softRenderButton);
    EXPECT_FALSE(defaults()->boolForKey(OVEffectsViewController::kSofRenderingStateKey));
    EXPECT_EQ(panel->softRenderOnOffLabel->stringValue(), "OFF");
}

// ---- Tool tips.

TEST_F(EffectsPanelTest, TheSurroundToolTipsShowTheSeventhHotkeyAndGoWithoutOne) {
    panel = world.showPanel();
    auto tip = OVToolTipService::shared()->registeredToolTip("ThreeDButtonToolTip");
    ASSERT_TRUE(tip);
    ASSERT_TRUE(tip->hotKeys);
    EXPECT_EQ(*tip->hotKeys, std::vector<std::string>{"Ctrl+Alt+6"});

    // Leaves the entries 0 to 5, so the seventh one, at index 6, no longer exists.
    world.hotKeys.resize(6);
    // Registers the tips again on the open panel. The tip is then fetched anew, because the one
    // held so far describes the earlier registration.
    panel->update3DSection();
    tip = OVToolTipService::shared()->registeredToolTip("ThreeDButtonToolTip");
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->hotKeys) << "a short list leaves the tip without a shortcut";
}

// ---- The effects' power.

TEST_F(EffectsPanelTest, SwitchingTheEffectsOffElsewhereShowsTheRoutersOffLookAlsoWithoutAPanel) {
    OVMainWindowStartup::install();
    auto router = OVRouter::install();
    ui::StatusBar bar{false};
    router->setStatusBar(&bar);
    router->showMainWindow();
    std::vector<bool> looks;
    OVVolumeBoostPanel* boost = router->volumeBoostViewController().get();
    ASSERT_TRUE(boost && boost->orvoButton());
    // The window is hidden before the state changes, so the look has to follow without a panel on
    // screen.
    router->getAppWindow()->orderOut();
    for (bool on : {false, true}) {
        // Stored before the notice goes out, so whoever answers the notice already reads the new
        // state.
        defaults()->setBool("kOrvoState", on);
        fnd::NotificationCenter::defaultCenter().post("OVActionExecutedNotification", nullptr,
                                                      fnd::Value{{"OVActionEventType", 14}});
        looks.push_back(!boost->orvoButton()->isHidden());
    }
    // The button is hidden after switching off and visible after switching on. Trying both
    // directions rules out a button that merely stays hidden.
    EXPECT_EQ(looks, (std::vector<bool>{false, true}));
}

} // namespace
