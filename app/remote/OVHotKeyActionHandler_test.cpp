/*
 * Feeds action numbers to the handler and checks what comes out: action events, stored settings,
 * feedback, window requests and sounds. The fixture puts a counting router and an indicator into
 * the process-wide places where the handler looks for them, and notes notifications in their order
 * of arrival. Its tests script the modal window query, so the application's own modal session
 * plays no part. A separate test at the end runs the threaded start against its own hotkey world.
 */
#include "app/remote/OVHotKeyActionHandler.h"

#include "app/core/OVRouterBase.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVVolumeBoostAction.h"
#include "app/effects/OVVolumeChangeAction.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVProfileStore.h"
#include "app/remote/OVActionFeedbackIndicator.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyHandler.h"
#include "app/remote/testsupport/HotKeysTestWorld.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/HotKeyCenterSimulated.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace oveffects;

// Counts the main-window requests.
class WindowRouter : public OVRouterBase {
public:
    void showMainWindow() override { ++windowShows; }
    int windowShows = 0;
};

class OVHotKeyActionHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The router and the indicator's provider are shared by the process, so TearDown has to
        // take both out again or later tests would reach this fixture's objects.
        OVRouterBase::setShared(router);
        indicator->setVolumeChangeSound([this] { ++sounds; });
        OVServiceEnvironment::setActionFeedbackIndication([indicator = indicator] { return indicator; });
        auto& center = fnd::NotificationCenter::defaultCenter();
        // Both names feed one list, which lets a test compare when the preset notice came and when
        // the action was executed.
        for (const char* name : {"PresetChangeThroughHotkey", OVActionEvents::kActionExecutedNotification}) {
            observations.push_back(center.addObserver(name, nullptr, nullptr, [this](const auto& notification) {
                order.push_back(notification.name);
                if (notification.name == "PresetChangeThroughHotkey") {
                    presetNoticeObject = notification.object;
                }
            }));
        }
    }

    void TearDown() override {
        // The observers' callbacks write into this fixture, so they are let go before the rest is
        // taken down.
        observations.clear();
        indicator->removeFeedback();
        OVServiceEnvironment::setActionFeedbackIndication({});
        OVRouterBase::setShared(nullptr);
    }

    // Reads the stored setting directly, so the checks do not lean on the handler's own reading.
    // The setting must exist in the active profile, since the result is used without a test.
    bool settingState(const char* identifier) {
        return OVProfileStore::settingWithIdentifier(home.store().activeProfile(), identifier)
            ->value("state")
            .boolValue();
    }
    OVGainLift& booster() { return *home.audioSystem().activeList().gainLift(); }
    // Writes the defaults key directly, so a test can set the switch without running an action.
    void setEffectsOn(bool on) { fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", on); }
    bool effectsOn() { return fnd::UserDefaults::standardUserDefaults()->boolForKey("kOrvoState"); }
    // Whether a feedback was asked for since the last call: the indicator's removal timer runs after every show.
    bool takeFeedback() {
        const bool shown = indicator->timer() != nullptr;
        // Takes the shown feedback away, so the next call does not count it again.
        indicator->removeFeedback();
        return shown;
    }

    // Declared first, so the manual clock is in place before the home and the indicator are built
    // and goes after them.
    fnd::ScopedManualClock clock;
    effectstest::ActionsTestHome home;
    std::shared_ptr<WindowRouter> router = std::make_shared<WindowRouter>();
    std::shared_ptr<OVActionFeedbackIndicator> indicator = std::make_shared<OVActionFeedbackIndicator>();
    OVHotKeyActionHandler handler;
    int sounds = 0;
    std::vector<std::string> order;
    const void* presetNoticeObject = nullptr;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations;
};

TEST_F(OVHotKeyActionHandlerTest, EachPositionRunsItsActionOnlyWhileItMay) {
    // One row holds the position and the two conditions, then the expected event numbers, feedback
    // and window requests. The rows share one home, so a toggle in one row leaves its state to the
    // next; only the effects switch and the modal answer are set anew.
    struct Case {
        int64_t action;
        bool effectsOn;
        bool modal;
        std::vector<int64_t> events;
        bool feedback;
        int windowShows;
    };
    // Positions 1, 2 and 5 appear here only with the effects off, where they must do nothing.
    // Position 0 opens the window but gives no feedback, while 7 works and gives feedback in both
    // states of the switch.
    const std::vector<Case> cases = {
        {0, true, false, {}, false, 1},
        {0, false, false, {}, false, 1},
        {3, true, false, {0}, true, 0},
        {4, true, false, {1}, true, 0},
        {6, true, false, {3}, true, 0},
        {7, true, false, {14}, true, 0},
        // With the effects off only the window and the power switch work.
        {1, false, false, {}, false, 0},
        {2, false, false, {}, false, 0},
        {3, false, false, {}, false, 0},
        {4, false, false, {}, false, 0},
        {5, false, false, {}, false, 0},
        {6, false, false, {}, false, 0},
        {7, false, false, {14}, true, 0},
        // A modal window stops everything.
        {0, true, true, {}, false, 0},
        {7, true, true, {}, false, 0},
        {3, true, true, {}, false, 0},
        // Auto-repeats and values past the list.
        {0x85, true, false, {}, false, 0},
        {0x87, true, false, {}, false, 0},
        {8, true, false, {}, false, 0},
        {-1, true, false, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " on " << c.effectsOn << " modal " << c.modal);
        setEffectsOn(c.effectsOn);
        handler.setModalWindowQuery([modal = c.modal] { return modal; });
        // Comes after the switch is set and before the action, so the events compared below belong
        // to this row alone.
        home.clearPosted();
        router->windowShows = 0;
        handler.handleAction(c.action);
        EXPECT_EQ(home.events(), c.events);
        EXPECT_EQ(takeFeedback(), c.feedback);
        EXPECT_EQ(router->windowShows, c.windowShows);
    }
}

TEST_F(OVHotKeyActionHandlerTest, SwitchesFlipTheStoredStates) {
    handler.setModalWindowQuery([] { return false; });
    // The starting states are read, not assumed, so the test holds whichever way the profile
    // begins.
    const bool eq = settingState(kEqualizerIdentifier);
    const bool surround = settingState(kSurroundSoundIdentifier);
    const bool boost = settingState(kGainLiftIdentifier);
    handler.handleAction(OVHotKeysDefaults::EHotKeyActionEqualizerState);
    handler.handleAction(OVHotKeysDefaults::EHotKeyAction3DState);
    handler.handleAction(OVHotKeysDefaults::EHotKeyActionVolumeBoostState);
    EXPECT_EQ(settingState(kEqualizerIdentifier), !eq);
    EXPECT_EQ(settingState(kSurroundSoundIdentifier), !surround);
    EXPECT_EQ(settingState(kGainLiftIdentifier), !boost);
    // The boost switch confirms itself with the volume sound; the others do not.
    EXPECT_EQ(sounds, 1);

    // The second press has to work while the effects are off, which it can because the power
    // action is handled before the effects check.
    handler.handleAction(OVHotKeysDefaults::EHotKeyActionPowerState);
    EXPECT_FALSE(effectsOn());
    handler.handleAction(OVHotKeysDefaults::EHotKeyActionPowerState);
    EXPECT_TRUE(effectsOn());
}

TEST_F(OVHotKeyActionHandlerTest, ABoostStepSwitchesTheBoosterOnFirstAndStaysWithinItsRange) {
    handler.setModalWindowQuery([] { return false; });
    const float maximum = booster().maximumValue();
    ASSERT_GT(maximum, 1.1f);
    // A step is one sixteenth of the range from 1 to the maximum; with a maximum of 3 it would be
    // (3 - 1) * 0.0625 = 0.125.
    const float step = (maximum - 1.0f) * 0.0625f;

    OVVolumeBoostAction(false).execute();
    home.clearPosted();
    handler.handleAction(OVHotKeysDefaults::EHotKeyActionBoostLevelUp);
    // Event 0 from the switch comes before event 4 from the step: the booster is turned on first
    // and then moved.
    EXPECT_EQ(home.events(), (std::vector<int64_t>{0, 4}));
    EXPECT_TRUE(settingState(kGainLiftIdentifier));
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(takeFeedback());

    struct Case {
        float from;
        int64_t action;
        float expected;
    };
    // The first two cases start half a step from a limit, so a full step would pass it and must
    // stop there. With a maximum of 3, up from 2.9375 gives 3, not 3.0625, and down from 1.0625
    // gives 1, not 0.9375. The third has room and moves a whole step, from 1.5 to 1.375.
    for (const Case& c : {Case{maximum - step / 2, OVHotKeysDefaults::EHotKeyActionBoostLevelUp, maximum},
                          Case{1.0f + step / 2, OVHotKeysDefaults::EHotKeyActionBoostLevelDown, 1.0f},
                          Case{1.5f, OVHotKeysDefaults::EHotKeyActionBoostLevelDown, 1.5f - step}}) {
        OVVolumeChangeAction(c.from).execute();
        home.clearPosted();
        handler.handleAction(c.action);
        // Only event 4 now: the booster is already on, so no switch action runs before the step.
        EXPECT_EQ(home.events(), (std::vector<int64_t>{4})) << c.from;
        EXPECT_NEAR(booster().gain(), c.expected, 1e-5) << c.from;
    }
}

TEST_F(OVHotKeyActionHandlerTest, TheNextPresetWrapsAfterTheEditorHeardOfIt) {
    handler.setModalWindowQuery([] { return false; });
    OVPresetStore& presets = home.presets();
    const auto all = presets.allPresets();
    ASSERT_GE(all.size(), 2u);
    // Starting at the last preset forces the wrap to the first. The check for at least two presets
    // makes sure that these differ, or standing still would pass too.
    presets.setActivePreset(all.back());
    home.clearPosted();
    handler.handleAction(OVHotKeysDefaults::EHotKeyActionEqualizerPreset);
    EXPECT_EQ(home.activePresetIdentifier(), all.front()->presetIdentifier());
    ASSERT_FALSE(order.empty());
    // The notice at the front and the executed action at the back show that the editor hears of
    // the change before the action is reported.
    EXPECT_EQ(order.front(), "PresetChangeThroughHotkey");
    EXPECT_EQ(order.back(), OVActionEvents::kActionExecutedNotification);
    EXPECT_EQ(presetNoticeObject, &handler);
    EXPECT_TRUE(takeFeedback());
}

// The start: a short thread asks for trust without a prompt, then the main thread takes the hotkeys as the switch
// says.
TEST(OVHotKeyActionHandlerStartTest, BeginningMakesTheHandlerTheDelegateAndRegistersWhenSwitchedOn) {
    fnd::ScopedManualClock clock;
    for (const int64_t state : {int64_t{1}, int64_t{0}}) {
        SCOPED_TRACE(state);
        remotetest::HotKeysTestWorld world;
        // Set before the start, because the switch is read when ov_startHandling registers the
        // hotkeys.
        OVHotKeysDefaults::sharedHotkeyDefaults()->setHotKeysState(state);
        // Only growth over this count matters, so registrations made before the start do not
        // disturb the check.
        const int before = world.hotKeyCenter().addCount();
        OVHotKeyActionHandler handler;
        handler.beginActionHandling();
        OVHotkeyHandler* hotkeys = OVHotkeyHandler::sharedHotKeyHandler();
        // The start thread hands over to the main queue; bounded only against a fault.
        ASSERT_TRUE(fnd::test::eventually([&] { return hotkeys->delegate() == &handler; }));
        EXPECT_EQ(world.hotKeyCenter().addCount() > before, state == 1);
        EXPECT_EQ(hotkeys->mode(), state == 1 ? OVHotkeyHandler::Mode::Recording : OVHotkeyHandler::Mode::Off);
        // The hotkey handler is reached through a shared pointer that outlives this loop's local
        // handler. The hotkeys are disabled and the delegate cleared before that handler goes out
        // of scope, so no pointer to it stays behind.
        hotkeys->disableHotKeys();
        hotkeys->setDelegate(nullptr);
    }
}

} // namespace
