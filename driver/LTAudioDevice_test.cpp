/*
 * Drives the virtual device the way its clients do. Properties are read and written through
 * system(), changes are heard by listeners, and starts, stops, time stamps and I/O operations are
 * called straight on the driver's interface table. Objects are named by the driver's own numbers
 * (3 is the device, 4 and 6 its streams, 7 and 8 the two volume controls), which id() turns into
 * the system's IDs. Time comes from the test's host and is moved on by advance(), so clock values
 * can be compared exactly. Reports arrive later than the write that caused them, so tests wait or
 * settle before they count them.
 */
#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/host/SharedRingReader.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Url.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace drivertest {
namespace {

using namespace hal;
using au::fourcc;

constexpr PropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;
constexpr PropertyScope kIn = kAudioObjectPropertyScopeInput;
constexpr PropertyScope kOut = kAudioObjectPropertyScopeOutput;

class LTAudioDeviceTest : public DriverTest {
protected:
    // Asks only for the size, by the driver's own object number. A failed call is recorded with
    // the selector's name but does not stop the test; the caller then compares against 0.
    uint32_t size(ObjectID local, PropertySelector selector, PropertyScope scope = kGlobal) {
        uint32_t out = 0;
        EXPECT_EQ(system().getPropertyDataSize(id(local), {selector, scope, 0}, out), 0)
            << au::fourccToString(selector);
        return out;
    }
    // The driver reference is a pointer to a pointer to the function table, hence the two
    // dereferences. Calls made through it take the driver's own object numbers and no ID
    // translation.
    const PlugInDriverInterface& table() { return **driver(); }
};

// One property whose answer is a single four-byte value, with the scope it is asked in.
struct ScalarCase {
    PropertySelector selector;
    PropertyScope scope;
    uint32_t value;
};

// Each scalar is checked for its announced size as well as its value, since a client sizes its
// buffer from the first before it reads the second.
TEST_F(LTAudioDeviceTest, StandardScalarsAnswerTheirSizeAndValue) {
    const ScalarCase cases[] = {
        {kAudioObjectPropertyBaseClass, kGlobal, fourcc("aobj")},
        {kAudioObjectPropertyClass, kGlobal, fourcc("adev")},
        {kAudioDevicePropertyTransportType, kGlobal, fourcc("virt")},
        {kAudioDevicePropertyClockDomain, kGlobal, 0},
        {kAudioDevicePropertyDeviceIsAlive, kGlobal, 1},
        {kAudioDevicePropertyDeviceIsRunning, kGlobal, 0},
        {kAudioDevicePropertyDeviceCanBeDefaultDevice, kOut, 1},
        {kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, kIn, 1},
        {kAudioDevicePropertyLatency, kIn, 0},
        {kAudioDevicePropertyLatency, kOut, 0},
        {kAudioDevicePropertySafetyOffset, kOut, 0},
        {kAudioDevicePropertyIsHidden, kGlobal, 0},
        {kAudioDevicePropertyZeroTimeStampPeriod, kGlobal, 44100},
    };
    // The trace names the selector, because the loop would otherwise report the same line for
    // whichever row failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(au::fourccToString(c.selector));
        EXPECT_EQ(size(3, c.selector, c.scope), 4u);
        EXPECT_EQ(get<uint32_t>(3, c.selector, c.scope), c.value);
    }
    EXPECT_EQ(get<ObjectID>(3, kAudioObjectPropertyOwner), id(1));
    EXPECT_EQ(get<double>(3, kAudioDevicePropertyNominalSampleRate), 44100.0);
    // Channel numbers count from 1, so the stereo pair is 1 and 2 rather than 0 and 1.
    EXPECT_EQ((get<std::array<uint32_t, 2>>(3, kAudioDevicePropertyPreferredChannelsForStereo, kOut)),
              (std::array<uint32_t, 2>{1, 2}));

    // Scoped properties do not exist in the global scope.
    EXPECT_FALSE(system().hasProperty(device(), {kAudioDevicePropertySafetyOffset, kGlobal, 0}));
    // This scalar answered 1 in the output scope above. Asked globally it must fail as an unknown
    // property instead of falling back to some scope's answer.
    uint32_t value = 0;
    EXPECT_EQ(system().getProperty(device(), {kAudioDevicePropertyDeviceCanBeDefaultDevice, kGlobal, 0}, value),
              kAudioHardwareUnknownPropertyError);
    // Two bytes of room for a four-byte scalar are refused. Scalars are not cut to fit, unlike the
    // ID lists in the next test.
    uint16_t tooSmall = 0;
    EXPECT_EQ(system().getProperty(device(), {kAudioDevicePropertyTransportType}, tooSmall),
              kAudioHardwareBadPropertySizeError);
}

TEST_F(LTAudioDeviceTest, StringsAndIdListsAreThoseOfTheDevice) {
    std::string text;
    EXPECT_EQ(system().getPropertyString(device(), {kAudioObjectPropertyName}, text), 0);
    EXPECT_EQ(text, "OrvoAudio");
    EXPECT_EQ(system().getPropertyString(device(), {kAudioDevicePropertyDeviceUID}, text), 0);
    EXPECT_EQ(text, "LTAudioDevice_UID");
    EXPECT_EQ(system().getPropertyString(device(), {kAudioDevicePropertyModelUID}, text), 0);
    EXPECT_EQ(text, "LTAudioDevice_ModelUID");
    // The string is handed over as a reference, so the size is that of one reference and does not
    // depend on the text's length.
    EXPECT_EQ(size(3, kAudioObjectPropertyName), kPlugInReferenceSize);

    // The icon lies in the driver's own bundle.
    fnd::Value icon;
    ASSERT_EQ(system().getPropertyValue(device(), {kAudioDevicePropertyIcon}, icon), 0);
    auto url = fnd::Url::parse(icon.stringValue());
    ASSERT_TRUE(url && url->isFileURL());
    EXPECT_EQ(url->lastPathComponent(), "DeviceIcon.icns");
    EXPECT_TRUE(fnd::FileSystem::exists(url->path()));

    // The device layer's C-string name, as a ten-byte buffer cuts it.
    char name[10] = {};
    // The name has nine characters, so ten bytes hold it exactly with its terminator.
    uint32_t room = sizeof(name);
    EXPECT_EQ(system().getPropertyData(device(), {kAudioDevicePropertyDeviceName, kOut, 0}, room, name), 0);
    EXPECT_STREQ(name, "OrvoAudio");

    // Output lists stream 6 and input stream 4; the global scope joins both with the input first.
    // The order is part of the check, as the vectors are compared element by element.
    EXPECT_EQ(getIDs(3, kAudioDevicePropertyStreams, kOut), std::vector<ObjectID>{id(6)});
    EXPECT_EQ(getIDs(3, kAudioDevicePropertyStreams, kIn), std::vector<ObjectID>{id(4)});
    EXPECT_EQ(getIDs(3, kAudioDevicePropertyStreams), (std::vector<ObjectID>{id(4), id(6)}));
    EXPECT_EQ(getIDs(3, kAudioObjectPropertyControlList), (std::vector<ObjectID>{id(5), id(7), id(8), id(9)}));
    EXPECT_EQ(getIDs(3, kAudioDevicePropertyRelatedDevices), std::vector<ObjectID>{device()});
    EXPECT_EQ(getIDs(3, kAudioObjectPropertyOwnedObjects, kOut), (std::vector<ObjectID>{id(6), id(7), id(8), id(9)}));
    EXPECT_EQ(getIDs(3, kAudioObjectPropertyOwnedObjects, kIn), (std::vector<ObjectID>{id(4), id(5)}));

    // A list cut to the room given: the global stream list with room for one answers the input stream.
    ObjectID first = 0;
    // On return room holds the bytes actually written. With space for one four-byte ID out of two
    // the call succeeds and answers 4, so a caller must read the size back to know how many IDs it
    // got.
    room = sizeof(first);
    EXPECT_EQ(system().getPropertyData(device(), {kAudioDevicePropertyStreams}, room, &first), 0);
    EXPECT_EQ(room, 4u);
    EXPECT_EQ(first, id(4));

    // The system finds the device by its UID, and the device layer sees one stream of six channels each way.
    ObjectID found = 0;
    EXPECT_EQ(system().getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslateUIDToDevice}, found,
                                   fnd::Value("LTAudioDevice_UID")),
              0);
    EXPECT_EQ(found, device());
    // Room for a configuration with a single buffer, which is enough because each direction has
    // one stream.
    std::vector<uint8_t> layout(StreamConfiguration::byteSize(1));
    room = static_cast<uint32_t>(layout.size());
    ASSERT_EQ(
        system().getPropertyData(device(), {kAudioDevicePropertyStreamConfiguration, kIn, 0}, room, layout.data()), 0);
    EXPECT_EQ(StreamConfiguration::fromBytes(layout.data(), room)->channelsPerBuffer(), std::vector<uint32_t>{6});
}

TEST_F(LTAudioDeviceTest, AvailableRatesAreTheThirteenConfiguredOnes) {
    std::vector<ValueRange> ranges;
    ASSERT_EQ(system().getPropertyList(device(), {kAudioDevicePropertyAvailableNominalSampleRates}, ranges), 0);
    const std::vector<double> rates = {8000,  11025, 12000, 16000, 22050,  24000, 32000,
                                       44100, 48000, 88200, 96000, 176400, 192000};
    ASSERT_EQ(ranges.size(), rates.size());
    // Thirteen ranges of two doubles each: 13 * 16 = 208 bytes.
    EXPECT_EQ(size(3, kAudioDevicePropertyAvailableNominalSampleRates), 208u);
    for (size_t i = 0; i < rates.size(); ++i) {
        // Each rate is a range whose ends are equal, which offers single rates and nothing in
        // between.
        EXPECT_EQ(ranges[i], (ValueRange{rates[i], rates[i]}));
    }
}

TEST_F(LTAudioDeviceTest, ChannelLayoutFollowsTheLabelsOnlyWhenTheyCoverEveryChannel) {
    // Reads the layout and picks out its labels. The six-channel layout takes a 12-byte header and
    // six descriptions of 20 bytes: 12 + 6 * 20 = 132.
    auto labels = [&] {
        std::vector<uint8_t> bytes(132);
        uint32_t room = static_cast<uint32_t>(bytes.size());
        EXPECT_EQ(system().getPropertyData(device(), {kAudioDevicePropertyPreferredChannelLayout, kOut, 0}, room,
                                           bytes.data()),
                  0);
        EXPECT_EQ(room, 132u);
        uint32_t count = 0;
        // The count is the header's third four-byte field, so it starts at byte 8. It sizes the
        // vector below, which therefore follows the driver's answer and not the test's
        // expectation.
        std::memcpy(&count, bytes.data() + 8, 4);
        std::vector<uint32_t> out(count);
        for (uint32_t c = 0; c < count; ++c) {
            // The label is the first field of a description, so channel c's lies at 12 + 20 * c;
            // channel 2, for instance, at byte 52. Copying avoids reading a number through a byte
            // pointer.
            std::memcpy(&out[c], bytes.data() + 12 + 20 * c, 4);
        }
        return out;
    };
    EXPECT_EQ(size(3, kAudioDevicePropertyPreferredChannelLayout, kOut), 132u);
    EXPECT_EQ(labels(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(setOwn(fourcc("cldf"), fnd::Array{10, 11, 12, 13, 14, 15}), 0);
    EXPECT_EQ(labels(), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15}));
    // Four labels for six channels are accepted and read back unchanged, yet the layout ignores
    // them all and returns to 1 to 6. It never mixes written labels with default ones.
    ASSERT_EQ(setOwn(fourcc("cldf"), fnd::Array{7, 8, 9, 10}), 0);
    EXPECT_EQ(labels(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(own(fourcc("cldf")), (fnd::Value(fnd::Array{7, 8, 9, 10})));

    // One byte short of 132. The layout is refused whole rather than cut, since its count would
    // promise more descriptions than were delivered.
    std::vector<uint8_t> small(131);
    uint32_t room = static_cast<uint32_t>(small.size());
    EXPECT_EQ(
        system().getPropertyData(device(), {kAudioDevicePropertyPreferredChannelLayout, kOut, 0}, room, small.data()),
        kAudioHardwareBadPropertySizeError);
}

// The installer writes the component's channel count into the installed bundle: the driver loaded from it is that
// device, in every answer a client reads its channels from.
TEST_F(LTAudioDeviceTest, TheInstalledComponentsChannelCountIsTheDevices) {
    // What is written into the bundle, against the channels and default labels the loaded driver
    // must then show.
    struct Case {
        int64_t written;
        uint32_t channels;
        std::vector<uint32_t> labels;
    };
    const Case cases[] = {
        {2, 2, {1, 2}},
        {6, 6, {1, 2, 3, 4, 5, 6}},
        // Nothing the installer writes: the multi-channel device, as shipped.
        {8, 6, {1, 2, 3, 4, 5, 6}},
        {2, 2, {1, 2}},
    };
    // The count is read from the bundle when the driver loads, so each row reloads it. Coming back
    // to 2 after the row with 8 shows that the fallback to six does not outlast a reload.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        reload(c.written);
        for (const auto& [stream, scope] : {std::pair{ObjectID{4}, kIn}, std::pair{ObjectID{6}, kOut}}) {
            const auto format = get<au::StreamDescription>(stream, kAudioStreamPropertyVirtualFormat);
            EXPECT_EQ(format.channelsPerFrame, c.channels);
            // Samples take four bytes and a frame holds one for each channel: 8 bytes for two
            // channels, 24 for six.
            EXPECT_EQ(format.bytesPerFrame, 4 * c.channels);
            std::vector<uint8_t> configuration(StreamConfiguration::byteSize(1));
            uint32_t room = static_cast<uint32_t>(configuration.size());
            ASSERT_EQ(system().getPropertyData(device(), {kAudioDevicePropertyStreamConfiguration, scope, 0}, room,
                                               configuration.data()),
                      0);
            EXPECT_EQ(StreamConfiguration::fromBytes(configuration.data(), room)->channelsPerBuffer(),
                      std::vector<uint32_t>{c.channels});
        }
        const uint32_t layoutSize = size(3, kAudioDevicePropertyPreferredChannelLayout, kOut);
        // The layout shrinks with the device: 12 + 20 * 2 = 52 bytes for two channels, 132 for
        // six.
        ASSERT_EQ(layoutSize, 12 + 20 * c.channels);
        std::vector<uint8_t> layout(layoutSize);
        uint32_t room = layoutSize;
        ASSERT_EQ(system().getPropertyData(device(), {kAudioDevicePropertyPreferredChannelLayout, kOut, 0}, room,
                                           layout.data()),
                  0);
        std::vector<uint32_t> labels(c.channels);
        for (uint32_t i = 0; i < c.channels; ++i) {
            std::memcpy(&labels[i], layout.data() + 12 + 20 * i, 4);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ((get<std::array<uint32_t, 2>>(3, kAudioDevicePropertyPreferredChannelsForStereo, kOut)),
                  (std::array<uint32_t, 2>{1, 2}));
    }
}

// A set only asks the host for the change, and the host performs it later. Success from the set
// therefore does not mean that the new rate can be read yet.
TEST_F(LTAudioDeviceTest, RateSetBecomesAConfigurationRequestThatTheHostPerforms) {
    ListenerRecorder heard(device(), {kAudioDevicePropertyNominalSampleRate, kAudioDevicePropertyStreamConfiguration});
    const double same = 44100;
    EXPECT_EQ(system().setProperty(device(), {kAudioDevicePropertyNominalSampleRate}, same), 0);
    // 44101 is not among the available rates, so it is refused at once and never reaches the host.
    EXPECT_EQ(system().setProperty(device(), {kAudioDevicePropertyNominalSampleRate}, 44101.0),
              kAudioHardwareIllegalOperationError);
    // The value is a valid rate, but only four of its eight bytes are offered, so the size alone
    // causes the refusal.
    EXPECT_EQ(system().setPropertyData(device(), {kAudioDevicePropertyNominalSampleRate}, 4, &same),
              kAudioHardwareBadPropertySizeError);

    EXPECT_EQ(system().setProperty(device(), {kAudioDevicePropertyNominalSampleRate}, 48000.0), 0);
    // The change runs on another queue; without this wait the reads below could still find 44100.
    // It is an assertion because nothing after it means anything at the old rate.
    ASSERT_TRUE(heard.waitFor(kAudioDevicePropertyNominalSampleRate));
    EXPECT_EQ(get<double>(3, kAudioDevicePropertyNominalSampleRate), 48000.0);
    // The period follows the rate, so one trip round the ring stays one second long: 48000 frames
    // at 48000 a second.
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyZeroTimeStampPeriod), 48000u);
    EXPECT_EQ(get<au::StreamDescription>(6, kAudioStreamPropertyVirtualFormat).sampleRate, 48000.0);
    EXPECT_TRUE(heard.waitFor(kAudioDevicePropertyStreamConfiguration, 2));
    // Only the host's answer reported the rate: the current rate asked for nothing.
    EXPECT_EQ(heard.count(kAudioDevicePropertyNominalSampleRate), 1u);
}

TEST_F(LTAudioDeviceTest, ZeroTimeStampsAdvanceOnePeriodPerRingAndCallAtMost) {
    // A stop needs a start before it. The refusal also shows that the count of running clients
    // cannot drop below zero.
    EXPECT_EQ(table().StopIO(driver(), 3, 1), kAudioHardwareIllegalOperationError);
    // Taken before the start. The host's clock stands still until it is advanced, so the first
    // start must anchor the time line at exactly this value.
    const uint64_t anchor = host().hostTime();
    ASSERT_EQ(table().StartIO(driver(), 3, 1), 0);
    // A second client joins the running device. It must not anchor the line again, and the device
    // stays running until both have stopped.
    ASSERT_EQ(table().StartIO(driver(), 3, 2), 0);
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyDeviceIsRunning), 1u);
    double sample = -1;
    uint64_t hostTime = 0;
    uint64_t seed = 0;
    // An assertion inside a lambda leaves only the lambda, so after a failed call the checks that
    // follow compare the previous values.
    auto stamp = [&] { ASSERT_EQ(table().GetZeroTimeStamp(driver(), 3, 1, &sample, &hostTime, &seed), 0); };
    stamp();
    EXPECT_EQ(sample, 0.0);
    EXPECT_EQ(hostTime, anchor);
    EXPECT_EQ(seed, 1u);

    // One ring period is one second of host time at any rate.
    host().advance(0.999);
    // At 0.999 s the first period is not yet complete, so the answer is still the anchor itself.
    stamp();
    EXPECT_EQ(sample, 0.0);
    host().advance(0.001);
    stamp();
    EXPECT_EQ(sample, 44100.0);
    // Host time counts nanoseconds here, and 44100 frames at 44100 a second last one second. The
    // stamp carries the period's start, not the moment of the call.
    EXPECT_EQ(hostTime, anchor + 1'000'000'000);

    // Asked only after three more periods, the clock moves on by one period a call.
    host().advance(3.0);
    // Four seconds have now passed and period 1 was answered last. Three calls catch up through 2,
    // 3 and 4 (4 * 44100 = 176400); the fourth repeats 176400 because period 5 has not begun.
    for (double expected : {88200.0, 132300.0, 176400.0, 176400.0}) {
        stamp();
        EXPECT_EQ(sample, expected);
    }
    EXPECT_EQ(table().StopIO(driver(), 3, 2), 0);
    EXPECT_EQ(table().StopIO(driver(), 3, 1), 0);
    // Both clients have left, so a third stop is refused as the very first one was.
    EXPECT_EQ(table().StopIO(driver(), 3, 1), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyDeviceIsRunning), 0u);
    // Object 2 belongs to the driver's numbering but is not the device, so the call is refused by
    // object.
    EXPECT_EQ(table().GetZeroTimeStamp(driver(), 2, 1, &sample, &hostTime, &seed), kAudioHardwareBadObjectError);
}

TEST_F(LTAudioDeviceTest, FlagsTravelAsStringsAndAreReported) {
    ListenerRecorder heard(
        device(), {fourcc("ioac"), fourcc("gaav"), fourcc("vcas"), fourcc("hpac"), kAudioDevicePropertyIsHidden});
    struct FlagCase {
        const char* selector;
        const char* initial;
    };
    // Values of a freshly loaded driver: the device starts visible with its player counted as
    // active, and the other flags are off.
    for (const FlagCase& c : {FlagCase{"ioac", "0"}, FlagCase{"hpac", "1"}, FlagCase{"gaav", "1"},
                              FlagCase{"vcas", "0"}, FlagCase{"shms", "0"}, FlagCase{"blFx", "0"}}) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(ownString(fourcc(c.selector)), c.initial);
    }
    // Only an integer value of exactly 1 sets a flag.
    struct WriteCase {
        fnd::Value value;
        const char* reads;
    };
    // The string is read as an integer, which is why a leading space still gives 1. Text without a
    // number, the empty string and a null value read as 0, and 2 does not count as set.
    for (const auto& w : {WriteCase{"1", "1"}, WriteCase{"yes", "0"}, WriteCase{" 1", "1"}, WriteCase{"2", "0"},
                          WriteCase{"true", "0"}, WriteCase{"", "0"}, WriteCase{fnd::Value(), "0"}}) {
        SCOPED_TRACE(w.value.description());
        ASSERT_EQ(setOwn(fourcc("vcas"), w.value), 0);
        EXPECT_EQ(ownString(fourcc("vcas")), w.reads);
    }
    // The type is checked before the value: a number is refused even when it is 1, because flags
    // travel as strings.
    EXPECT_EQ(setOwn(fourcc("vcas"), 1), kAudioHardwareUnspecifiedError);

    ASSERT_EQ(setOwn(fourcc("gaav"), "0"), 0);
    // The two flags are opposites: turning 'gaav' off makes the standard property report the
    // device as hidden.
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyIsHidden), 1u);
    EXPECT_EQ(ownString(fourcc("gaav")), "0");
    // Lets the pending reports arrive; counting earlier could miss some of them.
    heard.settle(host());
    EXPECT_EQ(heard.count(fourcc("gaav")), 1u);
    // Seven accepted writes give seven reports, though several of them wrote 0 over 0. The refused
    // integer adds none.
    EXPECT_EQ(heard.count(fourcc("vcas")), 7u);

    // Numbers and strings.
    ASSERT_EQ(setOwn(fourcc("dlty"), "512"), 0);
    EXPECT_EQ(ownString(fourcc("dlty")), "512");
    // The written latency shows in the output scope only; the input keeps answering 0.
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyLatency, kOut), 512u);
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyLatency, kIn), 0u);
    // Decimals are written out with six places, so 2.5 reads back as 2.500000. A comparison by
    // text has to allow for that.
    EXPECT_EQ(ownString(fourcc("asdt")), "0.000000");
    ASSERT_EQ(setOwn(fourcc("asdt"), "2.5"), 0);
    EXPECT_EQ(ownString(fourcc("asdt")), "2.500000");
    // Until something is written this reads as null, which differs from an empty string.
    EXPECT_TRUE(own(fourcc("hbid")).isNull());
    ASSERT_EQ(setOwn(fourcc("hbid"), "org.example.player"), 0);
    EXPECT_EQ(ownString(fourcc("hbid")), "org.example.player");
    EXPECT_EQ(setOwn(fourcc("hbid"), fnd::Array{}), kAudioHardwareUnspecifiedError);
}

TEST_F(LTAudioDeviceTest, VolumeScalarsBalanceLevelsAndTheBalanceFix) {
    // Reads left and right from the controls themselves (object 7, element 1 and object 8, element
    // 2), so a write to the device is checked where other clients would see it.
    auto scalars = [&] {
        return std::make_pair(get<float>(7, kAudioLevelControlPropertyScalarValue, kOut, 1),
                              get<float>(8, kAudioLevelControlPropertyScalarValue, kOut, 2));
    };
    // A list with one entry sets the left side and leaves the right at its 1.0.
    ASSERT_EQ(setOwn(fourcc("svls"), fnd::Array{0.5}), 0);
    EXPECT_EQ(scalars(), std::make_pair(0.5f, 1.0f));
    // The levels come as a dictionary inside a list, 'dlvl' for left and 'drvl' for right, and
    // land in the same scalars that 'svls' reads.
    ASSERT_EQ(setOwn(fourcc("rdbl"), fnd::Array{fnd::Value{{"dlvl", 1.0}, {"drvl", 0.8}}}), 0);
    EXPECT_EQ(own(fourcc("svls")), (fnd::Value(fnd::Array{1.0f, 0.8f})));
    EXPECT_EQ(setOwn(fourcc("svls"), "0.5"), kAudioHardwareUnspecifiedError);

    // The device manager's string form is taken and read back; the array form sets the scalars as 'svls' does.
    ASSERT_EQ(setOwn(fourcc("blFx"), "1"), 0);
    EXPECT_EQ(ownString(fourcc("blFx")), "1");
    ASSERT_EQ(setOwn(fourcc("blFx"), fnd::Array{0.25, 0.75}), 0);
    EXPECT_EQ(scalars(), std::make_pair(0.25f, 0.75f));
    // Neither a string nor a list, so it fits neither of the two accepted forms.
    EXPECT_EQ(setOwn(fourcc("blFx"), 3), kAudioHardwareUnspecifiedError);

    // Written, never read: a read still hands back a value.
    for (const char* selector : {"dbcl", "sdbl", "rdbl"}) {
        EXPECT_FALSE(own(fourcc(selector)).isNull()) << selector;
    }
    // Sizes: below one reference is refused, except where the value is never looked at.
    const uint32_t four = 0;
    // Four bytes cannot hold a reference, so the write is refused before any value is fetched.
    // 'sdbl' and 'smwi' pass below with less, since their data is never read.
    EXPECT_EQ(system().setPropertyData(device(), {fourcc("ioac")}, 4, &four), kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(system().setPropertyData(device(), {fourcc("sdbl")}, 4, &four), 0);
    EXPECT_EQ(system().setPropertyData(device(), {fourcc("smwi")}, 0, nullptr), 0);
    // The same short size gives a different error here: 'rdbl' answers as for a value of the wrong
    // kind.
    EXPECT_EQ(system().setPropertyData(device(), {fourcc("rdbl")}, 4, &four), kAudioHardwareUnspecifiedError);
    bool settable = true;
    EXPECT_EQ(system().isPropertySettable(device(), {fourcc("clst")}, settable), 0);
    EXPECT_FALSE(settable);
    // A write to a read-only property is answered as if the property did not exist, not as an
    // illegal operation.
    EXPECT_EQ(setOwn(fourcc("clst"), fnd::Array{}), kAudioHardwareUnknownPropertyError);
}

// The device's own ways to the volume scalars take what the volume controls take: a level that is no number at all
// (NaN, infinite) is refused and changes nothing, any other is clamped to the controls' range.
TEST_F(LTAudioDeviceTest, BadVolumeLevelsAreRefusedOrClampedToTheControlsRange) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Builds one 'rdbl' entry with both sides given.
    const auto levels = [](fnd::Value left, fnd::Value right) { return fnd::Value{{"dlvl", left}, {"drvl", right}}; };
    // The scalars are those expected after the write, starting from 0.5 on both sides. A refused
    // row therefore expects 0.5 twice, even if its first level was good: {0.25, inf} must not
    // leave 0.25 on the left.
    struct Case {
        const char* selector;
        fnd::Value value;
        OSStatus status;
        std::pair<float, float> scalars;
    } cases[] = {
        {"svls", fnd::Array{-5.0, 0.25}, 0, {0.0f, 0.25f}},
        {"svls", fnd::Array{1e30, 2}, 0, {1.0f, 1.0f}},
        {"svls", fnd::Array{-1e300}, 0, {0.0f, 0.5f}},
        {"svls", fnd::Array{nan}, kAudioHardwareIllegalOperationError, {0.5f, 0.5f}},
        {"svls", fnd::Array{0.25, inf}, kAudioHardwareIllegalOperationError, {0.5f, 0.5f}},
        {"svls", fnd::Array{0.25, 0.75, nan}, 0, {0.25f, 0.75f}}, // beyond the two sides: never looked at
        {"blFx", fnd::Array{-5.0, 1e30}, 0, {0.0f, 1.0f}},
        {"blFx", fnd::Array{-inf, 0.25}, kAudioHardwareIllegalOperationError, {0.5f, 0.5f}},
        {"rdbl", fnd::Array{levels(-5.0, 1e30)}, 0, {0.0f, 1.0f}},
        {"rdbl", fnd::Array{levels(0.25, 0.75), levels(nan, 0.5)}, kAudioHardwareIllegalOperationError, {0.5f, 0.5f}},
        {"rdbl", fnd::Array{fnd::Value{{"drvl", inf}}}, kAudioHardwareIllegalOperationError, {0.5f, 0.5f}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.selector << " case " << i);
        // Puts both sides back to a middle value, so that a refused write, a clamp to 0 and a
        // clamp to 1 can be told apart.
        ASSERT_EQ(setOwn(fourcc("svls"), fnd::Array{0.5, 0.5}), 0);
        EXPECT_EQ(setOwn(fourcc(c.selector), c.value), c.status);
        EXPECT_EQ(get<float>(7, kAudioLevelControlPropertyScalarValue, kOut, 1), c.scalars.first);
        EXPECT_EQ(get<float>(8, kAudioLevelControlPropertyScalarValue, kOut, 2), c.scalars.second);
        // Reads the stored list too, as a bad level could otherwise stay there while the controls
        // show a corrected one. NaN fails the finite test, and both entries must lie within 0 to
        // 1.
        const fnd::Value stored = own(fourcc("svls"));
        ASSERT_EQ(stored.size(), 2u);
        for (size_t side = 0; side < 2; ++side) {
            const double level = stored[side].doubleValue();
            EXPECT_TRUE(std::isfinite(level) && level >= 0.0 && level <= 1.0) << level;
        }
    }
}

TEST_F(LTAudioDeviceTest, CustomPropertyListDeclaresTheEighteenInOrder) {
    std::vector<PlugInCustomPropertyInfo> list;
    ASSERT_EQ(system().getPropertyList(device(), {kAudioObjectPropertyCustomPropertyInfoList}, list), 0);
    // Eighteen entries of three four-byte fields: 18 * 12 = 216 bytes.
    EXPECT_EQ(size(3, kAudioObjectPropertyCustomPropertyInfoList), 216u);
    const char* order[] = {"gavc", "vcas", "gaav", "ioac", "clst", "acls", "hbid", "asdt", "dbcl",
                           "hpac", "cldf", "rdbl", "sdbl", "blFx", "svls", "dlty", "smwi", "shms"};
    ASSERT_EQ(list.size(), 18u);
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].selector, au::fourcc(std::string_view(order[i], 4))) << i;
        // Positions of the properties declared as property lists: gavc, clst, acls, cldf, rdbl and
        // svls. 'blFx' at 13 is declared as a string although it also takes a list.
        const bool isList = i == 0 || i == 4 || i == 5 || i == 10 || i == 11 || i == 14;
        EXPECT_EQ(list[i].propertyDataType, isList ? fourcc("plst") : fourcc("cfst")) << i;
        EXPECT_EQ(list[i].qualifierDataType, 0u);
    }
}

TEST_F(LTAudioDeviceTest, SharedMemorySwitchCreatesAPrivateObjectAndRemovesIt) {
    ASSERT_EQ(setOwn(fourcc("shms"), "1"), 0);
    EXPECT_EQ(ownString(fourcc("shms")), "1");
    EXPECT_EQ(ownString(fourcc("smwi")), "0");
    struct stat st {};
    // On Linux a shared memory object appears as a file under /dev/shm, and its name already
    // starts with the slash.
    ASSERT_EQ(::stat(("/dev/shm" + sharedRingName()).c_str(), &st), 0);
    // Only the permission bits are compared: the owner may read and write, nobody else may do
    // either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // One second of six-channel frames from offset 0, then the position's trailer.
    EXPECT_EQ(static_cast<size_t>(st.st_size), 24 * 44100 + sizeof(SharedRingReader::Trailer));

    ASSERT_EQ(setOwn(fourcc("shms"), "0"), 0);
    EXPECT_NE(::stat(("/dev/shm" + sharedRingName()).c_str(), &st), 0);
}

TEST_F(LTAudioDeviceTest, FailedSwitchToSharedMemoryKeepsThePrivateRing) {
    ListenerRecorder heard(device(), {fourcc("shms")});
    // A file-size limit below the ring makes sizing the shared object fail.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // The signal is ignored first because its default action ends the process; ignored, the
    // oversized request just fails with an error that the driver can handle.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    tight.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    // The limit holds for the whole process, so it covers this one call and is lifted before any
    // check can write output.
    const OSStatus status = setOwn(fourcc("shms"), "1");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(status, kAudioHardwareUnspecifiedError);
    EXPECT_EQ(ownString(fourcc("shms")), "0");
    struct stat st {};
    // The object was created before its sizing failed, so the name must be gone again and not left
    // behind half made.
    EXPECT_NE(::stat(("/dev/shm" + sharedRingName()).c_str(), &st), 0);
    heard.settle(host());
    // The flag never changed as far as a listener can see, so this failure is answered to the
    // caller alone.
    EXPECT_EQ(heard.count(fourcc("shms")), 0u);

    // The private ring still loops what is played back to the input.
    auto app = makeApp(700, "org.example.tone", Signal::constant(0.5f));
    ASSERT_EQ(app->start(), 0);
    ASSERT_TRUE(host().runCycles(device(), 3));
    std::vector<float> input(kFrames * 6);
    PlugInIOCycleInfo info;
    // Asks for the buffer that starts one buffer length into the time line, within the span the
    // three cycles have played.
    info.inputTime = au::TimeStamp::withSampleTime(kFrames);
    // Calls the input stream's read directly, with the frames interleaved over six channels, so
    // the ring's content is seen without a recording client.
    ASSERT_EQ((**driver())
                  .DoIOOperation(driver(), 3, 4, app->clientID(), kPlugInIOOperationReadInput, kFrames, &info,
                                 input.data(), nullptr),
              0);
    EXPECT_FLOAT_EQ(input[0], 0.5f);
}

// What the driver writes to standard error while it lives: its log has no sink of the test's, being its own copy.
class StandardErrorCapture {
public:
    // The file is unlinked at once and lives on through its descriptor, so nothing stays behind
    // however the test ends.
    StandardErrorCapture() {
        char pattern[] = "/tmp/orvo-stderr-XXXXXX";
        file_ = ::mkstemp(pattern);
        ::unlink(pattern);
        // Text buffered so far belongs to the old target and must leave before the descriptor is
        // switched.
        std::fflush(stderr);
        // Keeps the real standard error under another number, for the destructor to put back.
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        // Flushed while the capture is still in place; later, the remaining text would land on the
        // real standard error.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(file_);
    }
    // A copy would restore and close the same descriptors a second time.
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Counts where the text occurs in everything captured so far. It may be called repeatedly
    // while output goes on.
    size_t count(std::string_view text) const {
        std::fflush(stderr);
        std::string all;
        char chunk[4096];
        for (off_t at = 0;;) {
            // Reads at an explicit offset. Standard error is a duplicate of this descriptor and
            // shares its file position, so an ordinary read with a seek would move the place where
            // the next log line is written.
            const ssize_t got = ::pread(file_, chunk, sizeof chunk, at);
            if (got <= 0) {
                break;
            }
            all.append(chunk, static_cast<size_t>(got));
            at += got;
        }
        size_t found = 0;
        // The search resumes one character after each hit, so overlapping matches count as well:
        // "aa" is found twice in "aaa".
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++found;
        }
        return found;
    }

private:
    int file_ = -1;
    int saved_ = -1;
};

// Another user's object under the name can be neither removed nor opened as ours. A folder in its place stands for
// one here (nobody, root included, unlinks a folder as a file); a leftover object of ours, however closed, is not
// one. A taken name leaves the device on its private ring and is told once, however often it is tried.
TEST_F(LTAudioDeviceTest, SharedNameTakenByAnotherUserKeepsThePrivateRingAndIsToldOnce) {
    constexpr std::string_view kNotice = "another user on this computer holds the sound device's shared memory";
    const std::string path = "/dev/shm" + sharedRingName();
    // One way for the name to be occupied, with what each of the three attempts answers and the
    // totals of log notices and reports after them.
    struct Case {
        const char* what;
        std::function<void()> occupy;
        OSStatus status;
        const char* shms;
        size_t notices;
        // Every successful set is reported; a failed one only when it tells of the taken name.
        size_t reports;
    };
    const Case cases[] = {
        {"a leftover of ours with mode 0000",
         [&] {
             // Mode 0 denies opening the object, but its owner may still remove the name, so the
             // driver can clear it away and create its own.
             const int fd = ::shm_open(sharedRingName().c_str(), O_CREAT | O_RDWR, 0);
             ASSERT_GE(fd, 0);
             ::close(fd);
         },
         0, "1", 0, 3},
        {"a name nobody can take from its holder", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
         kAudioHardwareUnspecifiedError, "0", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The notice is given once in a driver's life, so each case needs a freshly loaded one.
        // The name is occupied only after that and before the first attempt.
        reload();
        c.occupy();
        ListenerRecorder heard(device(), {fourcc("shms")});
        StandardErrorCapture log;
        // Three identical attempts separate what happens each time from what happens once: the
        // successes give three reports, the failures one report and one notice.
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(setOwn(fourcc("shms"), "1"), c.status) << attempt;
            EXPECT_EQ(ownString(fourcc("shms")), c.shms) << attempt;
        }
        EXPECT_EQ(log.count(kNotice), c.notices);
        heard.settle(host());
        EXPECT_EQ(heard.count(fourcc("shms")), c.reports);

        // Whichever ring it is, what is played still comes back on the input.
        ASSERT_EQ(setOwn(fourcc("shms"), "0"), 0);
        // Switching off succeeds even where sharing never came on, so both cases go on to play
        // through the private ring.
        auto app = makeApp(700, "org.example.tone", Signal::constant(0.5f));
        ASSERT_EQ(app->start(), 0);
        ASSERT_TRUE(host().runCycles(device(), 3));
        std::vector<float> input(kFrames * 6);
        PlugInIOCycleInfo info;
        info.inputTime = au::TimeStamp::withSampleTime(kFrames);
        ASSERT_EQ((**driver())
                      .DoIOOperation(driver(), 3, 4, app->clientID(), kPlugInIOOperationReadInput, kFrames, &info,
                                     input.data(), nullptr),
                  0);
        EXPECT_FLOAT_EQ(input[0], 0.5f);
        // The client stops before the next case reloads the driver. Then both kinds of occupant
        // are removed; the call that finds nothing of its kind fails without effect.
        ASSERT_EQ(app->stop(), 0);
        ::rmdir(path.c_str());
        ::shm_unlink(sharedRingName().c_str());
    }
}

} // namespace
} // namespace drivertest
