/*
 * Drives the output device monitor through the device manager that owns it, against simulated
 * devices, a fixture process tree and a hand-moved clock. A test changes a device or a process,
 * settles the run loop so the change is delivered, and compares the event pairs that reach the
 * callback, the posted notifications or the device's own properties. Changes made without settling
 * in between arrive together, and several tests depend on that. Work that waits on a timer needs
 * the clock advanced as well, because settling alone does not move time.
 */
#include "app/devices/OVOutputDeviceMonitor.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace hal;
using devicestest::kHeadphones;
using devicestest::SimulatedDevices;
using Event = std::pair<int64_t, ObjectID>;

// The control group path names the application by bundle identifier and process number, so both
// have to agree with the identifier the monitor looks for and with the /proc folder written by
// startFaceTime.
constexpr const char* kFaceTimeUnit =
    "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-com.apple.FaceTime-4242.scope";

class OVOutputDeviceMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        builtIn = devices.builtIn();
        usb = devices.add("USB DAC", kAudioDeviceTransportTypeUSB);
        devices.setDefaultOutput(builtIn);
        manager = OrvoDeviceManager::create();
        // Nothing creates this folder, so the manager finds no driver there. The repeated-event
        // test relies on that for its first half.
        manager->setDriverBundlePath(home.path() + "/no-driver");
        // Process questions are answered from the fixture tree, so a program running on the test
        // machine cannot change a result.
        manager->setRunningApplications(sys::RunningApplications(tree.root()));
    }
    void TearDown() override {
        // The manager goes first, while the simulated devices, tree and clock still exist;
        // settling then runs what it left queued, so that nothing of it is carried into the next
        // test.
        manager.reset();
        SimulatedDevices::settle();
    }
    void start() {
        // The callback captures the fixture and appends to its events, so the manager must be
        // released before the fixture is gone; TearDown sees to that.
        manager->startOutputDeviceMonitoring(
            [this](int64_t event, ObjectID device) { events.emplace_back(event, device); });
        settle();
    }
    // Runs what is due on the main run loop, timers included.
    static void settle() { SimulatedDevices::settle(); }
    // Time moves in one jump, then the loop settles twice so that work queued by a timer in the
    // first pass runs before the caller checks.
    void advance(double seconds) {
        clock->advance(seconds);
        settle();
        settle();
    }
    // Writes the process files into the tree without telling the monitor. It learns of the call
    // only by its next reading, so callers either do this before start or advance the clock
    // afterwards.
    void startFaceTime() {
        const std::string folder = "/proc/4242";
        tree.write(folder + "/stat", "4242 (FaceTime) S 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 9242 1000 100\n");
        tree.write(folder + "/status", "Name:\tFaceTime\nUid:\t1000\t1000\t1000\t1000\n");
        tree.write(folder + "/cgroup", std::string("0::") + kFaceTimeUnit + "\n");
    }

    // Declared first, so the manual clock is in place before the other members are built and
    // outlives them.
    fnd::ScopedManualClock clock{1000.0};
    settings::test::TemporaryHome home;
    sys::test::FixtureTree tree;
    SimulatedDevices devices;
    ObjectID builtIn = 0;
    ObjectID usb = 0;
    std::shared_ptr<OrvoDeviceManager> manager;
    std::vector<Event> events;
};

TEST_F(OVOutputDeviceMonitorTest, DeviceEventsReachTheUpdateCallbackAsTheirCodes) {
    start();
    ASSERT_TRUE(events.empty());

    const ObjectID added = devices.add("Headset", kAudioDeviceTransportTypeBluetooth);
    settle();
    devices.sim->setDataSource(builtIn, kAudioObjectPropertyScopeOutput, kHeadphones);
    settle();
    devices.setDefaultOutput(usb);
    settle();
    devices.sim->removeDevice(added);
    settle();
    // The pairs fix the codes: 0 for a device added, 1 removed, 2 a changed data source, 3 a new
    // default output. Settling after each step keeps them in the order of the changes.
    EXPECT_EQ(events, (std::vector<Event>{{0, added}, {2, builtIn}, {3, usb}, {1, added}}));
    EXPECT_EQ(manager->activeDeviceId(), usb);
    EXPECT_EQ(manager->lastActiveDeviceId(), builtIn);
    EXPECT_FALSE(manager->isDeviceListed(added, "Headset"));

    events.clear();
    devices.setDefaultOutput(0);
    settle();
    EXPECT_TRUE(events.empty()) << "device 0 is ignored";
}

// Installing the other component loads the driver again: its device goes and comes back under a new id, and the
// manager answers the new one (whose channels the settings and the player read).
TEST_F(OVOutputDeviceMonitorTest, TheVirtualDeviceLoadedAgainIsFoundUnderItsNewId) {
    auto virtualDevice = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
    virtualDevice.uid = OrvoDeviceManager::kVirtualDeviceUID;
    // One output stream of six channels. The loop below reloads the device with two and then six,
    // so the count differs from the previous one each time and an answer kept from the old device
    // would show.
    virtualDevice.outputStreams = {6};
    const ObjectID six = devices.sim->addDevice(virtualDevice);
    start();
    ASSERT_EQ(manager->orvoDevice(), six);

    // Gone and back in one list change, or in two.
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart);
        const ObjectID old = manager->orvoDevice();
        devices.sim->removeDevice(old);
        // Without this settle the removal and the addition are seen as one list change, and the
        // manager never observes the device as missing. With it, the id must first drop to 0.
        if (apart) {
            settle();
            EXPECT_EQ(manager->orvoDeviceId(), 0u);
        }
        virtualDevice.outputStreams = {apart ? 6u : 2u};
        const ObjectID next = devices.sim->addDevice(virtualDevice);
        settle();
        ASSERT_NE(next, old);
        EXPECT_EQ(manager->orvoDevice(), next);
        EXPECT_EQ(OrvoDeviceManager::channelsCountOfActiveDevice(manager->orvoDevice()), apart ? 6u : 2u);
    }
}

TEST_F(OVOutputDeviceMonitorTest, RepeatedDefaultOutputPassesAfterTheDelayOnlyWhenAllowed) {
    start();
    devices.setDefaultOutput(usb);
    settle();
    ASSERT_EQ(events, (std::vector<Event>{{3, usb}}));

    // Each report reads the default output as it is when it arrives: the same device twice.
    const auto repeat = [&] {
        events.clear();
        // Both changes are made before the loop runs, so each of the two reports reads usb, which
        // is already the last device passed on. Settling between them would make two genuine
        // changes instead.
        devices.setDefaultOutput(builtIn);
        devices.setDefaultOutput(usb);
        settle();
    };
    repeat();
    EXPECT_TRUE(events.empty());
    // Twice the repeat delay of 0.1 seconds, so an event that was merely waiting would have
    // arrived by now.
    advance(0.2);
    EXPECT_TRUE(events.empty()) << "without a driver system-wide enhancement is unavailable";

    // With this setting on, the same repeat is allowed through even though there is still no
    // driver.
    fnd::UserDefaults::standardUserDefaults()->setObject(OrvoDeviceManager::kShouldUseTapPlaythrough, fnd::Value(true));
    repeat();
    advance(0.05);
    EXPECT_TRUE(events.empty());
    // The two steps add up to 0.11 seconds, just past the 0.1 second delay; at 0.05 the event was
    // still held. The two reports yield a single event.
    advance(0.06);
    EXPECT_EQ(events, (std::vector<Event>{{3, usb}}));
}

TEST_F(OVOutputDeviceMonitorTest, FaceTimeCallsStartAndEndAsDefaultOutputEvents) {
    // The call exists before monitoring begins, so the start itself has to notice it; no launch is
    // seen later.
    startFaceTime();
    std::vector<std::string> posted;
    auto started = fnd::NotificationCenter::defaultCenter().addObserver(
        OVOutputDeviceMonitor::kFaceTimeIsStartedNotification, nullptr, nullptr,
        [&](const auto&) { posted.push_back("started"); });
    auto ended =
        fnd::NotificationCenter::defaultCenter().addObserver(OVOutputDeviceMonitor::kFaceTimeEndedNotification, nullptr,
                                                             nullptr, [&](const auto&) { posted.push_back("ended"); });

    start();
    EXPECT_EQ(posted, (std::vector<std::string>{"started"}));
    // The call is reported as code 3 with the unchanged default output. The same pair comes again
    // when the call ends, so these events are not held back as repeats.
    EXPECT_EQ(events, (std::vector<Event>{{3, builtIn}}));
    EXPECT_TRUE(manager->facetimeActiveState());
    EXPECT_TRUE(manager->isFacetimeRunning());

    events.clear();
    fnd::FileSystem::remove(tree.path("/proc/4242"));
    // The end is noticed by polling, a second apart, so one second is enough for the vanished
    // process to be found missing.
    advance(1.0);
    EXPECT_EQ(posted, (std::vector<std::string>{"started", "ended"}));
    EXPECT_EQ(events, (std::vector<Event>{{3, builtIn}}));
    EXPECT_FALSE(manager->facetimeActiveState());
    EXPECT_EQ(manager->deviceMonitor()->facetimeTimer(), nullptr);

    // A second call must be announced again, which shows that ending the first one cleared the
    // recorded state.
    startFaceTime();
    advance(1.0);
    EXPECT_EQ(posted, (std::vector<std::string>{"started", "ended", "started"}));
}

// Starting to monitor lists the running programs once: the questions asked at that moment share the reading, and a
// call that began in between is seen once it has aged.
TEST_F(OVOutputDeviceMonitorTest, QuestionsAtOneMomentShareOneReadingOfTheRunningPrograms) {
    start();
    OVOutputDeviceMonitor& monitor = *manager->deviceMonitor();
    startFaceTime();
    EXPECT_FALSE(monitor.isFaceTimeRunning()) << "answered from the start's reading";
    // The start read the programs at 1000.0. At 1000.5 that reading has reached its lifetime, so
    // the question is answered from a new one that includes the call.
    advance(OVOutputDeviceMonitor::kRunningApplicationsLifetime);
    EXPECT_TRUE(monitor.isFaceTimeRunning());
    EXPECT_FALSE(monitor.facetimeRunningState()) << "the launch notice comes with the next poll";
    // Completes the full second since the start, when the poll falls due and the recorded state
    // catches up with the running call.
    advance(1.0 - OVOutputDeviceMonitor::kRunningApplicationsLifetime);
    EXPECT_TRUE(monitor.facetimeRunningState());
}

TEST_F(OVOutputDeviceMonitorTest, TellsTheCaptureDeviceTheLevelsOfTheNewDevice) {
    std::vector<fnd::Value> written;
    auto capture = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
    CustomProperty levels;
    // The capture device has to offer this property for the monitor's write to land; the setter
    // records each value and reports success.
    levels.address = {au::fourcc("rdbl"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    levels.value = fnd::Value::array();
    levels.onSet = [&](const fnd::Value& value) {
        written.push_back(value);
        return kAudioHardwareNoError;
    };
    capture.customProperties = {levels};
    manager->setAudioCaptureDevice(devices.sim->addDevice(capture));
    start();
    OVOutputDeviceMonitor& monitor = *manager->deviceMonitor();

    // A pan of -1 stands for a device without a pan control, and empty levels mean that nothing
    // may be written.
    struct Case {
        const char* name;
        std::vector<DeviceDescription::Volume> volumes;
        float pan;
        std::optional<std::pair<double, double>> levels;
    };
    const auto volume = [](PropertyElement element, float scalar) {
        return DeviceDescription::Volume{kAudioObjectPropertyScopeOutput, element, scalar, true};
    };
    // The pan lowers only the side it moves away from. At 0.25 the right level is 1.0 * 0.25 / 0.5
    // = 0.5, and at 0.75 the left is 0.8 * (1 - 0.75) / 0.5 = 0.4. Element 0 is the main volume;
    // the channels case has only elements 1 and 2, whose volumes are taken as they are.
    const std::vector<Case> cases = {
        {"pan left", {volume(0, 1.0f)}, 0.25f, std::pair{1.0, 0.5}},
        {"pan right", {volume(0, 0.8f)}, 0.75f, std::pair{0.4, 0.8}},
        {"centre", {volume(0, 1.0f)}, 0.5f, std::pair{1.0, 1.0}},
        {"no pan", {volume(0, 0.6f)}, -1, std::pair{0.6, 0.6}},
        {"channels", {volume(1, 0.3f), volume(2, 0.6f)}, -1, std::pair{0.3, 0.6}},
        {"unreadable", {}, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        written.clear();
        auto d = SimulatedDevices::output(c.name, kAudioDeviceTransportTypeUSB);
        d.volumes = c.volumes;
        d.stereoPan = c.pan;
        monitor.notifydriverOnDeviceSwitch(devices.sim->addDevice(d));
        if (!c.levels) {
            EXPECT_TRUE(written.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(written.size(), 1u) << c.name;
        // The written value is an array whose first entry is a dictionary holding the left and
        // right levels.
        EXPECT_NEAR(written[0][0]["dlvl"].doubleValue(), c.levels->first, 1e-6) << c.name;
        EXPECT_NEAR(written[0][0]["drvl"].doubleValue(), c.levels->second, 1e-6) << c.name;
    }
}

TEST_F(OVOutputDeviceMonitorTest, ResettingTheBalanceLevelsTheChannelsOrCentresThePan) {
    start();
    OVOutputDeviceMonitor& monitor = *manager->deviceMonitor();
    auto channels = SimulatedDevices::output("Channels", kAudioDeviceTransportTypeUSB);
    channels.volumes = {{kAudioObjectPropertyScopeOutput, 1, 0.2f, true},
                        {kAudioObjectPropertyScopeOutput, 2, 0.6f, true}};
    const ObjectID channelDevice = devices.sim->addDevice(channels);
    bool completed = false;
    monitor.ResetBalanceToCenter(channelDevice, [&](bool done) { completed = done; });
    // Checked without settling, so the completion has to run before the call returns.
    EXPECT_TRUE(completed);
    float left = 0;
    float right = 0;
    ASSERT_TRUE(readVolumeScalar(channelDevice, 1, left) && readVolumeScalar(channelDevice, 2, right));
    // The quieter left channel is raised from 0.2 to 0.6, and the right keeps its level.
    EXPECT_FLOAT_EQ(left, 0.6f);
    EXPECT_FLOAT_EQ(right, 0.6f);

    auto panned = SimulatedDevices::output("Panned", kAudioDeviceTransportTypeUSB);
    panned.stereoPan = 0.1f;
    const ObjectID pannedDevice = devices.sim->addDevice(panned);
    // An empty completion is accepted. This device has a pan instead of separate channel volumes,
    // so the pan moves from 0.1 to the centre, 0.5.
    monitor.ResetBalanceToCenter(pannedDevice, nullptr);
    EXPECT_FLOAT_EQ(balanceOfDevice(pannedDevice), 0.5f);
}

TEST_F(OVOutputDeviceMonitorTest, VirtualDeviceAsDefaultOutputPutsTheLastRealDeviceBackOrIsPassedOn) {
    auto virtualDevice = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
    virtualDevice.uid = OrvoDeviceManager::kVirtualDeviceUID;
    const ObjectID orvo = devices.sim->addDevice(virtualDevice);
    manager->setOrvoDeviceId(orvo);
    manager->setAudioCaptureDevice(orvo);
    start();
    devices.setDefaultOutput(usb);
    settle();
    // The director made the headset the active device, which then went away while another device was the default.
    const ObjectID headset = devices.add("Headset", kAudioDeviceTransportTypeBluetooth);
    settle();
    // Making the headset active turns usb into the last active device, which is the one to fall
    // back on once the headset is removed.
    manager->setOutputDeviceId(headset);
    ASSERT_EQ(manager->lastActiveDeviceId(), usb);
    devices.sim->removeDevice(headset);
    settle();
    events.clear();

    devices.setDefaultOutput(orvo);
    settle();
    EXPECT_TRUE(events.empty()) << "the capture device becoming the default is not passed on";
    // The active headset is gone, so the default output is put back to usb instead of staying on
    // the program's own device.
    EXPECT_EQ(defaultOutputDevice(), usb);

    // With the active device in place the program's device may stay the default: the director hears of it, so that
    // playthrough runs while it is.
    settle();
    manager->setOutputDeviceId(usb);
    events.clear();
    devices.setDefaultOutput(orvo);
    settle();
    EXPECT_EQ(events, (std::vector<Event>{{3, orvo}}));
    EXPECT_EQ(defaultOutputDevice(), orvo);
    EXPECT_EQ(manager->activeDeviceId(), usb) << "the program's device is never the active output";
}

} // namespace
