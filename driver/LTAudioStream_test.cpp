/*
 * Checks the two streams through the system's property calls, addressing them by local ids 4 for
 * input and 6 for output. The tests cover the fixed answers and format lists, the separate active
 * flags, and format sets, which are accepted or refused and can move the device's nominal rate.
 * Changes are awaited through a ListenerRecorder that is set up before the write, so the
 * notification cannot be missed.
 */
#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamRangedDescription.h"
#include "platform/audio/units/StreamDescription.h"

namespace drivertest {
namespace {

using namespace hal;
using au::fourcc;

using LTAudioStreamTest = DriverTest;

TEST_F(LTAudioStreamTest, BothStreamsAnswerByTheirIds) {
    struct StreamCase {
        ObjectID local;
        uint32_t direction;
        uint32_t terminal;
    };
    for (const auto& c : {StreamCase{4, 1, fourcc("micr")}, StreamCase{6, 0, fourcc("spkr")}}) {
        SCOPED_TRACE(c.local);
        EXPECT_EQ(get<uint32_t>(c.local, kAudioObjectPropertyClass), fourcc("astr"));
        EXPECT_EQ(get<ObjectID>(c.local, kAudioObjectPropertyOwner), device());
        EXPECT_EQ(get<uint32_t>(c.local, kAudioStreamPropertyDirection), c.direction);
        EXPECT_EQ(get<uint32_t>(c.local, kAudioStreamPropertyTerminalType), c.terminal);
        EXPECT_EQ(get<uint32_t>(c.local, kAudioStreamPropertyStartingChannel), 1u);
        EXPECT_EQ(get<uint32_t>(c.local, kAudioStreamPropertyLatency), 0u);
        for (PropertySelector selector : {kAudioStreamPropertyVirtualFormat, kAudioStreamPropertyPhysicalFormat}) {
            const auto format = get<au::StreamDescription>(c.local, selector);
            // 24 bytes per packet and per frame are 6 channels of 4 bytes, with 1 frame in a
            // packet.
            EXPECT_EQ(format, (au::StreamDescription{44100, au::kFormatLinearPCM, au::kFormatFlagIsFloat, 24, 1, 24, 6,
                                                     32, 0}));
        }
        std::vector<StreamRangedDescription> formats;
        ASSERT_EQ(system().getPropertyList(id(c.local), {kAudioStreamPropertyAvailableVirtualFormats}, formats), 0);
        ASSERT_EQ(formats.size(), 13u);
        EXPECT_EQ(formats.front().format.sampleRate, 8000.0);
        // Both ends of the range are equal because each entry stands for one rate.
        EXPECT_EQ(formats.back().sampleRateRange, (ValueRange{192000, 192000}));
    }
}

TEST_F(LTAudioStreamTest, ActiveFlagChangesOnlyTheNamedStream) {
    ListenerRecorder heard(id(4), {kAudioStreamPropertyIsActive});
    ASSERT_EQ(system().setProperty(id(4), {kAudioStreamPropertyIsActive}, uint32_t{0}), 0);
    EXPECT_EQ(get<uint32_t>(4, kAudioStreamPropertyIsActive), 0u);
    EXPECT_EQ(get<uint32_t>(6, kAudioStreamPropertyIsActive), 1u);
    EXPECT_TRUE(heard.waitFor(kAudioStreamPropertyIsActive));
    // The literal holds a zero and its terminator, so two bytes really are there to read; the size
    // is refused for not being that of a uint32_t.
    EXPECT_EQ(system().setPropertyData(id(4), {kAudioStreamPropertyIsActive}, 2, "\0"),
              kAudioHardwareBadPropertySizeError);
}

TEST_F(LTAudioStreamTest, FormatSetsTakeOnlyTheStreamsOwnDescription) {
    ListenerRecorder heard(device(), {kAudioDevicePropertyNominalSampleRate});
    auto format = get<au::StreamDescription>(6, kAudioStreamPropertyVirtualFormat);
    au::StreamDescription stereo = format;
    stereo.channelsPerFrame = 2;
    // 2 channels of 4 bytes make 8, so this description is consistent in itself and is refused for
    // its layout alone.
    stereo.bytesPerFrame = stereo.bytesPerPacket = 8;
    EXPECT_EQ(system().setProperty(id(6), {kAudioStreamPropertyVirtualFormat}, stereo),
              kAudioDeviceUnsupportedFormatError);
    // Differs in rate only, so it passes the stream's own comparison and fails in the device's
    // rate request, hence the other error code.
    au::StreamDescription odd = format;
    odd.sampleRate = 44101;
    EXPECT_EQ(system().setProperty(id(6), {kAudioStreamPropertyVirtualFormat}, odd),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(system().setProperty(id(6), {kAudioStreamPropertyVirtualFormat}, format), 0);

    au::StreamDescription faster = format;
    faster.sampleRate = 96000;
    // The stream drops the packed flag before comparing, so this must still match.
    faster.formatFlags |= au::kFormatFlagIsPacked;
    // Set on the input stream although the format was read from the output one: the two share
    // their description and rate.
    ASSERT_EQ(system().setProperty(id(4), {kAudioStreamPropertyPhysicalFormat}, faster), 0);
    ASSERT_TRUE(heard.waitFor(kAudioDevicePropertyNominalSampleRate));
    EXPECT_EQ(get<double>(3, kAudioDevicePropertyNominalSampleRate), 96000.0);
    EXPECT_EQ(get<au::StreamDescription>(4, kAudioStreamPropertyVirtualFormat).channelsPerFrame, 6u);
}

} // namespace
} // namespace drivertest
