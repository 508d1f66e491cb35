/*
 * Checks how output devices are classified, filtered, looked up and remembered, against simulated
 * devices instead of real hardware. Tests add devices to the simulation, create the manager where
 * they need one, and compare its answers with the ids the simulation gave out. Order matters: the
 * manager takes its active device from the default output when it is created, and first-match
 * lookups depend on the order in which devices were added. Settings go through the standard user
 * defaults, which the tested code both reads and fills.
 */
#include "app/devices/OrvoDeviceManager.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hal;
using devicestest::kHeadphones;
using devicestest::kInternalSpeaker;
using devicestest::SimulatedDevices;

void store(const char* key, fnd::Value value) {
    fnd::UserDefaults::standardUserDefaults()->setObject(key, std::move(value));
}

class OrvoDeviceManagerTest : public ::testing::Test {
protected:
    // Declared before the devices, so it is constructed first and destroyed last.
    settings::test::TemporaryHome home;
    SimulatedDevices devices;
};

// The data source decides only on the built-in transport: the same headphone source gives
// headphone there, but usbSpeaker over USB and bluetoothSpeaker over Bluetooth. An id that belongs
// to no device falls back to externalSpeaker.
TEST_F(OrvoDeviceManagerTest, OutputTypesLetTheTransportWinOverTheDataSource) {
    struct Case {
        const char* name;
        uint32_t transport;
        uint32_t source;
        DeviceProfile type;
        bool bluetooth;
    };
    const std::vector<Case> cases = {
        {"Speakers", kAudioDeviceTransportTypeBuiltIn, kInternalSpeaker, DeviceProfile::internalSpeaker, false},
        {"Headphones", kAudioDeviceTransportTypeBuiltIn, kHeadphones, DeviceProfile::headphone, false},
        {"Line Out", kAudioDeviceTransportTypeBuiltIn, au::fourcc("line"), DeviceProfile::externalSpeaker, false},
        {"USB Headset", kAudioDeviceTransportTypeUSB, kHeadphones, DeviceProfile::usbSpeaker, false},
        {"Buds", kAudioDeviceTransportTypeBluetooth, kHeadphones, DeviceProfile::bluetoothSpeaker, true},
        {"Buds LE", kAudioDeviceTransportTypeBluetoothLE, 0, DeviceProfile::bluetoothSpeaker, true},
        {"Display", kAudioDeviceTransportTypeHDMI, 0, DeviceProfile::externalSpeaker, false},
        {"AirPlay", kAudioDeviceTransportTypeAirPlay, 0, DeviceProfile::externalSpeaker, false},
    };
    for (const auto& c : cases) {
        const ObjectID id = devices.add(c.name, c.transport, c.source);
        EXPECT_EQ(outputTypeOfDevice(id), c.type) << c.name;
        EXPECT_EQ(isBluetoothDevice(id), c.bluetooth) << c.name;
    }
    EXPECT_EQ(outputTypeOfDevice(9999), DeviceProfile::externalSpeaker);
    EXPECT_EQ(deviceProfileKey(DeviceProfile::bluetoothSpeaker), "bluetoothSpeaker");

    auto loopback = SimulatedDevices::output("Loopback", kAudioDeviceTransportTypeVirtual);
    EXPECT_TRUE(isVirtualOutputDevice(devices.sim->addDevice(loopback)));
    // A virtual transport alone is not enough: the device must also be able to become the default
    // output.
    loopback.canBeDefaultOutput = false;
    loopback.name = "Hidden Loopback";
    EXPECT_FALSE(isVirtualOutputDevice(devices.sim->addDevice(loopback)));
    EXPECT_FALSE(isVirtualOutputDevice(devices.builtIn()));
}

// An aggregate is usable with two different real sub-devices and no virtual one. The DAC listed
// twice still counts once, and a virtual member rules the aggregate out even with two real ones
// beside it. A device that is no aggregate passes.
TEST_F(OrvoDeviceManagerTest, AggregatesAreUsableOnlyOverTwoRealDevices) {
    devices.builtIn();
    devices.add("USB DAC", kAudioDeviceTransportTypeUSB);
    // Built by hand because it needs the UID the manager looks for, not the name plus "-uid" that
    // the other devices get.
    devices.sim->addDevice([] {
        auto d = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
        d.uid = OrvoDeviceManager::kVirtualDeviceUID;
        return d;
    }());
    struct Case {
        const char* name;
        std::vector<std::string> subDevices;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"Two Devices", {"Built-in Output-uid", "USB DAC-uid"}, true},
        {"One Device", {"USB DAC-uid"}, false},
        {"Same Device Twice", {"USB DAC-uid", "USB DAC-uid"}, false},
        {"With Virtual", {"Built-in Output-uid", "LTAudioDevice_UID", "USB DAC-uid"}, false},
        {"Empty", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUsableAggregateDevice(devices.aggregate(c.name, c.subDevices)), c.usable) << c.name;
    }
    EXPECT_TRUE(isUsableAggregateDevice(devices.add("Plain", kAudioDeviceTransportTypeUSB)));
}

// With nothing stored the USB interface is chosen, at index 2, although the display and the
// Bluetooth speaker come earlier in the list: those two have to be turned on first.
TEST_F(OrvoDeviceManagerTest, AutoSwitchCandidateFollowsTheUsersChoices) {
    devices.add("Display", kAudioDeviceTransportTypeHDMI);
    devices.add("Speaker", kAudioDeviceTransportTypeBluetooth);
    const ObjectID usb = devices.add("Interface", kAudioDeviceTransportTypeUSB);
    auto manager = OrvoDeviceManager::create();
    const std::vector<Device> list = manager->reloadDevicesExcludingVirtual();
    ASSERT_EQ(list.size(), 3u);

    struct Case {
        std::vector<std::pair<const char*, bool>> keys;
        size_t expected; // index into list, or 3 for none
    };
    // Turning on the display gives 0, ahead of USB, which is still on by default. Bluetooth needs
    // both its keys: the mono key alone gives 1 because the switch key defaults to true, and with
    // the switch key false the choice goes back to 2. With only USB turned off nothing qualifies,
    // hence 3.
    const std::vector<Case> cases = {
        {{}, 2},
        {{{"kAutoSwitchExternalDisplaySoundOutputState", true}}, 0},
        {{{"OVMonoChannelFormatForBluetoothState", true}}, 1},
        {{{"OVMonoChannelFormatForBluetoothState", true}, {"kAutoSwitchBTSoundOutputState", false}}, 2},
        {{{"kAutoSwitchUSBOutputState", false}}, 3},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each case starts from absent keys; otherwise the values of the case before, and the
        // defaults stored by reading, would carry over.
        for (const char* key : {"kAutoSwitchExternalDisplaySoundOutputState", "kAutoSwitchBTSoundOutputState",
                                "OVMonoChannelFormatForBluetoothState", "kAutoSwitchUSBOutputState"}) {
            fnd::UserDefaults::standardUserDefaults()->removeObject(key);
        }
        for (const auto& [key, value] : cases[i].keys) {
            store(key, fnd::Value(value));
        }
        // Index 3 lies past the three devices and becomes id 0, the answer for no candidate.
        const ObjectID expected = cases[i].expected < list.size() ? list[cases[i].expected].id() : 0;
        EXPECT_EQ(firstAutoSwitchableDevice(list), expected) << i;
    }
    // Absent keys are stored with their defaults once read.
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object("kAutoSwitchBTSoundOutputState").boolValue());
    EXPECT_EQ(firstAutoSwitchableDevice({}), 0u);
    (void)usb;
}

// The manager keeps the full list of four devices, while the filtered one holds two: both the
// virtual device and the aggregate named OrvoAudioDevice are left out.
TEST_F(OrvoDeviceManagerTest, ListLeavesTheVirtualDeviceOutAndNamesMatchWithoutNulOrCase) {
    const ObjectID builtIn = devices.builtIn();
    devices.add("OrvoAudio", kAudioDeviceTransportTypeVirtual);
    devices.add("OrvoAudioDevice", kAudioDeviceTransportTypeAggregate);
    const ObjectID hdmi = devices.add("LG TV", kAudioDeviceTransportTypeHDMI);
    auto manager = OrvoDeviceManager::create();

    const auto physical = manager->reloadDevicesExcludingVirtual();
    ASSERT_EQ(physical.size(), 2u);
    EXPECT_EQ(physical[0].id(), builtIn);
    EXPECT_EQ(physical[1].id(), hdmi);
    EXPECT_EQ(manager->devicelist().devices().size(), 4u);
    // The index counts in the filtered list, so 1 is the TV although the virtual device was added
    // before it. The built-in output gets a fixed name; the TV's name carries a trailing NUL,
    // which is why name comparisons have to ignore it.
    EXPECT_EQ(manager->deviceDisplayName(0), OrvoDeviceManager::kInternalSpeakersName);
    EXPECT_EQ(manager->deviceDisplayName(1), std::string("LG TV") + '\0');

    EXPECT_TRUE(OrvoDeviceManager::namesMatch(std::string("LG TV") + '\0', "lg tv"));
    EXPECT_FALSE(OrvoDeviceManager::namesMatch("LG TV", "LG TV 2"));
    // Id and name must fit the same device, so the built-in id with the TV's name is refused.
    EXPECT_TRUE(manager->isDeviceListed(hdmi, "lg tv"));
    EXPECT_FALSE(manager->isDeviceListed(builtIn, "lg tv"));
    EXPECT_EQ(manager->lastDeviceWithName("LG TV")->id(), hdmi);
    EXPECT_FALSE(manager->lastDeviceWithName("Nothing"));
    EXPECT_EQ(manager->deviceNameWithId(hdmi), std::string("LG TV") + '\0');
    EXPECT_FALSE(manager->deviceNameWithId(9999));
}

// The AirPlay device is added first on purpose: the general lookups still answer the built-in
// output or the first display. The device that cannot be the default output shares its transport
// with the DAC, and no lookup here may answer it.
TEST_F(OrvoDeviceManagerTest, LookupsFindTheFirstQualifyingDevice) {
    const ObjectID airplay = devices.add("Apple TV", kAudioDeviceTransportTypeAirPlay);
    const ObjectID builtIn = devices.builtIn();
    const ObjectID hdmi1 = devices.add("Display One", kAudioDeviceTransportTypeHDMI);
    const ObjectID dp = devices.add("Display Two", kAudioDeviceTransportTypeDisplayPort);
    const ObjectID blue = devices.add("Buds", kAudioDeviceTransportTypeBluetoothLE);
    const ObjectID usb = devices.add("DAC", kAudioDeviceTransportTypeUSB);
    auto cannotDefault = SimulatedDevices::output("Capture Only Out", kAudioDeviceTransportTypeUSB);
    cannotDefault.canBeDefaultOutput = false;
    devices.sim->addDevice(cannotDefault);
    // Must come before the manager is created, which is when the default output is read.
    devices.setDefaultOutput(usb);
    auto manager = OrvoDeviceManager::create();

    EXPECT_EQ(manager->firstOutputDevice(), builtIn);
    EXPECT_EQ(manager->getBuiltInDeviceId(), builtIn);
    EXPECT_EQ(manager->getSupportedBuiltInDevice(), builtIn);
    EXPECT_EQ(manager->getsupportedIntermediateDevice(), builtIn);
    EXPECT_EQ(manager->firstNonBuiltInOutputDevice(), hdmi1);
    EXPECT_EQ(manager->firstPlayableOutputDevice(), builtIn);
    EXPECT_EQ(manager->getDeviceIDWithTransportType(kAudioDeviceTransportTypeHDMI), hdmi1);
    EXPECT_EQ(manager->getDeviceIDWithTransportType(kAudioDeviceTransportTypeDisplayPort, "display two"), dp);
    // In the lookup by transport the name is only a preference: "No Such" fits nothing, so the
    // first HDMI device is answered. The lookups by name below are strict and give 0, even for
    // "Buds", which is listed but connected over Bluetooth.
    EXPECT_EQ(manager->getDeviceIDWithTransportType(kAudioDeviceTransportTypeHDMI, "No Such"), hdmi1);
    EXPECT_EQ(manager->firstHDMIDisplayPortDeviceIDWithDeviceName("DISPLAY TWO"), dp);
    EXPECT_EQ(manager->firstHDMIDisplayPortDeviceIDWithDeviceName(""), 0u);
    EXPECT_EQ(manager->firstHDMIDisplayPortDeviceIDWithDeviceName("Buds"), 0u);
    EXPECT_EQ(manager->firstBluetoothDeviceIDWithDeviceName("buds"), blue);
    EXPECT_EQ(manager->firstUSBPortConnectedWithDeviceName("dac"), usb);
    EXPECT_EQ(manager->deviceIDForUID("Display One-uid"), hdmi1);
    EXPECT_EQ(manager->deviceIDForUID("nothing"), 0u);
    EXPECT_EQ(OrvoDeviceManager::currentOutputDeviceUID(), "DAC-uid");
    EXPECT_FALSE(manager->isAirPlayRunning());
    EXPECT_TRUE(OrvoDeviceManager::isAirplayConnectedTo(airplay));
    EXPECT_EQ(OrvoDeviceManager::channelsCountOfActiveDevice(usb), 2u);

    // With the built-in output active on its speakers there is nothing in between to go to.
    manager->setOutputDeviceId(builtIn);
    EXPECT_EQ(manager->getSupportedBuiltInDevice(), 0u);
    EXPECT_EQ(manager->getsupportedIntermediateDevice(), 0u);
}

// Each switch between real devices remembers the one being left, so going from a to b to c leaves
// b. The virtual device must not be remembered, since output is handed back to this device: after
// going from orvo to a it still holds c.
TEST_F(OrvoDeviceManagerTest, RemembersTheRealDeviceThatWasActiveBefore) {
    const ObjectID builtIn = devices.builtIn(kHeadphones);
    const ObjectID a = devices.add("A", kAudioDeviceTransportTypeUSB);
    const ObjectID b = devices.add("B", kAudioDeviceTransportTypeUSB);
    const ObjectID c = devices.add("C", kAudioDeviceTransportTypeUSB);
    const ObjectID orvo = devices.add("OrvoAudio", kAudioDeviceTransportTypeVirtual);
    devices.setDefaultOutput(a);

    // Start-up reads the default output: nothing was active before it.
    auto manager = OrvoDeviceManager::create();
    EXPECT_EQ(manager->activeDeviceId(), a);
    EXPECT_EQ(manager->lastActiveDeviceId(), 0u);
    manager->setOutputDeviceId(b);
    EXPECT_EQ(manager->lastActiveDeviceId(), a);
    manager->setOutputDeviceId(c);
    EXPECT_EQ(manager->lastActiveDeviceId(), b);

    // While the virtual device is active a switch to a real device stores nothing without a data-source flag.
    manager->setOrvoDeviceId(orvo);
    manager->setOutputDeviceId(orvo);
    EXPECT_EQ(manager->lastActiveDeviceId(), c);
    manager->setOutputDeviceId(a);
    EXPECT_EQ(manager->lastActiveDeviceId(), c);

    // The built-in output switching from headphones to speakers counts as leaving the headphones.
    manager->setOutputDeviceId(builtIn);
    EXPECT_TRUE(manager->isHeadPhoneActive());
    EXPECT_EQ(manager->lastActiveDeviceId(), a);
    devices.sim->setDataSource(builtIn, kAudioObjectPropertyScopeOutput, kInternalSpeaker);
    // The id is the same as before, so only the changed data source makes this a switch;
    // afterwards the active and the last active device are both the built-in output.
    manager->setOutputDeviceId(builtIn);
    EXPECT_EQ(manager->lastActiveDeviceId(), builtIn);
    EXPECT_FALSE(manager->isHeadPhoneActive());
    EXPECT_TRUE(manager->isInternalSpeakerActive());
}

// Without a default output the active id is 0, meaning no device. The first switch must not
// remember that as a device to go back to, so the last active id stays 0.
TEST_F(OrvoDeviceManagerTest, FirstOutputChangeAfterStartLeavesNoLastDevice) {
    auto manager = OrvoDeviceManager::create();
    EXPECT_EQ(manager->activeDeviceId(), 0u);
    const ObjectID a = devices.add("A", kAudioDeviceTransportTypeUSB);
    manager->setOutputDeviceId(a);
    EXPECT_EQ(manager->activeDeviceId(), a);
    EXPECT_EQ(manager->lastActiveDeviceId(), 0u);
}

// The lookup goes by UID and keeps the id it finds, which orvoDeviceId then returns. Once the tap
// setting is true the device is still in the simulation but is no longer answered.
TEST_F(OrvoDeviceManagerTest, VirtualDeviceIsFoundByItsUIDUnlessTheTapIsUsed) {
    auto virtualDevice = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
    virtualDevice.uid = OrvoDeviceManager::kVirtualDeviceUID;
    const ObjectID orvo = devices.sim->addDevice(virtualDevice);
    auto manager = OrvoDeviceManager::create();

    EXPECT_EQ(manager->orvoDevice(), orvo);
    EXPECT_EQ(manager->orvoDeviceId(), orvo);
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->object("ShouldUseTapPlaythrough").boolValue(true));

    store("ShouldUseTapPlaythrough", fnd::Value(true));
    // Clears the kept id, so the next call has to look again under the changed setting.
    manager->setOrvoDeviceId(0);
    EXPECT_EQ(manager->orvoDevice(), 0u);
    EXPECT_EQ(OrvoDeviceManager::virtualDeviceId(), 0u);
}

} // namespace
