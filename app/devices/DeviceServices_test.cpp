// The device code's start-up services.
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVAudioComponentMonitorService.h"
#include "app/devices/OVDeviceManagerConfigService.h"
#include "app/devices/OVInputDeviceMonitorService.h"
#include "app/devices/OVVoiceIsolaitonMonitorService.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/testsupport/ScopedMicrophoneMode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace hal;
using devicestest::kHeadphones;
using devicestest::SimulatedDevices;

// Reads the standard defaults directly, the same store the component monitor writes to, so the
// tests see what was really saved.
fnd::Value stored(const char* key) {
    return fnd::UserDefaults::standardUserDefaults()->object(key);
}
void store(const char* key, fnd::Value value) {
    fnd::UserDefaults::standardUserDefaults()->setObject(key, std::move(value));
}

// Gives each test a temporary home, a simulated set of devices and one virtual device that is also
// an input. Members are destroyed in reverse order, so the devices go before the home directory
// they may be used with.
class DeviceServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
        d.uid = OrvoDeviceManager::kVirtualDeviceUID;
        // The virtual device gets an input stream because several tests make it the default input.
        d.inputStreams = {2};
        orvo = devices.sim->addDevice(d);
    }
    void TearDown() override {
        // The manager is released first and the pending work is then run, while the simulated
        // devices still exist.
        manager.reset();
        SimulatedDevices::settle();
    }
    // Replaces the fixture's manager, so a test that calls this again starts from a new one. The
    // driver path lies in the temporary home, where no driver exists until a test writes one.
    std::shared_ptr<OrvoDeviceManager> makeManager() {
        manager = OrvoDeviceManager::create();
        manager->setDriverBundlePath(home.path() + "/OrvoAudio.driver");
        return manager;
    }
    // Runs a start step and checks that it completes exactly once.
    void launch(ApplicationService& service) {
        // The count is checked right after the call, so a service that completed later would fail
        // here just as one that completed twice would.
        int completions = 0;
        service.applicationDidFinishLaunching({}, [&] { ++completions; });
        EXPECT_EQ(completions, 1) << service.serviceName();
    }
    // Starts from the output description and swaps its streams, which leaves a device that can
    // record but not play.
    ObjectID microphone(const std::string& name) {
        auto d = SimulatedDevices::output(name, kAudioDeviceTransportTypeUSB);
        d.outputStreams.clear();
        d.inputStreams = {1};
        return devices.sim->addDevice(d);
    }

    settings::test::TemporaryHome home;
    SimulatedDevices devices;
    ObjectID orvo = 0;
    std::shared_ptr<OrvoDeviceManager> manager;
};

TEST_F(DeviceServicesTest, StartingOnTheVirtualDeviceRestoresTheBuiltInOutput) {
    // A second real output is present, so the result shows that the built-in one is chosen over
    // it.
    devices.add("USB DAC", kAudioDeviceTransportTypeUSB);
    const ObjectID builtIn = devices.builtIn();
    devices.setDefaultOutput(orvo);
    OVDeviceManagerConfigService service(makeManager());
    launch(service);
    EXPECT_EQ(defaultOutputDevice(), builtIn);
}

TEST_F(DeviceServicesTest, StartingOnHeadphonesMakesThemTheActiveDevice) {
    const ObjectID headphones = devices.builtIn(kHeadphones);
    devices.setDefaultOutput(orvo);
    // The manager is made while the virtual device is the default, and the output moves to the
    // headphones afterwards. The expected active device is therefore not the one that was current
    // at creation.
    makeManager();
    devices.setDefaultOutput(headphones);
    OVDeviceManagerConfigService service(manager);
    launch(service);
    EXPECT_EQ(manager->activeDeviceId(), headphones);
    EXPECT_TRUE(manager->isHeadPhoneActive());
}

TEST_F(DeviceServicesTest, DefaultInputIsKeptOffTheVirtualDevice) {
    const ObjectID mic = microphone("Microphone");
    devices.sim->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, orvo);
    // The manager is told the virtual device's id before the service starts, so the launch step
    // has it to compare the default input with.
    makeManager()->setOrvoDeviceId(orvo);
    OVInputDeviceMonitorService service(manager);
    launch(service);
    EXPECT_EQ(defaultInputDevice(), mic);

    // The user picks the virtual device later: the monitor puts the microphone back.
    const ObjectID headset = microphone("Headset");
    devices.sim->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, headset);
    // Lets the change to the headset be handled before the next change. The input expected back is
    // the headset, the latest real choice, and not the microphone that was restored at launch.
    SimulatedDevices::settle();
    devices.sim->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, orvo);
    // The correction comes through the main queue, so the test runs that queue until the headset
    // is back instead of checking at once.
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return defaultInputDevice() == headset; }));
}

TEST_F(DeviceServicesTest, VirtualDeviceMayStayTheInputWhenTheUserRecordsFromIt) {
    // A real microphone is available as an alternative, so the virtual device staying the input is
    // due to the stored setting and not to a lack of choice.
    microphone("Microphone");
    devices.sim->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, orvo);
    makeManager()->setOrvoDeviceId(orvo);
    store("EnableOrvoAudioMicrohoneRecording", fnd::Value(true));
    OVInputDeviceMonitorService service(manager);
    launch(service);
    EXPECT_EQ(defaultInputDevice(), orvo);
}

TEST_F(DeviceServicesTest, VoiceIsolationNoticeShowsOnceAndOnlyOnTheVirtualDevice) {
    const ObjectID speakers = devices.builtIn();
    devices.setDefaultOutput(speakers);
    int notices = 0;
    // The presenter is static and captures a local counter by reference. It is cleared at the end
    // of the test, after the service is gone, so that nothing can call it once the counter no
    // longer exists.
    OVVoiceIsolaitonMonitorService::setNoticePresenter([&] { ++notices; });
    sys::test::ScopedMicrophoneMode isolation(sys::MicrophoneMode::kVoiceIsolation);
    {
        OVVoiceIsolaitonMonitorService service(makeManager());
        launch(service);
        EXPECT_EQ(notices, 0) << "a real output takes voice isolation";

        devices.setDefaultOutput(orvo);
        service.didStartPlaythrough();
        EXPECT_EQ(notices, 1);
        // Leaving voice isolation and entering it again recreates the condition for a notice, so
        // the unchanged count shows that the notice is limited to one and not merely tied to a
        // mode change.
        sys::MicrophoneMode::shared().setActiveMode(sys::MicrophoneMode::kStandard);
        sys::MicrophoneMode::shared().setActiveMode(sys::MicrophoneMode::kVoiceIsolation);
        service.didStartPlaythrough();
        EXPECT_EQ(notices, 1) << "once a run";
    }
    OVVoiceIsolaitonMonitorService::setNoticePresenter(nullptr);
}

TEST_F(DeviceServicesTest, ComponentMonitorFollowsTheWorkingDriverAndClearsTheStereoOptIn) {
    // The opt-in starts as true and has to end as false even though there is no driver: clearing
    // it does not depend on finding one.
    store(OrvoDeviceManager::kHasOptedToDownloadStereoDriver, fnd::Value(true));
    store(OrvoDeviceManager::kIsMultiChannelDriver, fnd::Value(false));
    {
        OVAudioComponentMonitorService noDriver(makeManager());
        launch(noDriver);
    }
    // The argument to boolValue is the opposite of the expected result, so a missing value could
    // not pass for a stored one.
    EXPECT_FALSE(stored(OrvoDeviceManager::kHasOptedToDownloadStereoDriver).boolValue(true));
    EXPECT_FALSE(stored(OrvoDeviceManager::kIsMultiChannelDriver).boolValue(true)) << "no driver changes nothing";

    // A stereo driver the user opted for: the choice follows the device's two channels.
    const std::string bundle = home.path() + "/OrvoAudio.driver";
    ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle + "/Resources"));
    // An ASSERT inside a lambda returns from the lambda alone, and it needs a void return type,
    // which this lambda has.
    auto write = [&](const std::string& file, const fnd::Value& value) {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(
            bundle + "/" + file, *fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml)));
    };
    write("Info.plist", fnd::Value{{"CFBundleShortVersionString", "1.2.0"}});
    write("Resources/Channels.plist", fnd::Value{{"channelCount", int64_t{2}}});
    store(OrvoDeviceManager::kHasOptedToDownloadStereoDriver, fnd::Value(true));
    // Starts at the opposite of the expected result: two channels make the test "not equal to 2"
    // false, so the service has to overwrite true with false.
    store(OrvoDeviceManager::kIsMultiChannelDriver, fnd::Value(true));
    {
        OVAudioComponentMonitorService stereo(makeManager());
        launch(stereo);
    }
    EXPECT_FALSE(stored(OrvoDeviceManager::kIsMultiChannelDriver).boolValue(true));
    EXPECT_FALSE(stored(OrvoDeviceManager::kHasOptedToDownloadStereoDriver).boolValue(true));

    // The virtual device's format cannot be read (its sound server is going down): the choice stays.
    store(OrvoDeviceManager::kIsMultiChannelDriver, fnd::Value(false));
    // Without the check on the read's result, the zeroed format would give 0 channels, and 0
    // differs from 2, so true would be stored. The false that remains shows that the write was
    // skipped.
    devices.sim->failReads({kAudioDevicePropertyStreamFormat});
    {
        OVAudioComponentMonitorService unreadable(makeManager());
        launch(unreadable);
    }
    devices.sim->failReads({});
    EXPECT_FALSE(stored(OrvoDeviceManager::kIsMultiChannelDriver).boolValue(true));

    // The tap in use: no virtual device to read, the choice stays.
    store(OrvoDeviceManager::kShouldUseTapPlaythrough, fnd::Value(true));
    // The simulated device still has two channels, so reading it would turn this value to false.
    // It staying true shows that the device was not consulted.
    store(OrvoDeviceManager::kIsMultiChannelDriver, fnd::Value(true));
    store(OrvoDeviceManager::kHasOptedToDownloadStereoDriver, fnd::Value(true));
    {
        OVAudioComponentMonitorService tap(makeManager());
        launch(tap);
    }
    EXPECT_TRUE(stored(OrvoDeviceManager::kIsMultiChannelDriver).boolValue(false));
}

} // namespace
