/*
 * Drives the per-application preset memory end to end: simulated applications play into the
 * driver, the controller picks up the changed playing state, and its timers, run by a manual
 * clock, decide when a preset is recorded or applied. The fixture replaces the environment's
 * preset hooks with lambdas over its own fields, so a preset change, its announcement and the
 * feedback it triggers all come back to the test. Driver time and the manual clock are advanced
 * separately: first the playing state has to settle and be read, then the controller's wait can
 * run out. Two further tests work without the driver, one on the length of the wait with several
 * players, one on which announcements lead to feedback.
 */
#include "app/volume/OVAppwideVolumeController.h"

#include "app/effects/OVActionEvents.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "app/volume/OVAppPresetRememberNotifyService.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volume/testsupport/VolumeTestWorld.h"
#include "driver/testsupport/DriverTestFixture.h"
#include "engine/effects/LTDataStore.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/testsupport/BusServiceThread.h"

#include <gtest/gtest.h>

namespace {

using sys::test::applicationScope;
using volumetest::VolumeTestWorld;

// Builds the user info of an action announcement. A null executor leaves the key out altogether,
// which is how these tests express a change made by the user rather than by the controller.
fnd::Value executedNotice(int64_t event, const void* executor) {
    fnd::Value info{{OVActionEvents::kActionEventTypeKey, fnd::Value(event)}};
    if (executor) {
        info.set(OVActionEvents::kActionEventExecutorKey, OVActionEvents::executorValue(executor));
    }
    return info;
}

// Applications A and B (and a system agent whose bundle id never counts) play into the real driver; presets are
// applied through the environment's action entry, which announces them as the action does; time is the manual
// clock's.
class PresetMemoryTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fnd::UserDefaults::resetStandardUserDefaults();
        OVVolumeEnvironment::reset();
        // Switched on before the controller exists, so the tests start with the memory active; the
        // test of the off state turns it off again itself.
        OVDefaults::sharedDefaults()->setEnableAutoSwitchToLastPreset(true);
        world.addProcess({1100, VolumeTestWorld::kServiceManager, "app-a", applicationScope("org.example.A", 1100)},
                         "org.example.A", "A");
        world.addProcess({1200, VolumeTestWorld::kServiceManager, "app-b", applicationScope("org.example.B", 1200)},
                         "org.example.B", "B");
        world.addProcess({1300, VolumeTestWorld::kServiceManager, "agent", applicationScope("org.example.Agent", 1300)},
                         "org.example.Agent", "Agent");
        a = makeApp(1100, "org.example.A", hal::Signal());
        b = makeApp(1200, "org.example.B", hal::Signal());
        agent = makeApp(1300, "com.apple.controlcenter", hal::Signal());

        // Reads the field at each call, so a later change of active is seen without installing the
        // hook again.
        OVVolumeEnvironment::setActivePresetIdentifier([this] { return std::optional(active); });
        OVVolumeEnvironment::setPresetExists([](const std::string& id) { return id != "deleted"; });
        // Stands in for the real preset change. The field is set before the announcement goes out,
        // so an observer that asks for the active preset meanwhile gets the new one, and the
        // executor is passed on so that observers can tell the controller's change from the
        // user's.
        OVVolumeEnvironment::setApplyPresetChange([this](const std::string& id, const void* executor) {
            applied.push_back(id);
            active = id;
            fnd::NotificationCenter::defaultCenter().post(OVActionEvents::kActionExecutedNotification, nullptr,
                                                          executedNotice(7, executor));
        });
        OVVolumeEnvironment::setShowActionFeedback([this](int64_t type, bool force) {
            feedback.push_back(type);
            EXPECT_TRUE(force);
        });
        // Counts only updates posted by this test's controller: the comparison adds 1 for a match
        // and 0 otherwise.
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, OVAppwideVolumeController::kActiveClientListUpdateNotification, nullptr,
            [this](const auto& notification) { activeUpdates += notification.object == controller.get(); });

        controller = OVAppwideVolumeController::create(device(), world.workspace());
        controller->startService();
        // The first list is built in the background and stored through the main queue, so the main
        // loop has to be pumped before the list can appear.
        ASSERT_TRUE(sys::test::pumpMainUntil([&] { return controller->audioClientList() != nullptr; }));
        notifier.applicationDidFinishLaunching({}, [] {});
    }
    void TearDown() override {
        // The observer and the environment hooks capture the fixture, so both are taken away
        // before it is destroyed. The service is stopped and the applications are released while
        // the driver fixture is still up.
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        controller->stopService();
        controller.reset();
        a.reset();
        b.reset();
        agent.reset();
        OVVolumeEnvironment::reset();
        DriverTest::TearDown();
    }

    // Lets the driver close two windows of I/O (a change shows in the window after the one it happened in) and waits
    // until the controller has read the new playing state.
    void settlePlayingState() {
        // Taken before time moves, so an update that arrives while the host is being advanced or
        // flushed still counts as new.
        const int before = activeUpdates;
        host().advance(4.5);
        host().flush();
        ASSERT_TRUE(sys::test::pumpMainUntil([&] { return activeUpdates > before; }));
    }
    // Plays the user's choice: the active preset changes first, then the announcement goes out
    // without an executor.
    void userPicks(const std::string& preset) {
        active = preset;
        fnd::NotificationCenter::defaultCenter().post(OVActionEvents::kActionExecutedNotification, nullptr,
                                                      executedNotice(7, nullptr));
    }
    // A mapping that was never written reads as an empty dictionary, so callers need no separate
    // check for it.
    fnd::Dictionary memory() {
        return fnd::UserDefaults::standardUserDefaults()
            ->dictionaryForKey(OVAppwideVolumeController::kAppPresetMappingKey)
            .value_or(fnd::Dictionary());
    }
    std::string presetOf(const std::string& id) {
        // Held in a local because memory() returns by value; an iterator into the temporary would
        // dangle.
        const fnd::Dictionary mapping = memory();
        const auto found = mapping.find(id);
        return found == mapping.end() ? std::string() : found->second.stringValue();
    }

    // Declared first, so manual time is in place before the members below are built and stays
    // until they are gone.
    fnd::ScopedManualClock clock;
    settings::test::TemporaryHome home;
    VolumeTestWorld world;
    std::unique_ptr<drivertest::SimulatedApp> a, b, agent;
    std::shared_ptr<OVAppwideVolumeController> controller;
    OVAppPresetRememberNotifyService notifier;
    std::string active = "P1";
    std::vector<std::string> applied;
    std::vector<int64_t> feedback;
    int activeUpdates = 0;
};

TEST_F(PresetMemoryTest, TheNewestPlayingApplicationDecidesThePreset) {
    ASSERT_EQ(a->start(), 0);
    // The agent plays as well, yet A is recorded after the 4 s of a lone player, which shows that
    // the agent isn't counted.
    ASSERT_EQ(agent->start(), 0);
    settlePlayingState();
    clock->advance(4.0);
    EXPECT_EQ(presetOf("org.example.A"), "P1") << "A plays alone while P1 is active";
    EXPECT_TRUE(applied.empty());

    userPicks("P2");
    EXPECT_EQ(presetOf("org.example.A"), "P2");

    ASSERT_EQ(b->start(), 0);
    settlePlayingState();
    clock->advance(4.0);
    EXPECT_EQ(presetOf("org.example.B"), "") << "two play: the update waits 15 s more";
    EXPECT_TRUE(controller->hasPendingRememberPresetTimer());
    // With two players the waits add up: 4 s to settle plus 15 s, so B is recorded 19 s after the
    // update. B has no entry yet, so it takes the active P2 and no preset is applied.
    clock->advance(15.0);
    EXPECT_EQ(presetOf("org.example.B"), "P2") << "B is given the active preset";
    EXPECT_TRUE(applied.empty()) << "and nothing changes";
    EXPECT_EQ(controller->currentActiveClientBundleIds(), (std::vector<std::string>{"org.example.A", "org.example.B"}));

    // The choice goes to B, the newest player; A keeps P2, which the return to A below depends on.
    userPicks("P3");
    EXPECT_EQ(presetOf("org.example.B"), "P3");
    EXPECT_EQ(presetOf("org.example.A"), "P2");

    b->stop();
    settlePlayingState();
    // Stops 0.1 s short of the 4 s wait, so the two steps together pin its length and show that a
    // lone player gets no extra 15 s.
    clock->advance(3.9);
    EXPECT_TRUE(applied.empty());
    clock->advance(0.1);
    EXPECT_EQ(applied, (std::vector<std::string>{"P2"})) << "A plays on alone: its preset returns";
    EXPECT_EQ(presetOf("org.example.A"), "P2") << "the controller's own change is not recorded again";
    EXPECT_EQ(feedback, (std::vector<int64_t>{OVAppPresetRememberNotifyService::kPresetChangeFeedback}))
        << "the remembered preset is shown";
    EXPECT_FALSE(memory().contains("org.example.Agent")) << "eliminated bundle ids never enter";
    a->stop();
    agent->stop();
}

TEST_F(PresetMemoryTest, SwitchedOffNothingIsRecordedOrAppliedButTimersRun) {
    // Turned off after the service has started, so the setting has to be honoured while running.
    // The timer and the list of playing applications carry on; only recording and applying stop.
    OVDefaults::sharedDefaults()->setEnableAutoSwitchToLastPreset(false);
    ASSERT_EQ(a->start(), 0);
    settlePlayingState();
    EXPECT_TRUE(controller->hasPendingRememberPresetTimer());
    clock->advance(4.0);
    userPicks("P2");
    EXPECT_TRUE(memory().empty());
    EXPECT_EQ(controller->currentActiveClientBundleIds(), (std::vector<std::string>{"org.example.A"}));
    a->stop();
}

TEST_F(PresetMemoryTest, ADeletedPresetIsNotAppliedAndItsEntryStays) {
    // Written before A plays, so the controller finds an entry whose preset the environment hook
    // reports as missing. The entry must survive, not be replaced by the active P1.
    fnd::UserDefaults::standardUserDefaults()->setDictionary(OVAppwideVolumeController::kAppPresetMappingKey,
                                                             {{"org.example.A", fnd::Value("deleted")}});
    ASSERT_EQ(a->start(), 0);
    settlePlayingState();
    clock->advance(4.0);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(presetOf("org.example.A"), "deleted");
    a->stop();
}

TEST(PresetMemoryDelay, TheDevelopersFileCountsOnlyWhileTestFilesAreOn) {
    settings::test::TemporaryHome home;
    const std::string file = fnd::Paths::home() + "/Desktop/remember_preset.plist";
    // Returns nothing, as the ASSERT macros require; a failed one leaves this lambda, not the test
    // around it.
    auto write = [&](const fnd::Value& value) {
        ASSERT_TRUE(fnd::FileSystem::createDirectories(fnd::Paths::home() + "/Desktop"));
        auto bytes = fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(file, *bytes));
    };
    struct Case {
        const char* what;
        bool switchOn;
        std::optional<fnd::Value> contents;
        double delay;
    };
    // A file without a timer gives 0, not the default 15, which applies when there is no file or
    // the switch is off. Values outside the range are clamped: 100000 becomes 300 and -5 becomes
    // 0.
    const Case cases[] = {
        {"no file", true, std::nullopt, 15},
        {"a file, test files off", false, fnd::Value{{"timer", fnd::Value(30)}}, 15},
        {"a file, test files on", true, fnd::Value{{"timer", fnd::Value(30)}}, 30},
        {"no timer in it", true, fnd::Value::dictionary(), 0},
        {"too long", true, fnd::Value{{"timer", fnd::Value(100000)}}, 300},
        {"negative", true, fnd::Value{{"timer", fnd::Value(-5)}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case wrote, so a case without contents really runs without a
        // file.
        fnd::FileSystem::remove(file);
        if (c.contents) {
            write(*c.contents);
        }
        fnd::UserDefaults::standardUserDefaults()->setBool(LTDataStore::kDeveloperTestFilesKey, c.switchOn);
        EXPECT_EQ(OVAppwideVolumeController::severalPlayersDelay(), c.delay);
    }
}

TEST(PresetReminder, ShowsFeedbackOnlyForPresetsTheControllerApplied) {
    settings::test::TemporaryHome home;
    OVVolumeEnvironment::reset();
    std::vector<std::pair<int64_t, bool>> shown;
    OVVolumeEnvironment::setShowActionFeedback([&](int64_t type, bool force) { shown.emplace_back(type, force); });
    OVAppPresetRememberNotifyService service;
    bool completed = false;
    service.applicationDidFinishLaunching({}, [&] { completed = true; });
    EXPECT_TRUE(completed);
    // Never started: the reminder only needs a live controller to recognise as executor.
    const auto controller = OVAppwideVolumeController::create(0, VolumeTestWorld().workspace());
    const int other = 0;
    auto post = [](fnd::Value info) {
        fnd::NotificationCenter::defaultCenter().post(OVActionEvents::kActionExecutedNotification, nullptr,
                                                      std::move(info));
    };
    // Each of these four lacks something: an executor, an executor that is a controller, the right
    // event type (3 instead of 7), or any keys at all.
    post(executedNotice(7, nullptr));
    post(executedNotice(7, &other));
    post(executedNotice(3, controller.get()));
    post({});
    EXPECT_TRUE(shown.empty());
    post(executedNotice(7, controller.get()));
    EXPECT_EQ(shown, (std::vector<std::pair<int64_t, bool>>{{5, true}}));
    service.applicationWillTerminate({});
    // The same announcement that was shown before adds nothing after termination, so the count
    // stays at 1.
    post(executedNotice(7, controller.get()));
    EXPECT_EQ(shown.size(), 1u);
    // Drops the feedback hook, which refers to the local vector, before that goes out of scope.
    OVVolumeEnvironment::reset();
}

} // namespace
