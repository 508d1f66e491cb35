/*
 * Runs the input monitor against simulated devices and checks both its effect and its lifetime: it
 * moves the default input back to the microphone while it is owned, and stops once its owner lets
 * go.
 */
#include "app/devices/OVInputDeviceMonitor.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

using namespace hal;
using devicestest::SimulatedDevices;

TEST(OVInputDeviceMonitorTest, ItsOwnerAloneKeepsItAndDroppingItEndsTheWatch) {
    settings::test::TemporaryHome home;
    SimulatedDevices devices;
    auto virtualDevice = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
    virtualDevice.uid = OrvoDeviceManager::kVirtualDeviceUID;
    virtualDevice.inputStreams = {2};
    const ObjectID orvo = devices.sim->addDevice(virtualDevice);
    auto microphone = SimulatedDevices::output("Microphone", kAudioDeviceTransportTypeUSB);
    // The helper builds an output device, so its output streams are removed to leave a pure input.
    microphone.outputStreams.clear();
    microphone.inputStreams = {1};
    const ObjectID mic = devices.sim->addDevice(microphone);
    devices.sim->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, mic);

    auto manager = OrvoDeviceManager::create();
    manager->setDriverBundlePath(home.path() + "/OrvoAudio.driver");
    manager->setOrvoDeviceId(orvo);
    auto monitor = std::make_shared<OVInputDeviceMonitor>(manager);
    // Seeds the device to go back to; the microphone became the default before the listener
    // existed, so no change reported it.
    monitor->setLastActiveInputDevice(mic);
    ASSERT_EQ(monitor->startInputDeviceMonitoring(), kAudioHardwareNoError);
    devices.sim->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, orvo);
    // The listener is delivered on the main queue, so the main thread has to keep running until
    // the default has moved back.
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return defaultInputDevice() == mic; }));

    // Its listener must not hold it: that would keep it, and the manager with it, to the end of the process.
    std::weak_ptr<OVInputDeviceMonitor> weakMonitor = monitor;
    std::weak_ptr<OrvoDeviceManager> weakManager = manager;
    monitor.reset();
    // The monitor shares ownership of the manager, so the manager can only go once both references
    // are dropped.
    manager.reset();
    EXPECT_TRUE(weakMonitor.expired());
    EXPECT_TRUE(weakManager.expired());

    devices.sim->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, orvo);
    // Gives a leftover listener the chance to run before the default is checked, so that a late
    // switch to the microphone would be caught.
    SimulatedDevices::settle();
    EXPECT_EQ(defaultInputDevice(), orvo);
}

} // namespace
