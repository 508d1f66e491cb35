/*
 * Runs the system-wide player against simulated devices and a fake engine, and checks what reaches
 * the engine object, the device manager, the helper, the sessions and the notification centre. A
 * typical test stores its settings, makes an output active, calls startPlaying() and then drives
 * the engine's callbacks or posts notifications. Much of the resulting work is queued on the main
 * queue, so SimulatedDevices::settle() stands between an action and its checks, while advance()
 * lets the waiting time of retries pass. engines.made grows by one for each engine object built,
 * and engine() gives the newest, so a reference taken before a rebuild still means the old object.
 */
#include "app/director/OVSystemPlayer.h"

#include "app/director/testsupport/SystemPlayerFixture.h"
#include "app/effects/OVEffectsConstants.h"
#include "engine/capture/OrvoSystemAudioPlayer.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace directortest;
using devicestest::SimulatedDevices;
using hal::ObjectID;

// The domain is the same for each error made here, so the code alone decides the outcome:
// kDeviceErrorCode replaces the engine object, while another code such as 7 restarts playthrough
// as a whole.
fnd::Error deviceError(int64_t code) {
    return fnd::Error::make(OrvoSystemAudioPlayer::kDeviceErrorDomain, code, "gone");
}

TEST_F(SystemPlayerTest, StartingPlaysTheVirtualDeviceOnTheActiveDevice) {
    // The counter has to exist before startPlaying(), because the notice it counts is posted
    // during the start.
    const int* willStart = count(OVSystemPlayer::kSystemPlaythroughWillStartNotification);
    FakeFilter gain("com.example.gain", std::make_shared<OrvoEffect>());
    player->setPreampGain(0.5);
    startPlaying({&gain});

    // An assertion that ends the test, since the checks below read the engine object this start
    // must have built.
    ASSERT_EQ(engines.made.size(), 1u);
    FakeEngine& e = engine();
    EXPECT_EQ(*willStart, 1);
    EXPECT_EQ(e.capture, virtualDevice);
    EXPECT_EQ(e.output, speakers);
    EXPECT_FALSE(e.tap);
    EXPECT_EQ(e.plays, 1);
    // The engine is handed the effect model behind the filter, not the filter itself.
    EXPECT_EQ(e.preparedEffects, std::vector<std::shared_ptr<OrvoEffect>>{gain.effect()});
    EXPECT_EQ(e.preampGain, 0.5);
    EXPECT_EQ(e.maxChannels, 2) << "no Channels.plist in the driver bundle";
    EXPECT_TRUE(e.enable5_1Output);
    EXPECT_EQ(e.stereoAs5_1, false);
    // Profile 1 is what systemAudioProfileForType() gives for a stored headphone type of 0.
    EXPECT_EQ(e.systemAudioProfile, 1);
    EXPECT_EQ(e.distortionControl, false) << "built-in speakers never get distortion control";
    // With the virtual device the tolerance is left unset; tap mode is the case that sets one, 60
    // seconds.
    EXPECT_FALSE(e.silenceTolerance.has_value());
    EXPECT_EQ(gain.reloads, 1);

    // Other programs' sound reaches the engine because the virtual device takes over as default
    // output, while the engine itself plays on the speakers.
    EXPECT_EQ(defaultOutputDevice(), virtualDevice);
    EXPECT_EQ(manager->audioCaptureDevice(), virtualDevice);
    EXPECT_EQ(virtualProperty("sdbl"), "1");
    EXPECT_EQ(virtualProperty("ioac"), "1");
    ASSERT_EQ(helper->starts.size(), 1u);
    // The pair is ordered: the real output comes first, the virtual device second.
    EXPECT_EQ(helper->starts[0], std::make_pair(speakers, virtualDevice));
    // The whole list is compared, so both the order and the absence of further calls count: the
    // device profile is settled before the gain is applied.
    EXPECT_EQ(director.calls, (std::vector<std::string>{"postDeviceProfileChange", "applyPreampGain"}));
    EXPECT_EQ(*silenceLog, std::vector<std::string>{"start"});
    EXPECT_NE(player->volumeControl(), nullptr);
}

TEST_F(SystemPlayerTest, TheEngineIsToldTheChannelCountTheInstalledDriverDeclares) {
    const std::string resources = home.path() + "/driver/Resources";
    // An output stream does not create missing directories; without this step the file would not
    // be written and the player would fall back to 2 channels.
    std::filesystem::create_directories(resources);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the start below reads it.
    std::ofstream(resources + "/Channels.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>channelCount</key>"
           "<integer>6</integer></dict></plist>\n";
    startPlaying();
    EXPECT_EQ(engine().maxChannels, 6);
}

// Playing from the virtual device into itself, or to an id the device list does not hold, must
// build no engine. In both cases the default output falls back to the speakers.
TEST_F(SystemPlayerTest, NoEngineWhenTheActiveDeviceCannotBePlayedThrough) {
    struct Case {
        const char* name;
        bool activeIsVirtual;
    };
    const ObjectID headphones = devices.add("USB Headphones", hal::kAudioDeviceTransportTypeUSB);
    manager->reloadAudioDevicelist();
    for (const Case& c :
         {Case{"the virtual device is the active device", true}, Case{"the active device is not listed", false}}) {
        SCOPED_TRACE(c.name);
        // Cleared in each pass, so the check at the end sees what this start did and not what the
        // previous case left behind.
        manager->setAudioCaptureDevice(0);
        manager->setActiveDeviceId(c.activeIsVirtual ? virtualDevice : 4242);
        // The headphones are made the default first, so finding the speakers there afterwards
        // proves that the start moved the default output.
        devices.setDefaultOutput(headphones);
        player->startWithEffects({});
        SimulatedDevices::settle();
        EXPECT_TRUE(engines.made.empty());
        EXPECT_EQ(defaultOutputDevice(), speakers) << "the first built-in output";
        // The capture device is set even though no engine is built when the virtual device is
        // active; for an unlisted device it stays 0.
        EXPECT_EQ(manager->audioCaptureDevice(), c.activeIsVirtual ? virtualDevice : 0u);
    }
}

// The device list was read before the sound server had told of the output in use (the program starting beside it):
// the output is looked for again, not taken for gone.
TEST_F(SystemPlayerTest, AnOutputTheListDidNotKnowYetIsPlayedOn) {
    manager->reloadAudioDevicelist();
    // The device has to be added after the reload. In the other order the list would already hold
    // it and the second search would not be exercised.
    const ObjectID dac = devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    manager->setOutputDeviceId(dac);
    startPlaying();
    ASSERT_EQ(engines.made.size(), 1u);
    EXPECT_EQ(engine().output, dac);
    EXPECT_EQ(defaultOutputDevice(), virtualDevice);
}

// One first attempt and five retries make six engine objects. The pauses double from 1 s to 16 s,
// 31 s in total, and after the last failure the player waits for a start from outside.
TEST_F(SystemPlayerTest, AFailingPreparationIsRetriedFiveTimesWithGrowingPausesThenLeft) {
    fnd::LogCapture log;
    // A status other than 0 makes the fake engine's preparation fail.
    engines.status = 1;
    startPlaying();
    ASSERT_EQ(engines.made.size(), 1u);
    // An engine object that failed to prepare is not kept as the current one.
    EXPECT_EQ(player->systemPlayer(), nullptr);

    // The retries come 1, 2, 4, 8 and 16 s after each failure; a moment before each, nothing has happened.
    for (double delay : {1.0, 2.0, 4.0, 8.0, 16.0}) {
        // Each pass stops 0.01 s short of the pause, then crosses it, so a retry that comes early
        // fails the first check and one that comes late fails the second.
        const size_t before = engines.made.size();
        advance(delay - 0.01);
        EXPECT_EQ(engines.made.size(), before) << delay;
        advance(0.01);
        EXPECT_EQ(engines.made.size(), before + 1) << delay;
    }
    // Far longer than the 32 s a sixth doubling would need, so a further retry would show up here.
    advance(600);
    EXPECT_EQ(engines.made.size(), 6u);
    // Giving up is logged once for the whole round, not once per failed attempt.
    size_t giveUps = 0;
    for (const auto& entry : log.entries()) {
        giveUps += entry.message.find("could not be prepared") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(giveUps, 1u);

    // The next start from outside is tried at once, with a fresh round of retries.
    engines.status = 0;
    player->startPlaythrough();
    SimulatedDevices::settle();
    EXPECT_EQ(engines.made.size(), 7u);
    EXPECT_EQ(engine().plays, 1);
    EXPECT_EQ(player->failedPreparations(), 0);
}

// The first half overtakes a waiting retry with a successful start, the second half with a stop.
// The objects count up as 1 failed, 2 playing, 3 failed, and no fourth may follow.
TEST_F(SystemPlayerTest, ARetryWaitingWhenPlaythroughStartsOrStopsDoesNothing) {
    engines.status = 1;
    startPlaying();
    engines.status = 0;
    player->startPlaythrough();
    SimulatedDevices::settle();
    ASSERT_EQ(engines.made.size(), 2u);
    // Long enough for the retry due 1 s after the first failure to fire and find an engine object
    // in place.
    advance(30);
    EXPECT_EQ(engines.made.size(), 2u) << "the retry found an engine object";

    // Starting while an engine plays builds a new object, and this one fails, which leaves a fresh
    // retry waiting for the stop below to cancel out.
    engines.status = 1;
    player->startPlaythrough();
    SimulatedDevices::settle();
    player->stopPlaythrough();
    advance(30);
    EXPECT_EQ(engines.made.size(), 3u) << "a stop is not undone by a waiting retry";
}

// The engine object plays on through the silence, so the next sound needs no restart before it is heard; the
// session and the notices follow the silence and the sound after it.
TEST_F(SystemPlayerTest, SilenceKeepsTheEnginePlayingAndWaitsForTheVirtualDeviceToRunAgain) {
    const int* silence = count(OVSystemPlayer::kPlaythroughSilenceNotification);
    const int* resumed = count(OVSystemPlayer::kPlaythroughIOPlaybackNotification);
    // Stored before the start, so the session counts below are taken with processing switched on.
    store(OVSystemPlayer::kOrvoState, fnd::Value(true));
    startPlaying();
    FakeEngine& first = engine();
    EXPECT_EQ(sessions->starts, 1);

    first.onSilence(true);
    SimulatedDevices::settle();
    EXPECT_EQ(first.stops, 0);
    EXPECT_EQ(engines.made.size(), 1u);
    EXPECT_EQ(player->systemPlayer().get(), &first);
    EXPECT_EQ(first.playerStatus(), OVPlaythroughEngine::kPlayingStatus);
    // The property goes from "1" to "0" for the length of the silence, although the engine object
    // keeps playing.
    EXPECT_EQ(virtualProperty("ioac"), "0");
    EXPECT_EQ(*silence, 1);
    EXPECT_EQ(sessions->ends, 1);
    // The engine reports each further stretch of the same silence; it is one silence.
    first.onSilence(true);
    SimulatedDevices::settle();
    EXPECT_EQ(*silence, 1);
    EXPECT_EQ(sessions->ends, 1);

    // The virtual device running again is what ends the silence; the engine object makes no report
    // of its own here.
    setVirtualIO(true);
    EXPECT_EQ(first.plays, 1) << "the playing engine object is not started again";
    EXPECT_EQ(*resumed, 1);
    EXPECT_EQ(sessions->starts, 2);
    EXPECT_EQ(silenceLog->back(), "resume");

    // The I/O-state listener is gone once playback resumed; the next silence is reported again.
    setVirtualIO(false);
    // Another stop and start of the device outside a silence. Were the listener still there, the
    // resumed count would rise to 2.
    setVirtualIO(true);
    EXPECT_EQ(*resumed, 1);
    first.onSilence(true);
    SimulatedDevices::settle();
    EXPECT_EQ(*silence, 2);
    EXPECT_EQ(engines.made.size(), 1u);
}

TEST_F(SystemPlayerTest, SilenceIsOnlyReportedWhenItMayNotStopProcessing) {
    struct Case {
        const char* name;
        const char* key;
        bool value;
        int tapNotices;
    };
    // Each case sets one key that keeps silence from pausing anything. Tap mode still posts its
    // own notice, hence the 1; the other two stay quiet.
    for (const Case& c : {Case{"tap mode", OVSystemPlayer::kShouldUseTapPlaythrough, true, 1},
                          Case{"silence monitoring off", OVSystemPlayer::kMonitorPlaythroughSilenceState, false, 0},
                          Case{"microphone recording", OVSystemPlayer::kEnableOrvoAudioMicrohoneRecording, true, 0}}) {
        SCOPED_TRACE(c.name);
        // Each pass takes a new counter that starts at zero, so the notice from tap mode does not
        // carry over into the later cases.
        const int* tapSilence = count(OVSystemPlayer::kTapPlaythroughSilenceNotification);
        store(c.key, fnd::Value(c.value));
        startPlaying();
        // Engine objects add up over the passes, so the count is compared with its value just
        // after this start, not with 1.
        const size_t made = engines.made.size();
        engine().onSilence(true);
        SimulatedDevices::settle();
        EXPECT_EQ(engines.made.size(), made);
        EXPECT_EQ(engine().stops, 0);
        EXPECT_EQ(*tapSilence, c.tapNotices);
        player->stopPlaythrough();
        // The key is removed so that the next case differs from the defaults in its own key alone.
        fnd::UserDefaults::standardUserDefaults()->removeObject(c.key);
    }
}

// A tap captures sound without the virtual device being the default output, so the speakers stay
// the default and no volume follower is made.
TEST_F(SystemPlayerTest, TapModeLeavesTheDefaultOutputAndWaitsLongerForSilence) {
    store(OVSystemPlayer::kShouldUseTapPlaythrough, fnd::Value(true));
    startPlaying();
    EXPECT_TRUE(engine().tap);
    EXPECT_EQ(engine().silenceTolerance, 60.0f);
    EXPECT_EQ(defaultOutputDevice(), speakers);
    EXPECT_EQ(player->volumeControl(), nullptr);
}

TEST_F(SystemPlayerTest, PreventingSleepPausesTheTapOnly) {
    for (const bool tap : {false, true}) {
        SCOPED_TRACE(tap ? "tap" : "virtual device");
        store(OVSystemPlayer::kShouldUseTapPlaythrough, fnd::Value(tap));
        startPlaying();
        fnd::NotificationCenter::defaultCenter().post(OVSystemPlayer::kPreventSleepStateChange);
        SimulatedDevices::settle();
        EXPECT_EQ(engine().tapPauses, tap ? 1 : 0);
        // With the virtual device the last entry is still the "start" of this pass, which shows
        // that nothing was paused.
        EXPECT_EQ(silenceLog->back(), tap ? "pause" : "start");
        player->stopPlaythrough();
    }
}

// A device error swaps the engine object and leaves the helper and the volume follower running;
// other errors end the helper and start it again.
TEST_F(SystemPlayerTest, ADeviceErrorRebuildsOnlyTheEngineObject) {
    startPlaying();
    FakeEngine& first = engine();
    // Kept for its address alone: the same pointer after the error shows that the follower was not
    // rebuilt.
    LTVolumeLeveller* follower = player->volumeControl();
    const int* playStart = count(OVSystemPlayer::kMediaPlayerPlayStartNotification);

    first.onError(deviceError(OrvoSystemAudioPlayer::kDeviceErrorCode));
    SimulatedDevices::settle();
    ASSERT_EQ(engines.made.size(), 2u);
    EXPECT_EQ(first.stops, 1);
    EXPECT_EQ(engine().plays, 1);
    EXPECT_EQ(helper->starts.size(), 1u);
    EXPECT_EQ(helper->ends, 0);
    EXPECT_EQ(player->volumeControl(), follower);

    // Reports of the dropped object arrive late and are ignored; the new one's are not.
    first.onNonSilent();
    first.onSilence(true);
    SimulatedDevices::settle();
    EXPECT_EQ(*playStart, 0);
    EXPECT_EQ(engines.made.size(), 2u);
    engine().onNonSilent();
    SimulatedDevices::settle();
    EXPECT_EQ(*playStart, 1);

    // Any other error restarts playthrough completely.
    engine().onError(deviceError(7));
    SimulatedDevices::settle();
    EXPECT_EQ(engines.made.size(), 3u);
    // One end and two starts in total show a full restart, where the device error before it left
    // both counts alone.
    EXPECT_EQ(helper->ends, 1);
    EXPECT_EQ(helper->starts.size(), 2u);
}

// The output itself went away (the server restarted, the device was pulled): neither the error nor a failed
// preparation makes another engine object for it, which could only fail; its replacement is the director's to start.
TEST_F(SystemPlayerTest, AnOutputThatIsGoneIsNotBuiltForAgain) {
    const hal::ObjectID dac = devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB);
    useActive(dac);
    startPlaying();
    ASSERT_EQ(engines.made.size(), 1u);
    ASSERT_EQ(player->playthroughOutput(), dac);
    // The removal is settled before the error comes in, so the player can already find out that
    // its output is missing.
    devices.sim->removeDevice(dac);
    SimulatedDevices::settle();

    engine().onError(deviceError(OrvoSystemAudioPlayer::kDeviceErrorCode));
    SimulatedDevices::settle();
    EXPECT_EQ(engines.made.size(), 1u);
    EXPECT_EQ(engine().stops, 1);
    // Once the output is gone the player forgets it, and 0 stands for no output.
    EXPECT_EQ(player->playthroughOutput(), 0u);

    // The start from outside is still tried once, which makes the second object. Its failure must
    // not open a round of retries, and 60 s would cover all five pauses.
    engines.status = 1;
    player->startPlaythrough();
    SimulatedDevices::settle();
    advance(60);
    EXPECT_EQ(engines.made.size(), 2u) << "a preparation for an output that is gone was retried";
}

TEST_F(SystemPlayerTest, EngineCallbacksFromAudioThreadsAreHandledOnTheMainQueue) {
    startPlaying();
    FakeEngine& first = engine();
    // The join guarantees that the callback has returned before the count is read, so a count
    // still at 1 shows that the work was queued and not done on that thread.
    std::thread([&] { first.onError(deviceError(OrvoSystemAudioPlayer::kDeviceErrorCode)); }).join();
    EXPECT_EQ(engines.made.size(), 1u) << "nothing happens before the main queue runs";
    SimulatedDevices::settle();
    EXPECT_EQ(engines.made.size(), 2u);
}

TEST_F(SystemPlayerTest, EndingGivesTheActiveDeviceBackAsDefaultOutput) {
    startPlaying();
    ASSERT_EQ(defaultOutputDevice(), virtualDevice);
    // The checks follow without settle(), so ending has to finish its work before it returns.
    player->endSystemwidePlayback();
    EXPECT_EQ(defaultOutputDevice(), speakers);
    EXPECT_EQ(player->systemPlayer(), nullptr);
    EXPECT_EQ(player->volumeControl(), nullptr);
    EXPECT_EQ(helper->ends, 1);
    EXPECT_EQ(silenceLog->back(), "stop");
}

// Without an engine object the completion is dropped, so a caller must not wait for it. With one
// it runs once and reports success.
TEST_F(SystemPlayerTest, ReloadingWithoutAnEngineNeverCallsTheCompletion) {
    int completions = 0;
    player->reloadEffectsWithCompletion([&](bool) { ++completions; });
    SimulatedDevices::settle();
    EXPECT_EQ(completions, 0);
    startPlaying();
    player->reloadEffectsWithCompletion([&](bool ok) { completions += ok ? 1 : 0; });
    SimulatedDevices::settle();
    EXPECT_EQ(completions, 1);
}

// ---- Volume.

TEST_F(SystemPlayerTest, TheVirtualDevicesVolumeScalesTheSoundOnlyWhereTheDeviceHasNoVolumeOfItsOwn) {
    struct Case {
        const char* name;
        bool settable;
        bool muted;
        // An empty value means that no factor may be written. Otherwise the device level of 0.25
        // is expected, or 0 when muted.
        std::optional<double> factor;
    };
    for (const Case& c : {Case{"settable volume", true, false, std::nullopt}, Case{"fixed volume", false, false, 0.25},
                          Case{"fixed volume, muted", false, true, 0.0}}) {
        SCOPED_TRACE(c.name);
        auto d = SimulatedDevices::output(c.name, hal::kAudioDeviceTransportTypeBuiltIn);
        // Set on the description before the device is added from it.
        d.volumes[0].settable = c.settable;
        const ObjectID output = devices.sim->addDevice(d);
        useActive(output);
        startPlaying();
        FakeEngine& e = engine();
        EXPECT_EQ(e.usesSystemVolumeFactor, !c.settable);
        // The start may already have written a factor; clearing it makes sure the value read below
        // comes from the notification.
        e.systemVolumeFactor.reset();

        hal::System::shared().setProperty(
            virtualDevice, {hal::kAudioDevicePropertyVolumeScalar, hal::kAudioObjectPropertyScopeOutput, 0}, 0.25f);
        hal::System::shared().setProperty(virtualDevice,
                                          {hal::kAudioDevicePropertyMute, hal::kAudioObjectPropertyScopeOutput, 0},
                                          uint32_t(c.muted ? 1 : 0));
        std::thread([] {
            fnd::NotificationCenter::defaultCenter().post(LTVolumeLeveller::kFromDeviceVolumeChangeNotification);
        }).join();
        SimulatedDevices::settle();
        EXPECT_EQ(e.systemVolumeFactor, c.factor);
        // The level of 0.25 is cached even in the muted case, where the factor sent to the engine
        // is 0, so the level survives a mute.
        if (c.factor) {
            EXPECT_FLOAT_EQ(
                fnd::UserDefaults::standardUserDefaults()->doubleForKey(OVSystemPlayer::kCachedVirtualVolumeLevel),
                0.25);
        }
        player->stopPlaythrough();
        // The virtual device is shared by the passes, so its mute is taken off again before the
        // next one starts.
        hal::System::shared().setProperty(
            virtualDevice, {hal::kAudioDevicePropertyMute, hal::kAudioObjectPropertyScopeOutput, 0}, uint32_t(0));
    }
}

TEST_F(SystemPlayerTest, VolumeObserversAreHeldOnceHoweverOftenPlaythroughRestarts) {
    auto d = SimulatedDevices::output("Fixed", hal::kAudioDeviceTransportTypeBuiltIn);
    d.volumes[0].settable = false;
    useActive(devices.sim->addDevice(d));
    startPlaying();
    // Each round does both a full start and a rebuild after a device error, the two paths that
    // could add observers a second time.
    for (int i = 0; i < 3; ++i) {
        player->startPlaythrough();
        SimulatedDevices::settle();
        engine().onError(deviceError(OrvoSystemAudioPlayer::kDeviceErrorCode));
        SimulatedDevices::settle();
    }
    const int* relayed = count(OVSystemPlayer::kDeviceBalanceShiftNotification);
    FakeEngine& e = engine();
    int factorWrites = 0;
    e.systemVolumeFactor.reset();
    for (const char* name :
         {LTVolumeLeveller::kDriverVolumeCheckNotification, LTVolumeLeveller::kFromDeviceVolumeChangeNotification}) {
        fnd::NotificationCenter::defaultCenter().post(name);
        SimulatedDevices::settle();
        // A notice adds at most 1 here, so a sum of 2 means that both names are still observed. An
        // observer held twice would show in the relayed count, which has to stay at 1.
        factorWrites += e.systemVolumeFactor ? 1 : 0;
        e.systemVolumeFactor.reset();
    }
    fnd::NotificationCenter::defaultCenter().post(LTVolumeLeveller::kDeviceBalanceShiftNotification);
    SimulatedDevices::settle();
    EXPECT_EQ(factorWrites, 2);
    EXPECT_EQ(*relayed, 1);
}

// Starting on Bluetooth already sets the interruption callback, and the mono notice then turns it
// to false. On the built-in output it is unset before and after.
TEST_F(SystemPlayerTest, MonoStateTogglesInterruptionsOnlyOnBluetooth) {
    for (uint32_t transport : {hal::kAudioDeviceTransportTypeBluetooth, hal::kAudioDeviceTransportTypeBuiltIn}) {
        SCOPED_TRACE(transport);
        useActive(devices.add("Out " + std::to_string(transport), transport));
        startPlaying();
        const std::optional<bool> before = engine().interruptionCallback;
        EXPECT_EQ(before.has_value(), transport == hal::kAudioDeviceTransportTypeBluetooth);
        fnd::NotificationCenter::defaultCenter().post(
            OVSystemPlayer::kMonoChannelStateChangeNotification, nullptr,
            fnd::Value(fnd::Dictionary{{OVSystemPlayer::kMonoChannelStateKey, fnd::Value(true)}}));
        SimulatedDevices::settle();
        EXPECT_EQ(engine().interruptionCallback,
                  transport == hal::kAudioDeviceTransportTypeBluetooth ? std::optional<bool>(false) : before);
        player->stopPlaythrough();
    }
}

TEST_F(SystemPlayerTest, DistortionControlReachesOnlyOutputsThatNeedIt) {
    // The wish is kept by the player and weighed against the output at each start: the USB device
    // gets it, the built-in speakers do not.
    player->setRequiresDistortionControl(true);
    useActive(devices.add("USB DAC", hal::kAudioDeviceTransportTypeUSB));
    startPlaying();
    EXPECT_EQ(engine().distortionControl, true);
    EXPECT_TRUE(engine().outputDeviceRate) << "USB plays at the device's own rate";
    player->stopPlaythrough();
    useActive(speakers);
    startPlaying();
    EXPECT_EQ(engine().distortionControl, false);
    player->setRequiresDistortionControl(true);
    EXPECT_EQ(engine().distortionControl, true) << "a running engine object gets the value as it is";
}

// ---- Surround.

TEST_F(SystemPlayerTest, StoredHeadphoneTypesMapToEngineProfiles) {
    // Types 1 to 4 change places (1 to 4, 2 to 3, 3 to 2, 4 to 5), 6 to 9 keep their number, and
    // values outside the range, such as 10 or -1, fall back to profile 0.
    const std::vector<std::pair<int64_t, int64_t>> table = {{0, 1}, {1, 4}, {2, 3}, {3, 2},  {4, 5},  {5, 0},  {6, 6},
                                                            {7, 7}, {8, 8}, {9, 9}, {10, 0}, {11, 0}, {99, 0}, {-1, 0}};
    for (const auto& [stored, profile] : table) {
        EXPECT_EQ(OVSystemPlayer::systemAudioProfileForType(stored), profile) << stored;
    }
}

TEST_F(SystemPlayerTest, StereoIsSpreadOverSurroundDevicesOnlyInStereoModeAndWhenAllowed) {
    struct Case {
        uint32_t channels;
        uint64_t mode;
        bool allowed;
        bool stereoAs5_1;
        bool processing3D;
    };
    // The second case is the one where the upmix applies: six channels, mode 0, allowed. Each
    // other case breaks one of these conditions, and 3D processing is on for the two-channel
    // device alone.
    const std::vector<Case> cases = {
        {2, 0, true, false, true}, {6, 0, true, true, false}, {6, 1, true, false, false}, {6, 0, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, mode " << c.mode << ", allowed " << c.allowed);
        // The address difference is the case's index, which works because c refers to the element
        // inside the vector; it gives each device a name of its own.
        auto d = SimulatedDevices::output("Surround " + std::to_string(&c - cases.data()),
                                          hal::kAudioDeviceTransportTypeHDMI);
        d.outputStreams = {c.channels};
        useActive(devices.sim->addDevice(d));
        store(OVSystemPlayer::kPlayStereoAs5_1In5_1Device, fnd::Value(c.allowed));
        auto unit = std::make_shared<OrvoMac3DEffect>();
        FakeFilter surround(oveffects::kSurroundSoundIdentifier, unit);
        player->setPlayerSurroundMode(c.mode);
        startPlaying({&surround});
        EXPECT_EQ(engine().stereoAs5_1, c.stereoAs5_1);
        EXPECT_EQ(unit->enable3DProcessing(), c.processing3D);

        // Switching the surround effect off takes the upmix away on any device; on again, the rule decides.
        surround.enabled = false;
        player->muteEffect(surround);
        EXPECT_EQ(engine().stereoAs5_1, false);
        surround.enabled = true;
        player->unMuteEffect(surround);
        EXPECT_EQ(engine().stereoAs5_1, c.stereoAs5_1);
        player->stopPlaythrough();
    }
}

TEST_F(SystemPlayerTest, SurroundModeChangesFollowTheUpmixRule) {
    auto d = SimulatedDevices::output("Surround", hal::kAudioDeviceTransportTypeHDMI);
    d.outputStreams = {6};
    useActive(devices.sim->addDevice(d));
    int completions = 0;
    // Without an engine object the mode is still stored, and the start further down passes it on.
    player->setMultichannelSurroundMode([&](bool) { ++completions; });
    SimulatedDevices::settle();
    EXPECT_EQ(completions, 0) << "no engine object: the completion is never called";
    EXPECT_EQ(player->playerSurroundMode(), 1u);

    startPlaying();
    EXPECT_EQ(engine().surroundMode, 1u);
    EXPECT_EQ(engine().stereoAs5_1, false);
    player->setStereoSurroundMode([&](bool ok) { completions += ok ? 1 : 0; });
    SimulatedDevices::settle();
    EXPECT_EQ(completions, 1);
    // The list holds mode 0 alone: the earlier mode 1 reached the engine with its start, not as an
    // update.
    EXPECT_EQ(engine().surroundUpdates, std::vector<uint64_t>{0});
    EXPECT_EQ(engine().stereoAs5_1, true);
}

TEST_F(SystemPlayerTest, EffectStateBatchesSkipEntriesWithoutAModel) {
    auto d = SimulatedDevices::output("Surround", hal::kAudioDeviceTransportTypeHDMI);
    d.outputStreams = {6};
    useActive(devices.sim->addDevice(d));
    FakeFilter surround(oveffects::kSurroundSoundIdentifier, std::make_shared<OrvoMac3DEffect>());
    FakeFilter gain("com.example.gain", std::make_shared<OrvoEffect>());
    startPlaying({&surround, &gain});
    // The upmix has to be on before the batch, or finding it off afterwards would prove nothing.
    ASSERT_EQ(engine().stereoAs5_1, true);

    int completions = 0;
    player->updateEffectStates({{oveffects::kSurroundSoundIdentifier, {&surround, false}},
                                {"com.example.gain", {&gain, true}},
                                {"com.example.none", {nullptr, true}}},
                               [&] { ++completions; });
    SimulatedDevices::settle();
    // The changes reach the engine as one batch, with the entry that has no model left out, so two
    // of the three remain.
    ASSERT_EQ(engine().batches.size(), 1u);
    const LTEffectStateBatch& batch = engine().batches[0];
    EXPECT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch.at("com.example.gain").changedFX, gain.effect());
    EXPECT_TRUE(batch.at("com.example.gain").changedFXState);
    EXPECT_FALSE(batch.at(oveffects::kSurroundSoundIdentifier).changedFXState);
    EXPECT_EQ(engine().stereoAs5_1, false);
    EXPECT_EQ(completions, 1);
}

} // namespace
