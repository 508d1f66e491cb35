/*
 * Takes the system-wide player through sleep, wake, power-off and session activation by posting
 * workspace notifications over simulated devices. A typical test makes a device active, starts
 * playing, sends the sleep, changes the devices while the player is down and then wakes it. Waking
 * only schedules the reconnection, so the clock must be advanced before the default output, the
 * engines made and the director's calls show the outcome. What sleep recorded outlives the
 * reconnection and is cleared after a further delay.
 */
#include "app/director/OVSystemPlayer.h"

#include "app/director/testsupport/SystemPlayerFixture.h"
#include "platform/system/WorkspaceNotifications.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace directortest;
using devicestest::SimulatedDevices;
using hal::ObjectID;

class SystemPlayerSleepTest : public SystemPlayerTest {
protected:
    void postWorkspace(const char* name) {
        fnd::NotificationCenter::workspaceCenter().post(name);
        SimulatedDevices::settle();
    }
    void systemWillSleep() { postWorkspace(sys::kWorkspaceWillSleepNotification); }
    // Wakes and lets the reconnection run.
    void wake() {
        postWorkspace(sys::kWorkspaceDidWakeNotification);
        // This reaches the reconnection but not the clearing of the sleep state, so what sleep
        // recorded can still be checked when wake() returns.
        advance(OVSystemPlayer::kWakeReconnectDelay);
    }
    // Counts run over the whole test because nothing here empties the list, so a later expectation
    // includes the earlier calls.
    int directorCalls(const std::string& name) const {
        return int(std::count(director.calls.begin(), director.calls.end(), name));
    }
};

TEST_F(SystemPlayerSleepTest, OutputDeviceStates) {
    const ObjectID airPlay = devices.add("Living Room", hal::kAudioDeviceTransportTypeAirPlay);
    const ObjectID loopback = devices.add("Loopback", hal::kAudioDeviceTransportTypeVirtual);
    using State = OVSystemwideOutputDeviceState;
    EXPECT_EQ(player->systemwideOutputDeviceState(airPlay), State::airPlay);
    EXPECT_EQ(player->systemwideOutputDeviceState(virtualDevice), State::usable);
    EXPECT_EQ(player->systemwideOutputDeviceState(speakers), State::usable);
    EXPECT_EQ(player->systemwideOutputDeviceState(loopback), State::unsupportedDriver);

    // The device manager asks the player: the virtual device made default while another application's virtual
    // device is the active one, and switching away from it not allowed, puts the last real device back.
    useActive(loopback);
    manager->setAudioCaptureDevice(virtualDevice);
    devices.setDefaultOutput(virtualDevice);
    manager->handleOutputDeviceEvent(2, virtualDevice);
    EXPECT_EQ(defaultOutputDevice(), speakers);

    // The setting is read at each question: the same device turns usable with no restart of the
    // player.
    store(OVSystemPlayer::kDriverSwitchAllowed, fnd::Value(true));
    EXPECT_EQ(player->systemwideOutputDeviceState(loopback), State::usable);
}

TEST_F(SystemPlayerSleepTest, WakingOnTheSameDeviceStartsPlaythroughAgainAndForgetsTheSleepLater) {
    startPlaying();
    // Restarts must not multiply the sleep observers.
    for (int i = 0; i < 3; ++i) {
        player->startPlaythrough();
        SimulatedDevices::settle();
    }
    // Taken after the restarts, since they may make engines of their own; only the one made by
    // waking should add to it.
    const size_t made = engines.made.size();
    systemWillSleep();
    // Four starts came before this sleep, so one observer left over from each would bring the
    // count to 4.
    EXPECT_EQ(directorCalls("stopDeviceMonitoring"), 1);
    EXPECT_TRUE(player->isSystemInSleep());
    EXPECT_EQ(player->systemPlayer(), nullptr);
    ASSERT_TRUE(player->cachedActiveDeviceNameOnSleep().has_value());
    EXPECT_TRUE(OrvoDeviceManager::namesMatch(*player->cachedActiveDeviceNameOnSleep(), "Built-in Output"));
    systemWillSleep();
    EXPECT_EQ(directorCalls("stopDeviceMonitoring"), 1) << "sleep is observed only while playthrough runs";

    postWorkspace(sys::kWorkspaceDidWakeNotification);
    EXPECT_EQ(directorCalls("startDeviceMonitoring"), 1);
    EXPECT_EQ(engines.made.size(), made) << "the reconnection waits a moment";
    advance(OVSystemPlayer::kWakeReconnectDelay);
    ASSERT_EQ(engines.made.size(), made + 1);
    EXPECT_EQ(engine().plays, 1);
    EXPECT_FALSE(player->isSystemInSleep());
    EXPECT_TRUE(player->cachedActiveDeviceNameOnSleep().has_value());
    // Reconnecting ends the sleep itself, while the recorded name and device count stay until this
    // second delay has run.
    advance(OVSystemPlayer::kClearSleepStateDelay);
    EXPECT_FALSE(player->cachedActiveDeviceNameOnSleep().has_value());
    EXPECT_EQ(player->cachedDeviceCountOnSleep(), 0u);

    postWorkspace(sys::kWorkspaceDidWakeNotification);
    advance(OVSystemPlayer::kWakeReconnectDelay);
    EXPECT_EQ(engines.made.size(), made + 1) << "wake is observed only after sleep";
}

TEST_F(SystemPlayerSleepTest, AnExternalDisplayActiveAtSleepIsReturnedToByName) {
    const ObjectID display = devices.add("Studio Display", hal::kAudioDeviceTransportTypeHDMI);
    useActive(display);
    startPlaying();
    systemWillSleep();
    // It has the display's transport and is already the chosen output at wake, so neither the HDMI
    // type nor the current choice can lead back to the display.
    const ObjectID projector = devices.add("Projector", hal::kAudioDeviceTransportTypeHDMI);
    manager->setOutputDeviceId(projector);
    wake();
    EXPECT_EQ(defaultOutputDevice(), display);
    EXPECT_EQ(player->systemPlayer(), nullptr) << "the director starts playthrough on the device change";
}

// No auto-switch setting is stored here, so the headset is taken under the default; the next test
// turns the USB setting off and a new device is not kept.
TEST_F(SystemPlayerSleepTest, AUSBHeadsetAttachedDuringSleepBecomesTheOutput) {
    startPlaying();
    systemWillSleep();
    const ObjectID headset = devices.add("USB Headset", hal::kAudioDeviceTransportTypeUSB);
    wake();
    EXPECT_EQ(defaultOutputDevice(), headset);
    EXPECT_FALSE(player->isSystemInSleep());
    EXPECT_EQ(player->systemPlayer(), nullptr);
}

TEST_F(SystemPlayerSleepTest, AStopGapChosenAtOneWakeIsForgottenWithTheSleepState) {
    // A device whose transport cannot be read records none at sleep.
    const ObjectID odd = devices.add("Odd Interface", 0);
    useActive(odd);
    // With this off, the newly attached DAC is not accepted at wake even though the manager
    // already has it as the output.
    store(OVSystemPlayer::kAutoSwitchUSBOutputState, fnd::Value(false));
    startPlaying();
    systemWillSleep();
    const ObjectID dac = devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    manager->setOutputDeviceId(dac);
    wake();
    EXPECT_EQ(player->intermediateOutputDeviceID(), speakers);
    EXPECT_EQ(defaultOutputDevice(), speakers) << "the last device before sleep, as a stop-gap";

    advance(OVSystemPlayer::kClearSleepStateDelay);
    EXPECT_EQ(player->intermediateOutputDeviceID(), 0u);
}

// Asking shouldSwitchToNewDevice changes state: a yes uses up the wake's request, and a match with
// the last device before sleep uses up that name. The checks therefore depend on their order.
TEST_F(SystemPlayerSleepTest, NewDevicesDuringWakeAreJudgedAgainstWhatSleepRecorded) {
    const ObjectID headset = devices.add("USB Headset", hal::kAudioDeviceTransportTypeUSB);
    useActive(headset);
    startPlaying();
    EXPECT_TRUE(player->shouldSwitchToNewDevice(headset)) << "nothing recorded";
    systemWillSleep();

    const ObjectID display = devices.add("New Display", hal::kAudioDeviceTransportTypeHDMI);
    EXPECT_FALSE(player->shouldSwitchToNewDevice(display)) << "new display, automatic switching off";
    store(OVSystemPlayer::kAutoSwitchExternalDisplaySoundOutputState, fnd::Value(true));
    EXPECT_TRUE(player->shouldSwitchToNewDevice(display));

    // The sleep-time device coming back is switched to when wake asked for it (a USB device was active).
    postWorkspace(sys::kWorkspaceDidWakeNotification);
    // The clock is not advanced after this wake, so the reconnection is still pending and the
    // answers below rest on what sleep recorded and wake asked for.
    EXPECT_TRUE(player->shouldAutoConnect());
    EXPECT_TRUE(player->shouldSwitchToNewDevice(headset));
    EXPECT_FALSE(player->shouldAutoConnect()) << "asked once";
    EXPECT_FALSE(player->shouldSwitchToNewDevice(headset));
    // The headset was asked about three times, once before sleep and twice after the wake, yet it
    // is remembered once.
    EXPECT_EQ(director.rememberedDevices, std::vector<ObjectID>{headset});

    // The built-in output was the last device before sleep: remembered, not switched to.
    EXPECT_FALSE(player->shouldSwitchToNewDevice(speakers));
    EXPECT_EQ(director.rememberedDevices.size(), 1u) << "the last-active name is used once";
}

TEST_F(SystemPlayerSleepTest, PowerOffGivesTheDeviceBackAndSessionActivationRestartsAtOnce) {
    startPlaying();
    postWorkspace(sys::kWorkspaceWillPowerOffNotification);
    EXPECT_EQ(defaultOutputDevice(), speakers);
    EXPECT_EQ(player->systemPlayer(), nullptr);
    EXPECT_TRUE(player->isSystemInSleep());
    EXPECT_EQ(helper->ends, 1);

    postWorkspace(sys::kWorkspaceSessionDidBecomeActiveNotification);
    EXPECT_FALSE(player->isSystemInSleep());
    // The first engine came from startPlaying, the second from the activation. The clock is not
    // advanced in between, so a restart delayed as after a wake would still show 1 here.
    ASSERT_EQ(engines.made.size(), 2u);
    EXPECT_EQ(engine().plays, 1);
    EXPECT_EQ(defaultOutputDevice(), virtualDevice);
    EXPECT_EQ(directorCalls("startDeviceMonitoring"), 1);
    EXPECT_EQ(directorCalls("scheduleNonSwitchableDeviceCheck"), 1);

    postWorkspace(sys::kWorkspaceSessionDidBecomeActiveNotification);
    EXPECT_EQ(engines.made.size(), 2u) << "activation is observed only after power-off or sleep";
}

TEST_F(SystemPlayerSleepTest, AnExternalDeviceGoneDuringSleepFallsBackToTheLastDeviceAsAnAutomaticSwitch) {
    const ObjectID dac = devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    useActive(dac);
    startPlaying();
    systemWillSleep();
    devices.sim->removeDevice(dac);
    const auto autoSwitch = [] {
        return fnd::UserDefaults::standardUserDefaults()->boolForKey(OVSystemPlayer::kAutoSwitchState);
    };
    wake();
    EXPECT_EQ(defaultOutputDevice(), speakers);
    EXPECT_TRUE(autoSwitch()) << "the director takes the change for an automatic one";
    // The flag has to lapse by itself; left set, it would mark a later change by the user as
    // automatic too.
    advance(OVSystemPlayer::kAutoSwitchStateDuration);
    EXPECT_FALSE(autoSwitch());
}

TEST_F(SystemPlayerSleepTest, ADeadSleepTimeDeviceRestartsPlaythroughOrRelaunchesWithoutTheVirtualDevice) {
    // The order matters: relaunchApp is counted over both rounds, so the round expecting 0 must
    // come before the one that brings it to 1.
    for (const bool virtualDeviceGone : {false, true}) {
        SCOPED_TRACE(virtualDeviceGone ? "virtual device gone" : "virtual device listed");
        // The first round's device is killed but not removed, so the second round uses another
        // name to keep the wake from matching the dead one.
        const ObjectID output = devices.add(virtualDeviceGone ? "Desk Speakers 2" : "Desk Speakers 1",
                                            hal::kAudioDeviceTransportTypeBuiltIn, devicestest::kInternalSpeaker);
        useActive(output);
        startPlaying();
        // Measured in each round, because engines from the round before stay in the list.
        const size_t made = engines.made.size();
        systemWillSleep();
        devices.sim->killDevice(output);
        if (virtualDeviceGone) {
            devices.sim->removeDevice(virtualDevice);
        }
        wake();
        EXPECT_EQ(directorCalls("relaunchApp"), virtualDeviceGone ? 1 : 0);
        EXPECT_EQ(engines.made.size(), made + (virtualDeviceGone ? 0 : 1));
        player->stopPlaythrough();
    }
}

} // namespace
