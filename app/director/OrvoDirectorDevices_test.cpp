#include "app/director/OrvoDirector.h"

#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/director/testsupport/DirectorFixture.h"
#include "platform/system/WorkspaceNotifications.h"

#include <gtest/gtest.h>

namespace {

using directortest::DirectorTest;

// Output-device events handed to the director one by one: the device manager's own monitor is stopped after
// begin, so each event arrives exactly once, when the test sends it.
class DirectorDevicesTest : public DirectorTest {
protected:
    void beginWithoutMonitor() {
        director.begin();
        director.stopDeviceMonitoring();
        SimulatedDevices::settle();
    }
};

TEST_F(DirectorDevicesTest, ANewDeviceIsSelectedByItsKindAndTheUsersChoices) {
    beginWithoutMonitor();
    struct Case {
        const char* name;
        hal::ObjectID device;
        bool selected;
    };
    const hal::ObjectID usb = addOutput("USB DAC", 2, hal::kAudioDeviceTransportTypeUSB);
    const hal::ObjectID hdmi = addOutput("Display", 2, hal::kAudioDeviceTransportTypeHDMI);
    const hal::ObjectID airPlay = addOutput("Living Room", 2, hal::kAudioDeviceTransportTypeAirPlay);
    const hal::ObjectID aggregate =
        devices.aggregate("With OrvoAudio", {OrvoDeviceManager::kVirtualDeviceUID, "Built-in Output-uid"});
    manager->reloadAudioDevicelist();
    const Case cases[] = {
        // USB and Bluetooth switch by default; a display's sound does not, nor does AirPlay.
        {"usb", usb, true},
        {"hdmi", hdmi, false},
        {"airplay", airPlay, false},
        // An aggregate that holds the virtual device would play into itself.
        {"aggregate with the virtual device", aggregate, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.setDefaultOutput(speakers);
        SimulatedDevices::settle();
        director.handleDeviceMonitorState(0, c.device);
        EXPECT_EQ(defaultOutputDevice(), c.selected ? c.device : speakers);
    }
    director.end();
}

TEST_F(DirectorDevicesTest, AWirelessHeadphoneThatDidNotTakeIsSelectedAgainAfterThreeSeconds) {
    beginWithoutMonitor();
    store(OrvoDirector::kAutoSwitchState, fnd::Value(true));
    store(OVSystemPlayer::kExternalSoundDeviceFixForSleepWake, fnd::Value(false));
    const hal::ObjectID headphones = addOutput("Buds", 2, hal::kAudioDeviceTransportTypeBluetooth);
    useActive(speakers);
    director.handleDeviceMonitorState(0, headphones);
    EXPECT_EQ(defaultOutputDevice(), headphones);
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OrvoDirector::kAutoSwitchState));

    // The system fell back to the speakers and the active device never became the headphones.
    devices.setDefaultOutput(speakers);
    advance(OrvoDirector::kWirelessReselectDelay - 0.5);
    EXPECT_EQ(defaultOutputDevice(), speakers);
    advance(1.0);
    EXPECT_EQ(defaultOutputDevice(), headphones);

    // Once the headphones are the active device the timer has nothing to mend.
    director.handleDeviceMonitorState(0, headphones);
    useActive(headphones);
    devices.setDefaultOutput(speakers);
    advance(2 * OrvoDirector::kWirelessReselectDelay);
    EXPECT_EQ(defaultOutputDevice(), speakers);
    director.end();
}

TEST_F(DirectorDevicesTest, TheVirtualDeviceGoingAwaySwitchesSystemWideOffOnce) {
    grantAccess();
    beginWithoutMonitor();
    ASSERT_TRUE(director.isSystemWideEnabled());
    manager->setAudioCaptureDevice(virtualDevice);
    int* uninstalled = count(OrvoDirector::kOrvoDeviceUninstalledNotification);

    // A device that is neither active nor captured from changes nothing.
    const hal::ObjectID other = addOutput("Other", 2);
    devices.sim->removeDevice(other);
    SimulatedDevices::settle();
    manager->reloadAudioDevicelist();
    director.handleDeviceMonitorState(1, other);
    EXPECT_TRUE(director.isSystemWideEnabled());

    devices.sim->removeDevice(virtualDevice);
    SimulatedDevices::settle();
    manager->reloadAudioDevicelist();
    director.handleDeviceMonitorState(1, virtualDevice);
    SimulatedDevices::settle();
    EXPECT_EQ(*uninstalled, 1);
    EXPECT_FALSE(director.isSystemWideEnabled());
    EXPECT_EQ(director.observerCount(OrvoDirector::kOrvoDeviceUninstalledNotification), 0u);
    director.end();
}

// A desktop with no built-in speakers or headphones: when the output in use goes away, another listed output takes
// its place rather than the virtual device staying the default with nowhere to play.
TEST_F(DirectorDevicesTest, TheOutputInUseGoingAwayFallsBackToAnotherOutputWithoutSpeakers) {
    beginWithoutMonitor();
    const hal::ObjectID usb = addOutput("USB DAC", 2);
    const hal::ObjectID hdmi = addOutput("Display", 2, hal::kAudioDeviceTransportTypeHDMI);
    devices.sim->removeDevice(speakers);
    SimulatedDevices::settle();
    manager->reloadAudioDevicelist();
    useActive(usb);

    devices.sim->removeDevice(usb);
    SimulatedDevices::settle();
    manager->reloadAudioDevicelist();
    director.handleDeviceMonitorState(1, usb);
    SimulatedDevices::settle();
    EXPECT_EQ(defaultOutputDevice(), hdmi);
    director.end();
}

// A restart of the sound server: every output goes, the virtual device may be the default again before any other
// output is listed, and the outputs return under new ids. With nothing to play on, the first usable one to appear
// stands in at once (the virtual device itself and an aggregate holding it never do), with the program's device
// kept the default; the output the user chose takes over as soon as it is listed again, however the outputs return.
class DirectorRestartTest : public DirectorDevicesTest {
protected:
    // System-wide playback on `users`, a second output beside it; then the server goes: both outputs are removed.
    void playOnThenLoseEverything(const std::string& users, const std::string& other) {
        grantAccess();
        beginWithoutMonitor();
        ASSERT_TRUE(director.isSystemWideEnabled());
        usersOutput = addOutput(users, 2, hal::kAudioDeviceTransportTypeHDMI);
        otherOutput = addOutput(other, 2, hal::kAudioDeviceTransportTypeHDMI);
        useActive(usersOutput);
        director.handleDeviceMonitorState(3, usersOutput);
        SimulatedDevices::settle();
        ASSERT_EQ(engines.last().output, usersOutput);
        for (const hal::ObjectID gone : {speakers, otherOutput, usersOutput}) {
            devices.sim->removeDevice(gone);
            SimulatedDevices::settle();
            manager->reloadAudioDevicelist();
            director.handleDeviceMonitorState(1, gone);
        }
        devices.setDefaultOutput(virtualDevice);
        SimulatedDevices::settle();
        ASSERT_TRUE(director.isAwaitingUserOutput());
    }
    hal::ObjectID returns(const std::string& name) {
        const hal::ObjectID device = addOutput(name, 2, hal::kAudioDeviceTransportTypeHDMI);
        director.handleDeviceMonitorState(0, device);
        SimulatedDevices::settle();
        return device;
    }
    bool playsOn(hal::ObjectID device) {
        return !engines.made.empty() && engines.last().output == device && engines.last().stops == 0 &&
               activeIs(device) && defaultOutputDevice() == virtualDevice;
    }

    hal::ObjectID usersOutput = 0;
    hal::ObjectID otherOutput = 0;
};

TEST_F(DirectorRestartTest, TheFirstUsableOutputStandsInUntilTheUsersOwnReturns) {
    playOnThenLoseEverything("Desk", "Display");
    const hal::ObjectID aggregate =
        devices.aggregate("With OrvoAudio", {OrvoDeviceManager::kVirtualDeviceUID, "Built-in Output-uid"});
    manager->reloadAudioDevicelist();
    director.handleDeviceMonitorState(0, aggregate);
    EXPECT_EQ(defaultOutputDevice(), virtualDevice) << "an aggregate holding the virtual device plays into itself";

    const hal::ObjectID other = returns("Display");
    EXPECT_TRUE(playsOn(other)) << "nothing played while the user's output was still away";
    // The server names its own pick the default as it comes back: followed, but not taken for the user's choice.
    director.handleDeviceMonitorState(3, other);
    SimulatedDevices::settle();
    EXPECT_TRUE(director.isAwaitingUserOutput());

    const hal::ObjectID users = returns("Desk");
    EXPECT_TRUE(playsOn(users));
    EXPECT_FALSE(director.isAwaitingUserOutput());
    EXPECT_EQ(director.userOutputUID(), "Desk-uid");

    // With the user's output in use, a new one goes by the user's choices as before (a display does not switch).
    const hal::ObjectID another = addOutput("Another Display", 2, hal::kAudioDeviceTransportTypeHDMI);
    director.handleDeviceMonitorState(0, another);
    SimulatedDevices::settle();
    EXPECT_TRUE(playsOn(users));
    director.end();
}

// The server lists every output again in one go and names its own pick the default: whichever event comes first
// (the parameter: a new output's, or the default's), playthrough goes straight to the user's output.
class DirectorRestartOrderTest : public DirectorRestartTest, public testing::WithParamInterface<uint64_t> {};

TEST_P(DirectorRestartOrderTest, OutputsListedTogetherGoStraightToTheUsersOwn) {
    playOnThenLoseEverything("Desk", "Display");
    const hal::ObjectID other = addOutput("Display", 2, hal::kAudioDeviceTransportTypeHDMI);
    const hal::ObjectID users = addOutput("Desk", 2, hal::kAudioDeviceTransportTypeHDMI);
    if (GetParam() == 3) {
        devices.setDefaultOutput(other);
        SimulatedDevices::settle();
        useActive(other);
    }
    const size_t made = engines.made.size();
    director.handleDeviceMonitorState(GetParam(), other);
    SimulatedDevices::settle();
    EXPECT_TRUE(playsOn(users));
    EXPECT_EQ(engines.made.size(), made + 1) << "a stand-in was started on the way";
    // The events that follow change nothing.
    director.handleDeviceMonitorState(0, users);
    director.handleDeviceMonitorState(3, users);
    SimulatedDevices::settle();
    EXPECT_TRUE(playsOn(users));
    EXPECT_EQ(engines.made.size(), made + 1) << "playthrough was restarted on the output it already plays on";
    director.end();
}

INSTANTIATE_TEST_SUITE_P(FirstEvent, DirectorRestartOrderTest, testing::Values(uint64_t{0}, uint64_t{3}),
                         [](const testing::TestParamInfo<uint64_t>& info) {
                             return info.param == 0 ? "NewOutput" : "ServersDefault";
                         });

// The user's output that stays away past the wait: the stand-in becomes the user's output, and the old one coming
// back later goes by the user's choices for a new output (a display does not switch on its own).
TEST_F(DirectorRestartTest, AStandInServingPastTheWaitBecomesTheUsersOutput) {
    playOnThenLoseEverything("Desk", "Display");
    const hal::ObjectID other = returns("Display");
    ASSERT_TRUE(playsOn(other));
    advance(OrvoDirector::kUserOutputReturnWindow + 1);
    EXPECT_FALSE(director.isAwaitingUserOutput());
    EXPECT_EQ(director.userOutputUID(), "Display-uid");
    returns("Desk");
    EXPECT_TRUE(playsOn(other));
    director.end();
}

// The user makes the program's own device the default output: what plays into it must come out processed, so
// playthrough that does not run starts on the active output, and system-wide playback that was switched off starts.
TEST_F(DirectorDevicesTest, TheProgramsDevicePickedAsTheDefaultPlaysThroughOnTheActiveOutput) {
    grantAccess();
    beginWithoutMonitor();
    ASSERT_TRUE(director.isSystemWideEnabled());
    ASSERT_EQ(manager->audioCaptureDevice(), virtualDevice);
    const size_t running = engines.made.size();
    director.handleDeviceMonitorState(3, virtualDevice);
    SimulatedDevices::settle();
    EXPECT_EQ(engines.made.size(), running) << "playthrough that runs was restarted";

    director.systemPlayer()->stopPlaythrough();
    director.handleDeviceMonitorState(3, virtualDevice);
    SimulatedDevices::settle();
    ASSERT_EQ(engines.made.size(), running + 1);
    EXPECT_EQ(engines.last().output, speakers);
    EXPECT_TRUE(activeIs(speakers)) << "the program's device is never the active output";

    director.disableSystemWidePlayback();
    devices.setDefaultOutput(virtualDevice);
    SimulatedDevices::settle();
    director.handleDeviceMonitorState(3, virtualDevice);
    SimulatedDevices::settle();
    EXPECT_TRUE(director.isSystemWideEnabled());
    EXPECT_EQ(engines.last().output, speakers);
    EXPECT_EQ(engines.last().stops, 0);
    director.end();
}

TEST_F(DirectorDevicesTest, HeadphonesPluggedIntoTheBuiltInOutputTakeThePlaythrough) {
    grantAccess();
    beginWithoutMonitor();
    ASSERT_TRUE(director.isSystemWideEnabled());
    const hal::ObjectID usb = addOutput("USB DAC", 2, hal::kAudioDeviceTransportTypeUSB);
    useActive(usb);
    int* switches = count(OrvoDirector::kOutputDeviceSwitchNotification);
    int* selections = count(OrvoDirector::kFXSelectionNotification);
    const size_t enginesBefore = engines.made.size();

    devices.sim->setDataSource(speakers, hal::kAudioObjectPropertyScopeOutput, devicestest::kHeadphones);
    SimulatedDevices::settle();
    director.handleDeviceMonitorState(2, speakers);
    SimulatedDevices::settle();
    EXPECT_TRUE(activeIs(speakers));
    EXPECT_GT(engines.made.size(), enginesBefore);
    EXPECT_EQ(engines.last().output, speakers);
    EXPECT_EQ(*switches, 1);
    EXPECT_EQ(*selections, 1);

    // A data source that is neither speakers nor headphones only announces the switch.
    const size_t enginesAfter = engines.made.size();
    director.handleDeviceMonitorState(2, usb);
    EXPECT_TRUE(activeIs(speakers));
    EXPECT_EQ(engines.made.size(), enginesAfter);
    EXPECT_EQ(*switches, 2);
    director.end();
}

TEST_F(DirectorDevicesTest, TheOutputInUseAtPowerOffReturnsAtTheNextBegin) {
    const hal::ObjectID dac = addOutput("USB DAC", 2, hal::kAudioDeviceTransportTypeUSB);
    beginWithoutMonitor();
    useActive(dac);
    fnd::NotificationCenter::workspaceCenter().post(sys::kWorkspaceWillPowerOffNotification);
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_EQ(static_cast<uint32_t>(defaults->integerForKey(OrvoDirector::kCachedTransportType)),
              hal::kAudioDeviceTransportTypeUSB);
    EXPECT_EQ(defaults->stringForKey(OrvoDirector::kCachedDeviceName), "USB DAC");
    director.end();

    devices.setDefaultOutput(speakers);
    SimulatedDevices::settle();
    beginWithoutMonitor();
    EXPECT_EQ(defaultOutputDevice(), dac);
    EXPECT_TRUE(defaults->object(OrvoDirector::kCachedTransportType).isNull());
    EXPECT_TRUE(defaults->object(OrvoDirector::kCachedDeviceName).isNull());
    director.end();

    // A cached type of 0 switches nothing, and the keys still go.
    devices.setDefaultOutput(speakers);
    SimulatedDevices::settle();
    store(OrvoDirector::kCachedTransportType, fnd::Value(int64_t{0}));
    store(OrvoDirector::kCachedDeviceName, fnd::Value("USB DAC"));
    beginWithoutMonitor();
    EXPECT_EQ(defaultOutputDevice(), speakers);
    EXPECT_TRUE(defaults->object(OrvoDirector::kCachedTransportType).isNull());
    EXPECT_TRUE(defaults->object(OrvoDirector::kCachedDeviceName).isNull());
    director.end();
}

} // namespace

namespace {

// The status item's check: a call whose end the monitor missed is ended, whether or not system-wide mode is on.
TEST_F(DirectorDevicesTest, TheStatusItemEndsACallTheMonitorMissed) {
    for (const bool systemWide : {false, true}) {
        SCOPED_TRACE(systemWide ? "system-wide" : "player only");
        if (systemWide) {
            grantAccess();
        }
        director.begin();
        SimulatedDevices::settle();
        ASSERT_EQ(director.isSystemWideEnabled(), systemWide);
        OVOutputDeviceMonitor* monitor = manager->deviceMonitor();
        ASSERT_NE(monitor, nullptr);
        ASSERT_FALSE(monitor->isFaceTimeRunning());
        int ended = 0;
        auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
            OVOutputDeviceMonitor::kFaceTimeEndedNotification, nullptr, nullptr, [&](const auto&) { ++ended; });

        // Nothing recorded: nothing to end.
        director.verifyPlaythroughRouting();
        EXPECT_EQ(ended, 0);

        monitor->setFacetimeRunningState(true);
        director.verifyPlaythroughRouting();
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(monitor->facetimeRunningState());
        director.verifyPlaythroughRouting();
        EXPECT_EQ(ended, 1);
        director.end();
    }
}

// Playthrough that lost the default role to another output is restarted; on the virtual device it is left alone.
TEST_F(DirectorDevicesTest, TheStatusItemRestartsPlaythroughThatLostTheDefaultRole) {
    grantAccess();
    beginWithoutMonitor();
    ASSERT_TRUE(director.isSystemWideEnabled());
    const size_t made = engines.made.size();
    director.verifyPlaythroughRouting();
    SimulatedDevices::settle();
    EXPECT_EQ(engines.made.size(), made);

    devices.setDefaultOutput(speakers);
    SimulatedDevices::settle();
    const size_t before = engines.made.size();
    director.verifyPlaythroughRouting();
    SimulatedDevices::settle();
    EXPECT_GT(engines.made.size(), before);
    EXPECT_EQ(defaultOutputDevice(), manager->audioCaptureDevice());
    director.end();
}

} // namespace
