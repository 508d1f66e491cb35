/*
 * Drives the helper controller against simulated audio devices, a manual clock and counting
 * callbacks, so that device switches, start-up, owner death and termination can be checked without
 * real hardware or waiting. A test sets the stored defaults and fixture flags, builds the
 * controller, changes a device or reports an event, lets the main queue drain and then reads the
 * default devices, stored keys and counters. The order matters: settings that steer start-up must
 * be in place before the controller is built. The second fixture adds a real connection, whose
 * calls come from a separate queue while the main thread answers.
 */
#include "helper/OrvoHelperController.h"

#include "frameworks/helperlink/OrvoHelperProtocol.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ipc/Connection.h"
#include "platform/system/testsupport/SimulatedSessionEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using hal::ObjectID;

// Selector of the custom property that the fixture puts on the virtual device; what the helper
// writes to it ends up in visibleWrites.
constexpr hal::PropertySelector kVisible = au::fourcc("gaav");

// Leaves the streams at their defaults, which give the device an output; the microphone below
// therefore has to clear its output streams.
hal::DeviceDescription device(std::string name, uint32_t transport, std::string uid = {}) {
    hal::DeviceDescription d;
    d.name = std::move(name);
    d.uid = std::move(uid);
    d.transportType = transport;
    return d;
}

// Sets up a virtual device, built-in speakers, a USB output and a USB microphone. The order in
// which they are added counts, because several tests expect the first match in the list.
class OrvoHelperControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim = hal::SimulatedBackend::install();
        hal::DeviceDescription virtualDevice =
            device("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual, OrvoHelperController::kVirtualDeviceUID);
        // Gives the virtual device input channels, so it can be picked as default input and the
        // search for a real input has something to pass over.
        virtualDevice.inputStreams = {2};
        hal::CustomProperty visible;
        visible.address = {kVisible, hal::kAudioObjectPropertyScopeGlobal, hal::kAudioObjectPropertyElementMain};
        visible.value = fnd::Value("1");
        // Returning zero accepts the write. A value that is not a string is noted as "?", so a
        // wrong type shows up in the comparison instead of vanishing.
        visible.onSet = [this](const fnd::Value& value) {
            visibleWrites.push_back(value.isString() ? *value.asString() : "?");
            return 0;
        };
        virtualDevice.customProperties.push_back(visible);
        orvo = sim->addDevice(virtualDevice);
        hal::DeviceDescription built = device("MacBook Pro Speakers", hal::kAudioDeviceTransportTypeBuiltIn);
        // Two data sources stand for the speakers and the headphone jack of one device; switching
        // between them leaves the default device unchanged.
        built.outputDataSource = au::fourcc("ispk");
        built.availableDataSources = {au::fourcc("ispk"), au::fourcc("hdpn")};
        speakers = sim->addDevice(built);
        usb = sim->addDevice(device("USB Audio DAC", hal::kAudioDeviceTransportTypeUSB));
        hal::DeviceDescription microphone = device("Microphone", hal::kAudioDeviceTransportTypeUSB);
        microphone.inputStreams = {1};
        microphone.outputStreams = {};
        mic = sim->addDevice(microphone);
        // All three roles start on real devices, so a virtual default in a test is there because
        // the test picked it.
        sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, speakers);
        sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultSystemOutputDevice, speakers);
        sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultInputDevice, mic);
        defaults = std::make_shared<fnd::UserDefaults>("com.lumentide.Orvo3DHelper.tests");
        // Delivers the notices caused by the set-up itself before a controller exists to react to
        // them.
        settle();
    }
    // The controller goes first, while the simulated devices are still installed. The last turns
    // of the run loop use up work left on the main queue, which the next test shares.
    void TearDown() override {
        controller.reset();
        sim->uninstall();
        settle();
    }

    // Listener reactions and queued work wait on the main queue; nothing here waits on time.
    static void settle() {
        // One turn is not enough, because a reaction can cause another: writing a default device
        // back produces a further notice.
        for (int i = 0; i < 4; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    // The callbacks read the fixture's members when they are called, so a test can change
    // ownerRunning, running or versions after the controller has been built. Launching, reclaiming
    // and terminating just count, which keeps the test process alive.
    OrvoHelperController::Services services() {
        OrvoHelperController::Services s;
        s.helperIdentifier = "com.lumentide.Orvo3DHelper";
        s.version = "1.2.0";
        s.defaults = defaults;
        s.namesFolder = home.path() + "/names";
        s.isOwnerProgram = [this](const std::string& executable) { return executable == ownerExecutable; };
        s.isOwnerProgramRunning = [this] { return ownerRunning; };
        s.runningApplications = [this](const std::string& identifier) {
            auto found = running.find(identifier);
            return found == running.end() ? std::vector<sys::RunningApplication>{} : found->second;
        };
        // A process without an entry in versions has no readable version, which is a case of its
        // own and differs from an old version.
        s.shortVersion = [this](const sys::RunningApplication& application) -> std::optional<std::string> {
            auto found = versions.find(application.processIdentifier);
            return found == versions.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        s.launchOwner = [this] { ++launches; };
        s.reclaimOrphans = [this] { ++reclaims; };
        s.terminate = [this] { ++terminations; };
        return s;
    }
    // The new controller is built before the old one is released by the assignment. Tests that
    // build a second one therefore call controller.reset() first, so that two never watch the same
    // devices at once.
    OrvoHelperController& make() {
        controller = std::make_unique<OrvoHelperController>(services());
        settle();
        return *controller;
    }
    // The helper serving, its owner gone normally with keep-running on, so that it watches the devices.
    OrvoHelperController& watching() {
        OrvoHelperController& c = make();
        // Called directly, without a connection, to bring the controller into its watching state.
        c.didTerminateMainApp();
        settle();
        return c;
    }
    // Reads through hal::System like the controller does. Zero is left in place when the read
    // fails.
    static ObjectID defaultOf(hal::PropertySelector role) {
        ObjectID id = 0;
        hal::System::shared().getProperty(hal::kAudioObjectSystemObject, {role}, id);
        return id;
    }
    static ObjectID defaultOutput() { return defaultOf(hal::kAudioHardwarePropertyDefaultOutputDevice); }
    // Acts as the user choosing a device. Any correction by the helper has already happened when
    // this returns, so the default can be read at once.
    void pick(ObjectID device, hal::PropertySelector role = hal::kAudioHardwarePropertyDefaultOutputDevice) {
        sim->setDefaultDevice(role, device);
        settle();
    }
    // The process identifier is the key into versions and so ties an application to its version.
    sys::RunningApplication application(pid_t pid) {
        sys::RunningApplication a;
        a.processIdentifier = pid;
        return a;
    }

    // Declared first and so destroyed last, after the members that may still use the folder or the
    // clock.
    fnd::test::TemporaryHome home{"orvo-helper-test"};
    fnd::ScopedManualClock clock{1000.0};
    std::shared_ptr<hal::SimulatedBackend> sim;
    ObjectID orvo = 0, speakers = 0, usb = 0, mic = 0;
    std::shared_ptr<fnd::UserDefaults> defaults;
    std::unique_ptr<OrvoHelperController> controller;
    bool ownerRunning = false;
    std::string ownerExecutable = "/nowhere/orvo3d";
    std::map<std::string, std::vector<sys::RunningApplication>> running;
    std::map<pid_t, std::string> versions;
    // Keeps the order and number of writes, so a test can also prove that none took place.
    std::vector<std::string> visibleWrites;
    int launches = 0;
    int reclaims = 0;
    int terminations = 0;
};

// ---- The output and input rules.

TEST_F(OrvoHelperControllerTest, TheVirtualDevicePickedWhileNothingUsesItGoesBackToTheLastRealDevice) {
    // Picking the USB device records and caches it; picking the virtual one afterwards makes the
    // helper write the recorded device back.
    OrvoHelperController& c = watching();
    pick(usb);
    EXPECT_EQ(c.playthroughDeviceId(), usb);
    EXPECT_EQ(defaults->integerForKey(OrvoHelperController::kCachedTransportType),
              hal::kAudioDeviceTransportTypeUSB);
    // "USB Audio DAC" has thirteen characters, of which the name buffer keeps nine.
    EXPECT_EQ(defaults->stringForKey(OrvoHelperController::kCachedDeviceName), "USB Audio") << "nine characters";
    pick(orvo);
    EXPECT_EQ(defaultOutput(), usb);
}

// Checks the answer of isOrvoAudioDriverOwnerAppRunning and its effect on the default together, so
// the two cannot drift apart unnoticed.
TEST_F(OrvoHelperControllerTest, TheVirtualDeviceStaysWhileAProgramThatUsesItRuns) {
    struct Case {
        const char* identifier;
        const char* version;
        bool keeps;
    };
    // The first two rows need no version. The others sit on both sides of a minimum: 1.2.23 and
    // 1.3 are enough where 1.2.22 is not, and 1.6.13 is enough where 1.6.12 is not. A version with
    // a letter or a missing one does not qualify.
    const Case cases[] = {
        {"com.lumentide.Orvo3DXAS", nullptr, true},
        {"com.lumentide.Orvo3D.Playdock", nullptr, true},
        {"com.lumentide.FramlyHelper", "1.2.23", true},
        {"com.lumentide.Framly-suitely.FramlyHelper", "1.3", true},
        {"com.lumentide.FramlyHelper", "1.2.22", false},
        {"com.lumentide.FramlyHelper", "1.2.23b", false},
        {"com.lumentide.Orvo2", "1.6.13", true},
        {"com.lumentide.Orvo2XAS", "1.6.12", false},
        {"com.lumentide.Orvo2", nullptr, false},
    };
    OrvoHelperController& c = watching();
    for (const Case& k : cases) {
        // Replaces the whole map, so a program from the previous row cannot decide this one.
        running = {{k.identifier, {application(77)}}};
        versions.clear();
        if (k.version) {
            versions[77] = k.version;
        }
        EXPECT_EQ(c.isOrvoAudioDriverOwnerAppRunning(), k.keeps) << k.identifier << " " << (k.version ? k.version : "-");
        // Going through the speakers makes the next pick a real change, since a kept virtual
        // device from the previous row is still the default. It also records the speakers as the
        // device to return to.
        pick(speakers);
        pick(orvo);
        EXPECT_EQ(defaultOutput(), k.keeps ? orvo : speakers) << k.identifier;
    }
    // The owner is reported by a different callback, so the list of applications is emptied to
    // show that this one suffices.
    running.clear();
    ownerRunning = true;
    pick(speakers);
    pick(orvo);
    EXPECT_EQ(defaultOutput(), orvo) << "the owner itself";
}

TEST_F(OrvoHelperControllerTest, AnUnpluggedDeviceFallsBackToTheFirstBuiltInOutputThenToAnyRealOne) {
    OrvoHelperController& c = watching();
    pick(usb);
    // The helper must not write the removed device back. The default, the playthrough device and
    // the cached type are all expected to name the speakers instead.
    sim->removeDevice(usb);
    settle();
    pick(orvo);
    EXPECT_EQ(defaultOutput(), speakers);
    EXPECT_EQ(c.playthroughDeviceId(), speakers);
    EXPECT_EQ(defaults->integerForKey(OrvoHelperController::kCachedTransportType),
              hal::kAudioDeviceTransportTypeBuiltIn);

    // Without a built-in output the virtual device must still not stay the default.
    const ObjectID dac = sim->addDevice(device("Desk DAC", hal::kAudioDeviceTransportTypeUSB));
    settle();
    // Leaves the new USB output as the one real device that can play. The microphone is still
    // listed, but without output channels it does not qualify.
    sim->removeDevice(speakers);
    settle();
    pick(orvo);
    EXPECT_EQ(defaultOutput(), dac);
}

TEST_F(OrvoHelperControllerTest, HeadphonesInTheBuiltInJackReRecordTheBuiltInDevice) {
    OrvoHelperController& c = make();
    // A first round of start and end comes before the actual check, to show that monitoring
    // resumed after an end has no recorded device to follow.
    c.playthroughStartedWithDevice(speakers, orvo);
    c.setKeepHelprRunningState(true);
    c.playthroughDidEnded();
    // Ended playthrough forgets the device; monitoring restarted with the built-in one recorded follows its jack.
    c.playthroughStartedWithDevice(speakers, orvo);
    // Must come after the device has been recorded, because the data source listener is added just
    // for the device known when monitoring starts.
    c.monitorDeviceSwitching();
    EXPECT_TRUE(c.isMonitoringDataSource());
    // Clearing the key makes the rewrite visible; otherwise the expected value could be left over
    // from earlier.
    defaults->setObject(OrvoHelperController::kCachedTransportType, fnd::Value());
    sim->setDataSource(speakers, hal::kAudioObjectPropertyScopeOutput, au::fourcc("hdpn"));
    settle();
    EXPECT_EQ(defaults->integerForKey(OrvoHelperController::kCachedTransportType),
              hal::kAudioDeviceTransportTypeBuiltIn);

    // Recording an external device and restarting removes the jack listener without adding a new
    // one.
    c.playthroughStartedWithDevice(usb, orvo);
    c.monitorDeviceSwitching();
    EXPECT_FALSE(c.isMonitoringDataSource()) << "an external device has no jack to follow";
}

// The virtual device is already the default input when the controller starts, so the first check
// covers the correction at start and the next one the correction by the listener.
TEST_F(OrvoHelperControllerTest, TheInputRuleAndItsSetting) {
    pick(orvo, hal::kAudioHardwarePropertyDefaultInputDevice);
    OrvoHelperController& c = watching();
    EXPECT_TRUE(c.shouldMonitorInputDeviceSwitching()) << "absent counts as on";
    EXPECT_EQ(defaultOf(hal::kAudioHardwarePropertyDefaultInputDevice), mic)
        << "the first non-virtual device with input channels";
    pick(orvo, hal::kAudioHardwarePropertyDefaultInputDevice);
    EXPECT_EQ(defaultOf(hal::kAudioHardwarePropertyDefaultInputDevice), mic);
    // The output rule would leave the virtual device alone here; the input rule does not ask.
    ownerRunning = true;
    pick(orvo, hal::kAudioHardwarePropertyDefaultInputDevice);
    EXPECT_EQ(defaultOf(hal::kAudioHardwarePropertyDefaultInputDevice), mic) << "no owner check for the input";

    // Both the stop and the start below return early with the setting off, so the listener added
    // before keeps correcting the input.
    c.setInputDeviceMonitorState(false);
    c.stopMonitoringInputDeviceSwitch();
    EXPECT_TRUE(c.isMonitoringInput()) << "switched off after it was added, the listener stays";
    c.startMonitoringInputDeviceSwitch();
    pick(orvo, hal::kAudioHardwarePropertyDefaultInputDevice);
    EXPECT_EQ(defaultOf(hal::kAudioHardwarePropertyDefaultInputDevice), mic);
}

// The virtual device stays the default while the session is inactive. Reactivation alone does not
// correct it, so the test picks the USB device to have it recorded and then the virtual one to see
// it undone.
TEST_F(OrvoHelperControllerTest, AResignedSessionSuspendsEverySwitchUntilItIsActiveAgain) {
    OrvoHelperController& c = watching();
    sys::test::SimulatedSessionEvents::sessionDidResignActive();
    EXPECT_FALSE(c.isMonitoringOutput());
    pick(orvo);
    EXPECT_EQ(defaultOutput(), orvo);
    sys::test::SimulatedSessionEvents::sessionDidBecomeActive();
    EXPECT_TRUE(c.isMonitoringOutput());
    pick(usb);
    pick(orvo);
    EXPECT_EQ(defaultOutput(), usb);
}

// ---- Names and the cached device.

TEST_F(OrvoHelperControllerTest, NamesAreReadIntoTenBytes) {
    OrvoHelperController& c = make();
    // Ten bytes hold nine characters and the terminator, so "MacBook Pro Speakers" ends after
    // "MacBook P". Object zero cannot be read and gives an empty name.
    EXPECT_EQ(c.getDeviceName(speakers, false, 0), "MacBook P");
    EXPECT_EQ(c.getDeviceName(usb, false, 0), "USB Audio");
    EXPECT_EQ(c.getDeviceName(0, false, 0), "");
    // Connection names join an identifier and the version with a dot, so two versions do not meet
    // under the same name.
    EXPECT_EQ(c.testNewConnection(), "com.lumentide.Orvo3DHelper.1.2.0");
    EXPECT_EQ(c.ownerConnectionName(), "com.lumentide.Orvo3D.1.2.0");
    // An identifier has to belong to this edition; sharing the beginning of the name is not
    // enough.
    EXPECT_TRUE(c.isRelatedLauchableBundleId("com.lumentide.Orvo3D"));
    EXPECT_FALSE(c.isRelatedLauchableBundleId("com.lumentide.Orvo3DXAS"));
}

TEST_F(OrvoHelperControllerTest, TheCachedDeviceResolvesInTwoPassesAndIsConsumed) {
    // Both are added after the fixture's USB device and share its first nine characters, so they
    // show that list order settles a tie. No row expects either of them.
    const ObjectID first = sim->addDevice(device("USB Audio Left", hal::kAudioDeviceTransportTypeUSB));
    const ObjectID second = sim->addDevice(device("USB Audio Right", hal::kAudioDeviceTransportTypeUSB));
    settle();
    OrvoHelperController& c = make();
    defaults->setInteger(OrvoHelperController::kLaunchAtLogin, 1);
    struct Case {
        uint32_t type;
        const char* name;
        ObjectID expected;
        const char* why;
    };
    // In the first row "USB Audio Right" is cut to "USB Audio" and meets the fixture's device
    // first. In the second no name matches, so the first USB output is taken. In the third the
    // name matches, but the type does not, and the type decides.
    const Case cases[] = {
        {hal::kAudioDeviceTransportTypeUSB, "USB Audio Right", usb, "agrees with the first in nine characters"},
        {hal::kAudioDeviceTransportTypeUSB, "Gone DAC", usb, "second pass: the first of the type"},
        {hal::kAudioDeviceTransportTypeBluetooth, "USB Audio", 0, "no device of the type"},
    };
    for (const Case& k : cases) {
        c.setCachedDevice(speakers);
        // Overwrites what setCachedDevice has just stored, so each row starts with both keys
        // filled and the check that they are removed means something.
        defaults->setInteger(OrvoHelperController::kCachedTransportType, k.type);
        defaults->setString(OrvoHelperController::kCachedDeviceName, k.name);
        EXPECT_EQ(c.getCachedDevice(), k.expected) << k.why;
        EXPECT_TRUE(defaults->object(OrvoHelperController::kCachedTransportType).isNull()) << k.why;
        EXPECT_TRUE(defaults->object(OrvoHelperController::kCachedDeviceName).isNull()) << k.why;
    }
    EXPECT_EQ(c.getCachedDevice(), 0u) << "consumed";
    (void)first;
    (void)second;

    // With launch at login off the cached device is not returned, yet the cache is still emptied.
    c.setCachedDevice(usb);
    defaults->setInteger(OrvoHelperController::kLaunchAtLogin, 0);
    EXPECT_EQ(c.getCachedDevice(), 0u) << "launch at login off";
    EXPECT_TRUE(defaults->object(OrvoHelperController::kCachedTransportType).isNull());
}

// ---- Start-up.

TEST_F(OrvoHelperControllerTest, AnotherEditionsOwnerStartsNothing) {
    // The stored identifier names another edition, which isRelatedLauchableBundleId refuses, so
    // even launch at login must not start anything.
    defaults->setString(OrvoHelperController::kLaunchableBundleId1, "com.lumentide.Orvo3DXAS");
    defaults->setInteger(OrvoHelperController::kLaunchAtLogin, 1);
    // Makes the virtual device the default beforehand, so that a correction at start would be
    // noticed.
    pick(orvo);
    OrvoHelperController& c = make();
    clock->advance(OrvoHelperController::kOwnerLaunchDelay + 1);
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(c.isMonitoringOutput());
    EXPECT_EQ(defaultOutput(), orvo);
    ASSERT_NE(c.server(), nullptr) << "it only vends its connection";
}

// Looks half a second before the delay and half a second after it, which pins the moment without
// waiting. The owner must not be started early.
TEST_F(OrvoHelperControllerTest, LaunchAtLoginStartsTheOwnerFifteenSecondsLater) {
    defaults->setString(OrvoHelperController::kLaunchableBundleId1, "com.lumentide.Orvo3D");
    defaults->setInteger(OrvoHelperController::kLaunchAtLogin, 1);
    make();
    clock->advance(OrvoHelperController::kOwnerLaunchDelay - 0.5);
    EXPECT_EQ(launches, 0);
    clock->advance(1.0);
    EXPECT_EQ(launches, 1);

    // The count is still one from the first half, so an unchanged value proves that the second
    // controller launched nothing.
    controller.reset();
    ownerRunning = true;
    make();
    clock->advance(OrvoHelperController::kOwnerLaunchDelay + 1);
    EXPECT_EQ(launches, 1) << "a running owner is not started again";
}

// No owner runs and launch at login is off, so the controller ends while it is being built and
// settled: no server is created, and the virtual default is replaced first.
TEST_F(OrvoHelperControllerTest, WithoutItsOwnerTheHelperPutsTheCachedDeviceBackAndEnds) {
    defaults->setString(OrvoHelperController::kLaunchableBundleId1, "com.lumentide.Orvo3D");
    defaults->setInteger(OrvoHelperController::kLaunchAtLogin, 0);
    pick(orvo);
    OrvoHelperController& c = make();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(c.hasTerminated());
    EXPECT_EQ(c.server(), nullptr);
    EXPECT_EQ(defaultOutput(), speakers) << "launch at login off: the cache is not used, the built-in output is";

    // The second start has a real device as default. The helper ends just the same but must not
    // touch the user's choice.
    controller.reset();
    pick(usb);
    terminations = 0;
    make();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(defaultOutput(), usb) << "the virtual device was not the default: untouched";
}

// The default output found at start becomes the playthrough device, and both monitors run without
// a request from the owner.
TEST_F(OrvoHelperControllerTest, ARunningOwnerAtStartIsWatchedOver) {
    defaults->setString(OrvoHelperController::kLaunchableBundleId1, "com.lumentide.Orvo3D");
    pick(usb);
    ownerRunning = true;
    OrvoHelperController& c = make();
    EXPECT_EQ(c.playthroughDeviceId(), usb);
    EXPECT_TRUE(c.isMonitoringOutput());
    EXPECT_TRUE(c.isMonitoringInput());
    EXPECT_EQ(terminations, 0);
}

// ---- Requests, ends and terminate requests.

TEST_F(OrvoHelperControllerTest, PlaythroughStopsAndResumesMonitoringOnlyWithKeepRunning) {
    // With keep-running on, the start of playthrough takes the output listener down and its end
    // puts it back. The end also clears both devices, to different markers: kNoDevice for the
    // playthrough device and zero for the source.
    OrvoHelperController& c = watching();
    c.playthroughStartedWithDevice(usb, orvo);
    EXPECT_FALSE(c.isMonitoringOutput());
    EXPECT_EQ(c.playthroughDeviceId(), usb);
    EXPECT_EQ(c.fromDevice(), orvo);
    c.playthroughDidEnded();
    EXPECT_TRUE(c.isMonitoringOutput());
    EXPECT_EQ(c.playthroughDeviceId(), OrvoHelperController::kNoDevice);
    EXPECT_EQ(c.fromDevice(), 0u);

    // Monitoring is still on from the step before, so this checks that the start does not switch
    // it off.
    c.setKeepHelprRunningState(false);
    c.playthroughStartedWithDevice(usb, orvo);
    EXPECT_TRUE(c.isMonitoringOutput()) << "without keep-running, playthrough leaves monitoring on";
}

// Turning the setting off passes no identifier, and the stored one has to disappear rather than
// stay behind.
TEST_F(OrvoHelperControllerTest, LaunchAtLoginRequestStoresAndRemovesTheIdentifier) {
    OrvoHelperController& c = make();
    c.setLaunchAtLoginState(1, "com.lumentide.Orvo3D");
    EXPECT_EQ(defaults->integerForKey(OrvoHelperController::kLaunchAtLogin), 1);
    EXPECT_EQ(defaults->stringForKey(OrvoHelperController::kLaunchableBundleId1), "com.lumentide.Orvo3D");
    c.setLaunchAtLoginState(0, std::nullopt);
    EXPECT_TRUE(defaults->object(OrvoHelperController::kLaunchableBundleId1).isNull());
}

TEST_F(OrvoHelperControllerTest, OwnerDeathRestoresTheRealDeviceAndHidesTheVirtualOneWhenAsked) {
    struct Case {
        bool keepRunning;
        bool hide;
    };
    // The two flags are set opposite to each other, so hiding the device and staying alive are
    // shown to be independent.
    for (const Case k : {Case{false, true}, Case{true, false}}) {
        visibleWrites.clear();
        terminations = 0;
        reclaims = 0;
        // The aggregate is created here and not by the controller, as if left behind by the owner;
        // the helper has to find it by its UID.
        fnd::Value composition{{hal::kAudioAggregateDeviceUIDKey, fnd::Value(OrvoHelperController::kPlaythroughAggregateUID)},
                               {hal::kAudioAggregateDeviceNameKey, fnd::Value("Playthrough")}};
        ObjectID aggregate = 0;
        ASSERT_EQ(hal::System::shared().createAggregateDevice(composition, aggregate), hal::kAudioHardwareNoError);
        pick(usb);
        OrvoHelperController& c = make();
        c.setKeepHelprRunningState(k.keepRunning);
        c.setHideDrivrState(k.hide);
        c.playthroughStartedWithDevice(usb, orvo);
        pick(orvo);
        // Puts the event sounds on the virtual device as well, because restoreDefaultOutput moves
        // them just in that case.
        sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultSystemOutputDevice, orvo);
        c.didDieConnection();
        settle();
        EXPECT_EQ(defaultOutput(), usb);
        EXPECT_EQ(defaultOf(hal::kAudioHardwarePropertyDefaultSystemOutputDevice), usb) << "event sounds too";
        EXPECT_EQ(sim->deviceWithUID(OrvoHelperController::kPlaythroughAggregateUID), 0u);
        EXPECT_EQ(reclaims, 1);
        // Hiding is a single write of "0" to the custom property; without the request there must
        // be no write at all.
        EXPECT_EQ(visibleWrites, k.hide ? std::vector<std::string>{"0"} : std::vector<std::string>{});
        EXPECT_EQ(terminations, k.keepRunning ? 0 : 1);
        EXPECT_EQ(c.isMonitoringOutput(), k.keepRunning);
        EXPECT_TRUE(c.isMainAppTerminated());
        // Released before the next round builds its own, so that the old controller does not react
        // to the devices picked there.
        controller.reset();
    }
}

// No playthrough device was ever reported, so the built-in output has to serve as the replacement.
TEST_F(OrvoHelperControllerTest, OwnerDeathBeforeAnyPlaythroughStillLeavesNoVirtualDefault) {
    OrvoHelperController& c = make();
    c.setKeepHelprRunningState(false);
    pick(orvo);
    c.didDieConnection();
    EXPECT_EQ(defaultOutput(), speakers);
    EXPECT_EQ(terminations, 1);
}

// The end is queued instead of carried out inside the request, which leaves time for the answer to
// go back. The count is therefore zero before the queue is drained and one after it.
TEST_F(OrvoHelperControllerTest, TerminateHelperEndsAfterTheAnswerOrKeepsWatching) {
    OrvoHelperController& c = make();
    c.setKeepHelprRunningState(false);
    c.terminateHelper();
    EXPECT_EQ(terminations, 0) << "not before the answer went back";
    settle();
    EXPECT_EQ(terminations, 1);

    controller.reset();
    terminations = 0;
    // This controller still has keep-running on, so the same request makes it watch the devices
    // instead of ending.
    OrvoHelperController& kept = make();
    kept.terminateHelper();
    settle();
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(kept.isMonitoringOutput());
    EXPECT_TRUE(kept.applicationShouldTerminate(OrvoHelperController::TerminateReason::Request))
        << "a later request ends it at once";
    EXPECT_EQ(terminations, 1);
}

// A refused request is remembered for a while. The limit of 300 seconds is inclusive: a request
// 300 seconds old still ends the helper when the owner ends, while one of 301 seconds is ignored.
TEST_F(OrvoHelperControllerTest, ARecentTerminateRequestEndsTheHelperOnceTheOwnerHasEnded) {
    struct Case {
        double age;
        bool ends;
    };
    for (const Case k : {Case{10, true}, Case{300, true}, Case{301, false}}) {
        terminations = 0;
        OrvoHelperController& c = make();
        EXPECT_FALSE(c.applicationShouldTerminate(OrvoHelperController::TerminateReason::Request))
            << "a plain request waits for the owner";
        clock->advance(k.age);
        c.didTerminateMainApp();
        EXPECT_EQ(terminations, k.ends ? 1 : 0) << k.age;
        controller.reset();
    }
}

// The end of a session overrides what holds back a plain request: the owner is still running and
// keep-running is on, yet the helper ends at once, after restoring the recorded device.
TEST_F(OrvoHelperControllerTest, SessionEndAndPowerOffRestoreTheOutputAndEndAtOnce) {
    OrvoHelperController& c = make();
    c.playthroughStartedWithDevice(usb, orvo);
    pick(orvo);
    ownerRunning = true;
    EXPECT_TRUE(c.applicationShouldTerminate(OrvoHelperController::TerminateReason::SessionEnd));
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(defaultOutput(), usb);

    controller.reset();
    terminations = 0;
    // No playthrough is reported this time, so power-off has to fall back to the built-in
    // speakers.
    make();
    pick(orvo);
    sys::test::SimulatedSessionEvents::willPowerOff();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(defaultOutput(), speakers);
}

// ---- The connection.

class OrvoHelperConnectionTest : public OrvoHelperControllerTest {
protected:
    // The caller's end is used from a queue of its own, since the helper answers on this thread's run loop.
    std::unique_ptr<ipc::Connection> connect() {
        // Needs a built controller, whose name it looks up. A failure is reported here and
        // returned as null, so callers assert on the result before using it.
        auto connection = ipc::Connection::lookup(home.path() + "/names", controller->helperConnectionName());
        EXPECT_TRUE(connection) << (connection ? "" : connection.error().localizedDescription());
        return connection ? std::move(connection).value() : nullptr;
    }
    // Calling directly from the test would block the thread that has to produce the answer. The
    // call therefore runs on its own queue while this thread polls.
    fnd::Expected<fnd::Value> call(ipc::Connection& connection, const std::string& selector, fnd::Array arguments) {
        std::optional<fnd::Expected<fnd::Value>> outcome;
        std::atomic<bool> done{false};
        auto queue = fnd::DispatchQueue::serial("helper-test-caller");
        queue->async([&] {
            outcome = connection.call(selector, arguments, 30.0);
            // Set after the outcome has been stored, so whoever sees true can read the outcome.
            done = true;
        });
        hal::test::eventually([&] { return done.load(); });
        // The queued block refers to local variables, so this waits until it has finished before
        // they go out of scope, even if the poll ended first.
        queue->sync([] {});
        return outcome ? *outcome : fnd::Expected<fnd::Value>(fnd::Error::make("test", 1, "no answer"));
    }
    // The helper has seen every accepted connection end, and handled the notices that followed.
    void awaitNoConnections() {
        // Checking right after the caller lets go would prove nothing, because the helper might
        // not have noticed the end yet.
        hal::test::eventually([&] { return controller->server()->connections().empty(); });
        settle();
    }
    // Requests carry the UID, since that names a device across processes.
    static std::string uidOf(ObjectID device) {
        std::string uid;
        hal::System::shared().getPropertyString(device, {hal::kAudioDevicePropertyDeviceUID}, uid);
        return uid;
    }
};

TEST_F(OrvoHelperConnectionTest, RequestsCarryUIDsAndAnswerTheRegisteredName) {
    make();
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto name = call(*connection, OrvoHelperProtocol::kTestNewConnection, {});
    ASSERT_TRUE(name) << name.error().localizedDescription();
    EXPECT_EQ(*name, fnd::Value("com.lumentide.Orvo3DHelper.1.2.0"));
    // Both devices travel as UIDs and must arrive in the controller as the matching object IDs.
    auto started = call(*connection, OrvoHelperProtocol::kPlaythroughStartedWithDeviceFromDevice,
                        {fnd::Value(uidOf(usb)), fnd::Value(std::string(OrvoHelperController::kVirtualDeviceUID))});
    ASSERT_TRUE(started) << started.error().localizedDescription();
    EXPECT_EQ(controller->playthroughDeviceId(), usb);
    EXPECT_EQ(controller->fromDevice(), orvo);
    // The refused value must not reach the setting either, so keep-running is still on afterwards.
    auto wrong = call(*connection, OrvoHelperProtocol::kSetKeepHelprRunningState, {fnd::Value(int64_t{1})});
    EXPECT_FALSE(wrong) << "an integer where a boolean belongs is refused";
    EXPECT_TRUE(controller->keepHelperRunning());
}

TEST_F(OrvoHelperConnectionTest, AProgramOutsideThePolicyCannotReachTheRequests) {
    OrvoHelperController::Services s = services();
    // Admits a single path, which is not that of the test program, so the caller here is a
    // stranger to the helper.
    s.peerPolicy = ipc::PeerPolicy({"/nowhere/orvo3d"});
    controller = std::make_unique<OrvoHelperController>(s);
    settle();
    auto connection = ipc::Connection::lookup(home.path() + "/names", controller->helperConnectionName());
    // The refusal may show at the lookup or at the call, and both are accepted. What counts is
    // that the terminate request had no effect.
    if (connection) {
        auto outcome = call(**connection, OrvoHelperProtocol::kTerminateHelper, {});
        EXPECT_FALSE(outcome);
    }
    settle();
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(controller->isMainAppTerminated());
}

TEST_F(OrvoHelperConnectionTest, TheEndOfAConnectionOfAnotherProgramIsNoOwnerDeath) {
    make();
    // With keep-running off a recognised owner death would end the helper, so a count of zero
    // shows that the closed connection was not taken for one.
    controller->setKeepHelprRunningState(false);
    auto connection = connect();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(call(*connection, OrvoHelperProtocol::kTestNewConnection, {}));
    connection.reset();
    awaitNoConnections();
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(controller->isMainAppTerminated());
}

TEST_F(OrvoHelperConnectionTest, TheOwnersConnectionClosingWhileItRunsIsNoDeath) {
    // The owner program is this test program, which goes on running after its connection ends (as an owner whose
    // request expired does).
    ownerExecutable = fnd::Process::executablePath();
    make();
    // The caller counts as the owner this time, so what prevents the end is that its process is
    // still running, not that it is unknown.
    controller->setKeepHelprRunningState(false);
    auto connection = connect();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(call(*connection, OrvoHelperProtocol::kTestNewConnection, {}));
    connection.reset();
    awaitNoConnections();
    EXPECT_EQ(terminations, 0);
}

} // namespace
