/*
 * Exercises the device functions and the device list on simulated devices, whose volumes, mutes
 * and pan are set per case. The tests cover what a list keeps, what the readers report when the
 * main element, both channels or neither can be read, and what a balance change writes. Reads are
 * made to fail on purpose to show that unknown values stay unknown and do not lead to a write.
 */
#include "app/devices/DeviceFunctions.h"

#include "app/devices/AudioDeviceList.h"
#include "app/devices/testsupport/SimulatedDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace hal;
using devicestest::SimulatedDevices;

// Elements 0, 1 and 2 are the main, left and right volume in the tests below.
DeviceDescription::Volume channelVolume(PropertyElement element, float scalar, bool settable = true) {
    return {kAudioObjectPropertyScopeOutput, element, scalar, settable};
}

class DeviceFunctionsTest : public ::testing::Test {
protected:
    std::vector<std::string> listedNames(bool inputs) {
        AudioDeviceList list(inputs);
        list.loadDevices();
        std::vector<std::string> names;
        for (const auto& d : list.devices()) {
            names.push_back(d.name());
        }
        return names;
    }

    SimulatedDevices devices;
};

TEST_F(DeviceFunctionsTest, ListKeepsDevicesOfItsDirectionWithoutPrivateAggregatesOrLineBreaks) {
    devices.builtIn();
    auto microphone = SimulatedDevices::output("Microphone", kAudioDeviceTransportTypeUSB);
    // The helper makes an output device; with its output streams gone and an input stream added,
    // it must show up in the input list and not among the outputs.
    microphone.outputStreams.clear();
    microphone.inputStreams = {1};
    devices.sim->addDevice(microphone);
    devices.add("Living\nRoom\tTV\r", kAudioDeviceTransportTypeHDMI);
    devices.aggregate("Public Aggregate", {"Built-in Output-uid"});
    // The last argument marks this aggregate as private, which keeps it out of the expected names.
    devices.aggregate("Tap Aggregate", {"Built-in Output-uid"}, true);

    const std::vector<std::string> outputs = listedNames(false);
    // Built with a count, because a "\0" literal would end at once and append nothing. The listed
    // names keep the NUL that the system counts.
    const std::string nul(1, '\0');
    EXPECT_EQ(outputs,
              (std::vector<std::string>{"Built-in Output" + nul, "LivingRoomTV" + nul, "Public Aggregate" + nul}));
    EXPECT_EQ(listedNames(true), (std::vector<std::string>{"Microphone" + nul}));

    AudioDeviceList list(false);
    list.loadDevices();
    EXPECT_EQ(list.devices().front().uid(), "Built-in Output-uid");
    // The raw read keeps the line feed, tab and return that the list's names drop. Index 1 is the
    // television, since the list follows the order of adding.
    EXPECT_EQ(deviceNameOfDevice(list.devices()[1].id(), false), "Living\nRoom\tTV\r" + nul);
}

TEST_F(DeviceFunctionsTest, VolumeMuteAndBalanceFollowTheChannelsThatRead) {
    struct Case {
        const char* what;
        std::vector<DeviceDescription::Volume> volumes;
        float pan;
        std::optional<float> volume;
        std::optional<float> balance;
    };
    // A pan of -1 stands for a device without one, so the balance comes from the channels. Left
    // 0.5 and right 1.0 give 0.5 / 1.0 * 0.5 + 0.5 = 0.75, and 0.3 with 0.6 gives the same,
    // because the ratio alone counts. A single readable channel is not enough for a volume or a
    // balance.
    const std::vector<Case> cases = {
        {"main volume and pan", {channelVolume(0, 0.75f)}, 0.3f, 0.75f, 0.3f},
        {"left 0.5, right 1.0", {channelVolume(1, 0.5f), channelVolume(2, 1.0f)}, -1, 1.0f, 0.75f},
        {"channels only, 0.3 and 0.6", {channelVolume(1, 0.3f), channelVolume(2, 0.6f)}, -1, 0.6f, 0.75f},
        {"both channels silent", {channelVolume(1, 0), channelVolume(2, 0)}, -1, 0.0f, 0.5f},
        {"right channel unreadable", {channelVolume(1, 0.8f)}, -1, std::nullopt, std::nullopt},
        {"no volume at all", {}, -1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = SimulatedDevices::output(c.what, kAudioDeviceTransportTypeUSB);
        d.volumes = c.volumes;
        d.stereoPan = c.pan;
        const ObjectID id = devices.sim->addDevice(d);
        EXPECT_EQ(volumeOfDevice(id), c.volume) << c.what;
        const std::optional<float> balance = readBalanceOfDevice(id);
        // Fatal on purpose: past this point a value on one side means a value on the other, so
        // *c.balance can be read.
        ASSERT_EQ(balance.has_value(), c.balance.has_value()) << c.what;
        if (balance) {
            EXPECT_NEAR(*balance, *c.balance, 1e-5) << c.what;
        }
        EXPECT_NEAR(balanceOfDevice(id), c.balance.value_or(0.5f), 1e-5) << c.what << ": unknown reads as the centre";
    }
}

TEST_F(DeviceFunctionsTest, MuteReadsTheMainElementElseBothChannels) {
    struct Case {
        std::vector<DeviceDescription::Mute> mutes;
        std::optional<bool> muted;
    };
    const auto mute = [](PropertyElement element, bool muted) {
        return DeviceDescription::Mute{kAudioObjectPropertyScopeOutput, element, muted, true};
    };
    // In the second case an unmuted main element wins over two muted channels; in the fifth, one
    // channel alone leaves the answer unknown.
    const std::vector<Case> cases = {
        {{mute(0, true)}, true},
        {{mute(0, false), mute(1, true), mute(2, true)}, false},
        {{mute(1, true), mute(2, true)}, true},
        {{mute(1, true), mute(2, false)}, false},
        {{mute(1, true)}, std::nullopt},
        {{}, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto d = SimulatedDevices::output("Mute " + std::to_string(i), kAudioDeviceTransportTypeUSB);
        d.mutes = cases[i].mutes;
        EXPECT_EQ(isDeviceMuted(devices.sim->addDevice(d)), cases[i].muted) << i;
    }
}

// A sound server that is going down answers reads with errors: every read then says "unknown", nothing that reads
// as silence, centre or "not muted", and setting a balance writes nothing rather than scaling from silence.
TEST_F(DeviceFunctionsTest, FailedReadsAreUnknownAndNothingIsWrittenFromThem) {
    auto d = SimulatedDevices::output("Speakers", kAudioDeviceTransportTypeUSB);
    // The main volume differs from the channels, so the checks can tell which element was read or
    // written.
    d.volumes = {channelVolume(0, 0.7f), channelVolume(1, 0.6f), channelVolume(2, 0.6f)};
    d.mutes = {{kAudioObjectPropertyScopeOutput, 0, false, true}};
    const ObjectID id = devices.sim->addDevice(d);
    devices.setDefaultOutput(id);
    struct Case {
        const char* what;
        std::vector<PropertySelector> failing;
    };
    const std::vector<Case> cases = {
        {"volume", {kAudioDevicePropertyVolumeScalar}},
        {"balance", {kAudioDevicePropertyStereoPan, kAudioDevicePropertyVolumeScalar}},
        {"mute", {kAudioDevicePropertyMute}},
        {"device", {kAudioHardwarePropertyDefaultOutputDevice}},
        {"every read",
         {kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyStereoPan, kAudioDevicePropertyMute,
          kAudioHardwarePropertyDefaultOutputDevice}},
    };
    const auto fails = [](const Case& c, PropertySelector selector) {
        return std::find(c.failing.begin(), c.failing.end(), selector) != c.failing.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devices.sim->failReads(c.failing);
        EXPECT_EQ(volumeOfDevice(id).has_value(), !fails(c, kAudioDevicePropertyVolumeScalar));
        EXPECT_EQ(isDeviceMuted(id).has_value(), !fails(c, kAudioDevicePropertyMute));
        // This device has no working pan, so its balance depends on the channel volumes and the
        // check asks about the volume selector alone.
        EXPECT_EQ(readBalanceOfDevice(id).has_value(), !fails(c, kAudioDevicePropertyVolumeScalar));
        EXPECT_EQ(defaultOutputDevice(),
                  fails(c, kAudioHardwarePropertyDefaultOutputDevice) ? kAudioObjectUnknown : id);
        setBalanceOfDevice(id, 0.25f);
        // Reads work again from here, so the checks below see what the device really holds.
        devices.sim->failReads({});
        float left = 0;
        float right = 0;
        ASSERT_TRUE(readVolumeScalar(id, 1, left) && readVolumeScalar(id, 2, right));
        if (fails(c, kAudioDevicePropertyVolumeScalar)) {
            EXPECT_FLOAT_EQ(left, 0.6f) << "channels that did not read are left alone";
            EXPECT_FLOAT_EQ(right, 0.6f);
        }
        EXPECT_FLOAT_EQ(*volumeOfDevice(id), 0.7f);
        // Where the volumes could be read, balance 0.25 brought the right channel to 0.25 * 2 *
        // 0.6 = 0.3. Both go back to 0.6, or the last case would start from 0.3 and fail its
        // check.
        System::shared().setProperty(id, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1}, 0.6f);
        System::shared().setProperty(id, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2}, 0.6f);
    }
}

TEST_F(DeviceFunctionsTest, SettingTheBalanceUsesThePanElseScalesTheQuieterChannel) {
    auto channels = SimulatedDevices::output("Channels", kAudioDeviceTransportTypeUSB);
    channels.volumes = {channelVolume(1, 0.8f), channelVolume(2, 0.5f)};
    const ObjectID id = devices.sim->addDevice(channels);
    EXPECT_TRUE(isBalanceSettable(id));

    float left = 0;
    float right = 0;
    // The louder level, 0.8, moves to the right and the left becomes (1 - 0.5) * 0.8 = 0.4. The
    // second change starts from these values and still finds 0.8 as the louder, so repeated
    // changes do not wear the volume down.
    setBalanceOfDevice(id, 0.75f);
    ASSERT_TRUE(readVolumeScalar(id, 1, left) && readVolumeScalar(id, 2, right));
    EXPECT_FLOAT_EQ(left, 0.4f);
    EXPECT_FLOAT_EQ(right, 0.8f);
    setBalanceOfDevice(id, 0.25f);
    ASSERT_TRUE(readVolumeScalar(id, 1, left) && readVolumeScalar(id, 2, right));
    EXPECT_FLOAT_EQ(left, 0.8f);
    EXPECT_FLOAT_EQ(right, 0.4f);

    auto panned = SimulatedDevices::output("Panned", kAudioDeviceTransportTypeUSB);
    panned.stereoPan = 0.5f;
    const ObjectID pannedId = devices.sim->addDevice(panned);
    setBalanceOfDevice(pannedId, 0.2f);
    EXPECT_FLOAT_EQ(balanceOfDevice(pannedId), 0.2f);

    auto fixed = SimulatedDevices::output("Fixed", kAudioDeviceTransportTypeUSB);
    // One fixed channel is enough to make the balance unsettable.
    fixed.volumes = {channelVolume(1, 0.8f, false), channelVolume(2, 0.8f)};
    EXPECT_FALSE(isBalanceSettable(devices.sim->addDevice(fixed)));
}

TEST_F(DeviceFunctionsTest, DefaultOutputIsSetAndFailuresPrintTheErrorLine) {
    devices.builtIn();
    const ObjectID usb = devices.add("USB DAC", kAudioDeviceTransportTypeUSB);

    ::testing::internal::CaptureStdout();
    setDefaultOutputDevice(usb);
    // An id of 0 is ignored without a log line, so the captured output stays empty and the USB
    // device stays the default.
    setDefaultOutputDevice(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(defaultOutputDevice(), usb);

    ::testing::internal::CaptureStdout();
    setDefaultOutputDevice(9999);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("CAPlayThrough Error: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" ->  DeviceFunctions.cpp:"), std::string::npos) << printed;
    EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n");
    EXPECT_EQ(defaultOutputDevice(), usb);
}

} // namespace
