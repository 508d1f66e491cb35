/*
 * Checks the director's life cycle and its choice of output devices against simulated hardware.
 * The tests begin and end it repeatedly, counting queue saves and registered observers, and then
 * report device changes to it and look at the resulting default output, system-wide state and
 * notices. The fixture's counters keep running through a test, so expected values are totals and
 * not values per step. The pre-amplifier factor is a plain calculation and is tested from a table
 * without a fixture.
 */
#include "app/director/OrvoDirector.h"

#include "app/director/testsupport/DirectorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using directortest::DirectorTest;

TEST_F(DirectorTest, EndRunsOnlyAfterBeginAndSavesTheQueueOncePerRun) {
    // An end without a begin must not save the queue, since no run has restored it yet.
    director.end();
    EXPECT_EQ(queueSaves, 0);
    EXPECT_EQ(helperEnds, 0);

    // The counters carry on across both passes, so each must equal the number of the pass. The
    // second pass also shows that the director can begin again after an end.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        director.begin();
        ASSERT_TRUE(director.hasBegun());
        ASSERT_TRUE(director.systemPlayer());
        EXPECT_EQ(queueRestores, run);
        director.end();
        EXPECT_EQ(queueSaves, run);
        EXPECT_FALSE(director.systemPlayer());
        // A second end after the first changes nothing.
        director.end();
        EXPECT_EQ(queueSaves, run);
    }
    EXPECT_EQ(helperEnds, 2);
}

TEST_F(DirectorTest, EachObserverIsHeldOnceAcrossInterruptionsGrantsAndASecondBegin) {
    director.begin();
    director.begin();
    // Each round interrupts playback and grants access once more, both of them points where an
    // observer could be registered a second time.
    for (int i = 0; i < 3; ++i) {
        fnd::NotificationCenter::defaultCenter().post(OVSystemPlayer::kPlaythroughInterruptedNotification);
        SimulatedDevices::settle();
        director.applyDeviceAccess(true);
    }
    ASSERT_TRUE(director.systemPlayer());
    for (const char* name :
         {OrvoDirector::kWorkspaceMonoChannelStateChangeNotification,
          OVSystemPlayer::kPlaythroughInterruptedNotification, OrvoDirector::kPlaythroughApproachDidChangeNotification,
          OrvoDirector::kDriverVolumeUpdateNotification, OrvoDirector::kActiveAccountSetNotification,
          OrvoDirector::kOrvoDeviceUninstalledNotification}) {
        EXPECT_EQ(director.observerCount(name), 1u) << name;
    }
    // The headphone-type handler is made once and kept across every grant.
    const auto handler = director.hdphTypeHandler();
    ASSERT_TRUE(handler);
    // Withdrawing access drops the observer for the uninstalled device and ends system-wide
    // playback, but the handler must remain the same object.
    director.applyDeviceAccess(false);
    EXPECT_EQ(director.hdphTypeHandler(), handler);
    EXPECT_EQ(director.observerCount(OrvoDirector::kOrvoDeviceUninstalledNotification), 0u);
    EXPECT_FALSE(director.isSystemWideEnabled());
    director.end();
    EXPECT_EQ(director.observerCount(OVSystemPlayer::kPlaythroughInterruptedNotification), 0u);
}

TEST_F(DirectorTest, OnlyTheUpdateToTheResetVersionCentresTheBalanceAndOnlyOnce) {
    struct Case {
        const char* version;
        bool alreadyReset;
        bool resets;
    };
    // The version has to match as a whole: 2.2 resets the balance, while 2.2.1 and 2.20 start with
    // the same characters and do not. The second case has the right version, but its stored flag
    // says that the reset has already been done.
    for (const Case& c : {Case{"2.2", false, true}, Case{"2.2", true, false}, Case{"2.2.1", false, false},
                          Case{"2.20", false, false}}) {
        SCOPED_TRACE(c.version);
        int resets = 0;
        OrvoDirector::Links links;
        links.manager = manager;
        links.restoreAutoEQState = [] {};
        links.applicationShortVersion = [&c] { return std::string(c.version); };
        // The shared queue's own restore and save reach the media store, which these cases do not set up.
        links.restoreQueue = [] {};
        links.saveQueue = [] {};
        // Counts into a variable of this pass, so the director must be finished with the link
        // before the pass ends.
        links.resetBalanceForUpdate = [&resets] { ++resets; };
        director.setLinks(links);
        // Links and flag both have to be in place before begin, which is where the reset is
        // decided.
        store(OrvoDirector::kBalanceResetOnAppUpdate, fnd::Value(c.alreadyReset));
        director.begin();
        EXPECT_EQ(resets, c.resets ? 1 : 0);
        director.end();
        director.reset();
    }
}

TEST(DirectorPreampTest, MediaPlayerFactor) {
    struct Case {
        bool systemwidePossible;
        bool surroundLive;
        std::optional<float> gainDb;
        bool autoEQ;
        float medianDb;
        double expected;
    };
    const Case cases[] = {
        // While system-wide playback is possible the music player plays at unity, whatever the settings say.
        {true, false, 10.0f, true, 6.0f, 1.0},
        {true, true, std::nullopt, false, 0.0f, 1.0},
        // p(g) with 0 dB at 0.31625, clamped to 0.1 ... 1.0.
        {false, false, 0.0f, false, 0.0f, 0.31625},
        {false, false, 10.0f, false, 0.0f, 1.0},
        {false, false, -20.0f, false, 0.0f, 0.1},
        // Without a pre-amplifier setting the gain part is 0.932; the automatic equalizer's median of 0 dB doubles.
        {false, false, std::nullopt, false, 0.0f, 0.932},
        {false, false, std::nullopt, true, 0.0f, 1.864},
        // A live surround effect takes the gain part away, not the equalizer part.
        {false, true, -20.0f, true, 0.0f, 2.0},
    };
    for (const Case& c : cases) {
        // The -99 marks a missing gain in the trace only; the call itself receives the empty
        // optional.
        SCOPED_TRACE(testing::Message() << c.systemwidePossible << c.surroundLive << c.gainDb.value_or(-99)
                                        << c.autoEQ);
        // With the equalizer on, 0.932 times 2 gives 1.864. With a live surround effect the gain
        // part counts as 1 and not as the 0.1 that -20 dB would give, so the result is 2.0 instead
        // of 0.2. The limit of 1.0 therefore holds for the gain part, not for the product.
        EXPECT_NEAR(
            OrvoDirector::mediaPlayerPreampFactor(c.systemwidePossible, c.surroundLive, c.gainDb, c.autoEQ, c.medianDb),
            c.expected, 1e-4);
    }
}

TEST_F(DirectorTest, RemovingTheActiveDeviceFallsBackToTheLastListedDeviceAndNeverToNone) {
    const hal::ObjectID headphones =
        devices.sim->addDevice(SimulatedDevices::output("USB Headset", hal::kAudioDeviceTransportTypeUSB));
    // The order makes the speakers the last active device, which the assertion below confirms
    // before the fallback is tested.
    useActive(speakers);
    useActive(headphones);
    ASSERT_EQ(manager->lastActiveDeviceId(), speakers);
    devices.setDefaultOutput(headphones);
    // The headphones are only reported here and still exist in the simulation, so the move to the
    // speakers is the director's doing.
    director.handleDeviceMonitorState(1, headphones);
    EXPECT_EQ(defaultOutputDevice(), speakers);

    // Nothing left to fall back to: the default output stays as it is.
    devices.sim->removeDevice(speakers);
    devices.sim->removeDevice(headphones);
    SimulatedDevices::settle();
    // The manager keeps its own device list, which has to be reloaded before the removals show in
    // it.
    manager->reloadAudioDevicelist();
    // Read after the removals, so that only a change made by the director would be noticed.
    const hal::ObjectID before = defaultOutputDevice();
    director.handleDeviceMonitorState(1, headphones);
    EXPECT_EQ(defaultOutputDevice(), before);
}

TEST_F(DirectorTest, ADefaultOutputThatCannotPlayThroughSwitchesSystemWideOffAndStillAnnouncesTheSwitch) {
    director.begin();
    const hal::ObjectID airPlay =
        devices.sim->addDevice(SimulatedDevices::output("Living Room", hal::kAudioDeviceTransportTypeAirPlay));
    useActive(airPlay);
    director.enableSystemWidePlayback();
    ASSERT_TRUE(director.isSystemWideEnabled());
    // Counting starts after system-wide playback is enabled, so the single switch expected below
    // belongs to the device change.
    int* switches = count(OrvoDirector::kOutputDeviceSwitchNotification);
    director.handleDeviceMonitorState(3, airPlay);
    EXPECT_FALSE(director.isSystemWideEnabled());
    EXPECT_EQ(*switches, 1);
    director.end();
}

// Processing switched on over another application's virtual output does not start, and says so once per output;
// allowing the switch starts it.
TEST_F(DirectorTest, AVirtualDefaultOutputThatBlocksProcessingIsAnnouncedOnceAndAllowingItStartsProcessing) {
    grantAccess();
    const hal::ObjectID loopback =
        devices.sim->addDevice(SimulatedDevices::output("Loopback", hal::kAudioDeviceTransportTypeVirtual));
    const hal::ObjectID other =
        devices.sim->addDevice(SimulatedDevices::output("Combined", hal::kAudioDeviceTransportTypeVirtual));
    std::vector<fnd::Value> notices;
    observations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoDirector::kVirtualOutputNeedsSwitchPermissionNotification, nullptr, nullptr,
        [&notices](const fnd::NotificationCenter::Notification& notice) { notices.push_back(notice.userInfo); }));

    // Off, nothing is wanted and nothing is said.
    store(OrvoDirector::kOrvoState, fnd::Value(false));
    director.begin();
    useActive(loopback);
    director.applyOrvoState();
    EXPECT_TRUE(notices.empty());

    store(OrvoDirector::kOrvoState, fnd::Value(true));
    // Three triggers in a row for the same output, two state changes and one grant of access, must
    // give a single notice.
    director.applyOrvoState();
    director.applyOrvoState();
    director.applyDeviceAccess(true);
    EXPECT_FALSE(director.isSystemWideEnabled());
    ASSERT_EQ(notices.size(), 1u) << "once per output";
    EXPECT_EQ(notices[0][OrvoDirector::kDeviceIDKey].intValue(), static_cast<int64_t>(loopback));
    EXPECT_EQ(*notices[0][OrvoDirector::kDeviceNameKey].asString(), "Loopback");

    // Another blocking output is told of again.
    useActive(other);
    director.applyOrvoState();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(*notices[1][OrvoDirector::kDeviceNameKey].asString(), "Combined");

    // Stores the permission and starts processing by itself, with no further applyOrvoState
    // needed.
    director.allowVirtualOutputSwitch();
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVSystemPlayer::kDriverSwitchAllowed));
    EXPECT_TRUE(director.isSystemWideEnabled());
    EXPECT_EQ(director.systemwideOutputDeviceSupportState(), 0);
    director.applyOrvoState();
    EXPECT_EQ(notices.size(), 2u) << "allowed outputs block nothing";
    director.end();
}

TEST_F(DirectorTest, AVirtualOutputThatStopsTakingTheDefaultRoleIsReportedOnce) {
    const hal::ObjectID other =
        devices.sim->addDevice(SimulatedDevices::output("Loopback", hal::kAudioDeviceTransportTypeVirtual));
    useActive(other);
    int* notices = count(OrvoDirector::kUnsupportedDriverNonSwitchableStateNotification);
    director.scheduleNonSwitchableDeviceCheck(other);
    // Two whole intervals pass with the device present, which shows that checking alone reports
    // nothing.
    advance(2 * OrvoDirector::kNonSwitchableCheckInterval);
    EXPECT_EQ(*notices, 0);
    // Removing the device makes it unable to hold the default role, and one more interval is
    // enough for the check to notice.
    devices.sim->removeDevice(other);
    advance(OrvoDirector::kNonSwitchableCheckInterval);
    EXPECT_EQ(*notices, 1);
    // The device is still gone while more intervals pass, so a check that kept reporting would
    // raise the count above 1.
    advance(2 * OrvoDirector::kNonSwitchableCheckInterval);
    EXPECT_EQ(*notices, 1);

    // A real device is never watched.
    useActive(speakers);
    director.scheduleNonSwitchableDeviceCheck(speakers);
    advance(2 * OrvoDirector::kNonSwitchableCheckInterval);
    EXPECT_EQ(*notices, 1);
}

} // namespace
