/*
 * These tests check how DesktopDevice turns one DesktopDeviceInfo into property answers, change
 * lists and requests for the server. Each test fills an info by hand and needs no running server.
 * The transport, layout and data source lists come straight from functions of the info, while the
 * other checks build a device from it, read through answer() or pass a new value to prepareSet().
 * An accepted value shows up as a result code, and for a port also as the name left in the
 * Request; a refused one shows up as the error code a caller would get.
 */
#include "platform/audio/hal/desktop/DesktopDevice.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/units/ChannelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hal {
namespace {

using Position = DesktopDeviceInfo::Position;
using PortType = DesktopDeviceInfo::PortType;

// The baseline that tests alter one field at a time. The channel count is the size of channelMap,
// so the map and volumes must stay the same length. The sample rate stays at the struct's default
// of 48000, which the latency and rate tests rely on.
DesktopDeviceInfo stereoSink() {
    DesktopDeviceInfo info;
    info.name = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    info.description = "Built-in Audio";
    info.driver = "module-alsa-card.c";
    info.channelMap = {Position::Left, Position::Right};
    info.volumes = {DesktopDevice::kFullVolume, DesktopDevice::kFullVolume};
    info.properties = {{"device.bus", "pci"}, {"device.api", "alsa"}};
    return info;
}

TEST(DesktopDevice, TransportComesFromBusApiDriverAndActivePort) {
    struct Case {
        // Goes to SCOPED_TRACE, so a failing row names itself in the output.
        const char* what;
        std::string driver;
        std::map<std::string, std::string> properties;
        DesktopDeviceInfo::Port port;
        uint32_t expected;
    };
    // The rows also fix which clue wins. A pci bus alone means built-in, yet an active HDMI port
    // on that bus gives HDMI. Both display rows carry PortType::HDMI, so the type alone cannot
    // tell them apart and the port's own strings have to. The two Bluetooth rows share the bluez
    // api and part on the profile.
    const Case cases[] = {
        {"pci", "module-alsa-card.c", {{"device.bus", "pci"}}, {}, kAudioDeviceTransportTypeBuiltIn},
        {"usb", "module-alsa-card.c", {{"device.bus", "usb"}}, {}, kAudioDeviceTransportTypeUSB},
        {"bluetooth",
         "module-bluez5-device.c",
         {{"device.bus", "bluetooth"}, {"device.api", "bluez"}},
         {},
         kAudioDeviceTransportTypeBluetooth},
        {"LE audio",
         "PipeWire",
         {{"device.api", "bluez"}, {"api.bluez5.profile", "bap-sink"}},
         {},
         kAudioDeviceTransportTypeBluetoothLE},
        {"HDMI port",
         "module-alsa-card.c",
         {{"device.bus", "pci"}},
         {"hdmi-output-0", "HDMI / DisplayPort", PortType::HDMI, true},
         kAudioDeviceTransportTypeHDMI},
        {"DisplayPort port",
         "module-alsa-card.c",
         {{"device.bus", "pci"}},
         {"displayport-output-1", "DisplayPort 2", PortType::HDMI, true},
         kAudioDeviceTransportTypeDisplayPort},
        {"network", "module-raop-sink.c", {}, {}, kAudioDeviceTransportTypeAirPlay},
        {"null sink", "module-null-sink.c", {{"device.class", "abstract"}}, {}, kAudioDeviceTransportTypeVirtual},
        {"PipeWire null sink",
         "PipeWire",
         {{"factory.name", "support.null-audio-sink"}},
         {},
         kAudioDeviceTransportTypeVirtual},
        {"combined sink", "module-combine-sink.c", {}, {}, kAudioDeviceTransportTypeAggregate},
        {"PipeWire combined sink",
         "PipeWire",
         {{"node.group", "combine-sink-18353-11"}, {"node.virtual", "true"}},
         {},
         kAudioDeviceTransportTypeAggregate},
        {"nothing known", "", {}, {}, kAudioDeviceTransportTypeUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopDeviceInfo info;
        info.driver = c.driver;
        info.properties = c.properties;
        // A row with an empty port name describes a device without ports. Otherwise activePort
        // must repeat the port's name exactly, because port() finds the active port by comparing
        // names.
        if (!c.port.name.empty()) {
            info.ports = {c.port};
            info.activePort = c.port.name;
        }
        EXPECT_EQ(DesktopDevice::transportOf(info), c.expected);
    }
}

// A label depends on the whole map, not on one position. A rear pair or a side pair alone becomes
// the plain surround pair; when both are there, the rear pair keeps those labels and the side pair
// takes the side surround ones.
TEST(DesktopDevice, ChannelMapsBecomeLayoutLabels) {
    using au::kChannelLabelCenter, au::kChannelLabelLeft, au::kChannelLabelRight, au::kChannelLabelLFEScreen;
    using au::kChannelLabelLeftSurround, au::kChannelLabelRightSurround, au::kChannelLabelLeftSideSurround;
    using au::kChannelLabelRightSideSurround;
    struct Case {
        const char* what;
        std::vector<Position> map;
        std::vector<uint32_t> labels;
    };
    const Case cases[] = {
        {"mono", {Position::Mono}, {au::kChannelLabelMono}},
        {"stereo", {Position::Left, Position::Right}, {kChannelLabelLeft, kChannelLabelRight}},
        {"5.1 with rear pair",
         {Position::Left, Position::Right, Position::Center, Position::LFE, Position::RearLeft, Position::RearRight},
         {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLFEScreen, kChannelLabelLeftSurround,
          kChannelLabelRightSurround}},
        {"5.1 with side pair",
         {Position::Left, Position::Right, Position::Center, Position::LFE, Position::SideLeft, Position::SideRight},
         {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLFEScreen, kChannelLabelLeftSurround,
          kChannelLabelRightSurround}},
        {"7.1",
         {Position::Left, Position::Right, Position::Center, Position::LFE, Position::RearLeft, Position::RearRight,
          Position::SideLeft, Position::SideRight},
         {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLFEScreen, kChannelLabelLeftSurround,
          kChannelLabelRightSurround, kChannelLabelLeftSideSurround, kChannelLabelRightSideSurround}},
        {"unknown position", {Position::Other}, {au::kChannelLabelUnknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopDeviceInfo info;
        info.channelMap = c.map;
        EXPECT_EQ(DesktopDevice::layoutOf(info), c.labels);
    }
}

// The first speaker and the headphones get well-known codes, and the other ports are numbered by
// their place in the list, counted from one: the line output is third, so 3. The second speaker
// gets 4 rather than a repeated 'ispk', since a source ID must lead back to a single port.
TEST(DesktopDevice, PortsAreDataSourcesByType) {
    DesktopDeviceInfo info = stereoSink();
    info.ports = {{"analog-output-speaker", "Speakers", PortType::Speaker, true},
                  {"analog-output-headphones", "Headphones", PortType::Headphones, false},
                  {"analog-output-lineout", "Line Out", PortType::Line, true},
                  {"analog-output-speaker-2", "Speakers 2", PortType::Speaker, true}};
    info.activePort = "analog-output-speaker";
    EXPECT_EQ(DesktopDevice::dataSourcesOf(info),
              (std::vector<uint32_t>{au::fourcc("ispk"), au::fourcc("hdpn"), 3u, 4u}));
    DesktopDevice device(10, 11, info);
    uint32_t source = 0;
    uint32_t size = sizeof(source);
    ASSERT_EQ(
        device.answer(10, {kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeOutput})->copyOut(size, &source),
        kAudioHardwareNoError);
    EXPECT_EQ(source, au::fourcc("ispk"));

    // The way back: source ID 3 has to resolve to the name by which the server knows the port.
    DesktopDevice::Request request;
    const uint32_t line = 3;
    ASSERT_EQ(device.prepareSet(10, {kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeOutput}, sizeof(line),
                                &line, request),
              kAudioHardwareNoError);
    EXPECT_EQ(request.port, "analog-output-lineout");
    // The headphones are listed as a source above although their port is unavailable, but choosing
    // them is refused.
    const uint32_t unplugged = au::fourcc("hdpn");
    EXPECT_EQ(device.prepareSet(10, {kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeOutput},
                                sizeof(unplugged), &unplugged, request),
              kAudioHardwareIllegalOperationError);
}

TEST(DesktopDevice, ChangesNameOnlyWhatDiffers) {
    const DesktopDeviceInfo before = stereoSink();
    DesktopDevice device(10, 11, before);
    const PropertyScope out = kAudioObjectPropertyScopeOutput;
    // Compares the whole address, scope and element included, and ignores the order of the list.
    auto has = [](const std::vector<PropertyAddress>& list, PropertyAddress a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    };

    EXPECT_TRUE(device.changes(before, before).empty());

    DesktopDeviceInfo right = before;
    // Element 0 is the whole device and channels count from 1, so volumes[1] is element 2. Element
    // 0 follows the loudest channel: with the left at full and the right at half it still reads
    // full, so it must not be announced. The pan moves because the two sides now differ.
    right.volumes[1] = DesktopDevice::kFullVolume / 2;
    auto c = device.changes(before, right);
    EXPECT_TRUE(has(c, {kAudioDevicePropertyVolumeScalar, out, 2}));
    EXPECT_FALSE(has(c, {kAudioDevicePropertyVolumeScalar, out, 1}));
    EXPECT_FALSE(has(c, {kAudioDevicePropertyVolumeScalar, out, 0})) << "the loudest channel did not change";
    EXPECT_TRUE(has(c, {kAudioDevicePropertyStereoPan, out}));

    DesktopDeviceInfo muted = before;
    muted.muted = true;
    // Compares the complete list, so an extra address fails here too.
    EXPECT_EQ(device.changes(before, muted), (std::vector<PropertyAddress>{{kAudioDevicePropertyMute, out, 0}}));
}

// The server tells its latency in whole microseconds, rounded down from the frames it holds: 344 frames at 48 kHz
// are 7166.67 us, told as 7166, and must read as 344 again, or the stream's target looks a frame short.
TEST(DesktopDevice, TheSinksLatencyReadsBackAsTheFramesTheServerHolds) {
    DesktopDevice device(10, 11, stereoSink());
    const PropertyAddress latency{kAudioDevicePropertyLatency, kAudioObjectPropertyScopeOutput};
    // At 48 kHz, 7166 us is 343.97 frames and 7145 us is 342.96, so cutting off the fraction would
    // read one frame short in both. 20000 us is exactly 960 frames and must not be pushed up.
    for (const auto& [micros, frames] : {std::pair<uint64_t, uint32_t>{7166, 344}, {7145, 343}, {20000, 960}, {0, 0}}) {
        // The first argument stays at 960 while the expected answer follows the microseconds, down
        // to 0 for 0, so that buffer size must not leak into the latency.
        device.setServerBuffering(960, micros);
        // Starts at 1 so that the row expecting 0 cannot pass on a value that was never written.
        uint32_t read = 1;
        uint32_t size = sizeof(read);
        ASSERT_EQ(device.answer(10, latency)->copyOut(size, &read), kAudioHardwareNoError);
        EXPECT_EQ(read, frames) << micros << " us";
    }
}

// Two kinds of refusal are kept apart: an address the device does not have is an unknown property,
// while a property it has but cannot set to that value is an illegal operation.
TEST(DesktopDevice, RefusesWhatTheServerCannotDo) {
    DesktopDevice device(10, 11, stereoSink());
    DesktopDevice::Request request;
    const PropertyScope out = kAudioObjectPropertyScopeOutput;
    const double otherRate = 44100;
    // The rate the device already runs at is accepted, so a caller that sets it again gets no
    // error.
    const double ownRate = 48000;
    // One frame under the limit, to test the boundary itself.
    const uint32_t tooSmall = DesktopDevice::kMinimumBufferFrames - 1;
    const float half = 0.5f;
    EXPECT_EQ(device.prepareSet(10, {kAudioDevicePropertyNominalSampleRate}, sizeof(otherRate), &otherRate, request),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(device.prepareSet(10, {kAudioDevicePropertyNominalSampleRate}, sizeof(ownRate), &ownRate, request),
              kAudioHardwareNoError);
    EXPECT_EQ(device.prepareSet(10, {kAudioDevicePropertyBufferFrameSize}, sizeof(tooSmall), &tooSmall, request),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(device.prepareSet(10, {kAudioDevicePropertyVolumeScalar, out, 3}, sizeof(half), &half, request),
              kAudioHardwareUnknownPropertyError)
        << "a stereo device has elements 0 to 2";
    // A sink has its volume on the output scope, so the same property on the input scope does not
    // exist.
    EXPECT_EQ(device.prepareSet(10, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput, 0}, sizeof(half),
                                &half, request),
              kAudioHardwareUnknownPropertyError);
    // The UID exists but cannot be written, hence an illegal operation and not an unknown
    // property.
    EXPECT_EQ(device.prepareSet(10, {kAudioDevicePropertyDeviceUID}, sizeof(half), &half, request),
              kAudioHardwareIllegalOperationError);
}

} // namespace
} // namespace hal
