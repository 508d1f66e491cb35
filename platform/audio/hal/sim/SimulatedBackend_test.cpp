/*
 * Drives a simulated audio hardware backend through the calls a client makes on the shared System,
 * and checks that properties, clocks, buffers and notifications come back as scripted. A test
 * describes devices, processes or signals on the backend, registers an I/O procedure through
 * System, and then moves time itself with runCycles() or advance(), so sample times and mixes can
 * be checked as exact numbers. The procedures are static functions that get their state through
 * the client pointer and leave what they saw there for the test to read. The last test alone
 * installs a real-time backend, where cycles arrive on another thread and the counters have to be
 * atomic.
 */
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyListenerRegistration.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace hal {
namespace {

constexpr PropertyScope kOut = kAudioObjectPropertyScopeOutput;
constexpr PropertyScope kIn = kAudioObjectPropertyScopeInput;

// Collects what an I/O procedure saw and writes a constant into every output channel.
struct ProcRecord {
    // One entry is added to each of these three lists per cycle, so the same index in `now`,
    // `input` and `output` describes the same cycle.
    std::vector<au::TimeStamp> now;
    std::vector<au::TimeStamp> input;
    std::vector<au::TimeStamp> output;
    // Interleaved samples of input buffer 0. A cycle without input buffers adds nothing here, so
    // indexes match the time lists only for a device that has input from its first cycle.
    std::vector<std::vector<float>> firstInputBuffer;
    float write = 0.0f;
    // Zero means the procedure does not stop anything. Set both this and `stopProc` before the
    // cycle that should do the stopping.
    ObjectID stopDevice = 0;
    IOProcID stopProc = 0;
    std::thread::id thread;

    // Static, so that it fits a plain function pointer; the record travels as the client pointer
    // and must stay alive as long as cycles can run.
    static OSStatus proc(ObjectID, const au::TimeStamp* now, const au::BufferList* in, const au::TimeStamp* inTime,
                         au::BufferList* out, const au::TimeStamp* outTime, void* client) {
        auto& self = *static_cast<ProcRecord*>(client);
        self.thread = std::this_thread::get_id();
        self.now.push_back(*now);
        self.input.push_back(*inTime);
        self.output.push_back(*outTime);
        if (in->count() > 0) {
            const auto& b = (*in)[0];
            // The samples are copied out so that the test can compare them after the cycle is
            // over.
            self.firstInputBuffer.emplace_back(b.floats(), b.floats() + b.floatCount());
        }
        // floatCount() spans the interleaved channels of a buffer, so one fill reaches all of
        // them. With `write` left at 0 the procedure renders silence.
        for (uint32_t i = 0; i < out->count(); ++i) {
            std::fill((*out)[i].floats(), (*out)[i].floats() + (*out)[i].floatCount(), self.write);
        }
        // Calls back into System while the cycle is still running, which is the re-entrant stop
        // that the manual clock test relies on.
        if (self.stopDevice != 0) {
            System::shared().stop(self.stopDevice, self.stopProc);
        }
        return 0;
    }
};

class SimulatedBackendTest : public ::testing::Test {
protected:
    void SetUp() override { sim = SimulatedBackend::install(); }
    // The backend goes first and the main run loop is drained after it, so that work still queued
    // there gets its turn before the next test starts.
    void TearDown() override {
        sim->uninstall();
        drain();
    }
    // Several passes instead of one, because a block run in one pass may queue another that can
    // only run in a later pass.
    static void drain() {
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // Uses EXPECT because ASSERT needs a function that returns void. A failure is therefore
    // recorded but the test goes on, possibly with an id of 0.
    IOProcID startProc(ObjectID device, ProcRecord& record) {
        IOProcID id = 0;
        EXPECT_EQ(system.createIOProcID(device, &ProcRecord::proc, &record, id), kAudioHardwareNoError);
        EXPECT_EQ(system.start(device, id), kAudioHardwareNoError);
        return id;
    }
    // T fixes the number of bytes asked for, so it has to match the property's own type. A failed
    // read reports the selector and returns a zeroed value, which means a check for 0 still fails
    // the test through the EXPECT here.
    template <typename T> T get(ObjectID id, PropertyAddress address) {
        T value{};
        EXPECT_EQ(system.getProperty(id, address, value), kAudioHardwareNoError)
            << au::fourccToString(address.selector);
        return value;
    }

    System& system = System::shared();
    std::shared_ptr<SimulatedBackend> sim;
};

// Describes one device with many settings and reads them back through System. Several are given
// for one scope or channel only, so an answer from the wrong scope or element is caught as well as
// a wrong value.
TEST_F(SimulatedBackendTest, DevicesAnswerWhatTheirDescriptionSays) {
    DeviceDescription d;
    d.name = "Headset";
    d.uid = "headset-1";
    d.transportType = kAudioDeviceTransportTypeBluetooth;
    d.outputDataSource = fourcc("hdpn");
    d.inputStreams = {1};
    // Two streams of 2 and 4 channels make six device channels: 1 and 2 in the first stream, 3 to
    // 6 in the second. The six layout labels and the stereo pair {3, 4} below refer to that
    // numbering.
    d.outputStreams = {2, 4};
    d.sampleRate = 44100;
    d.bufferFrameSize = 256;
    d.outputSafetyOffset = 32;
    d.outputLatency = 100;
    d.canBeDefaultInput = false;
    d.hidden = true;
    d.preferredStereoChannels = {3, 4};
    d.channelLayout = {1, 2, 3, 4, 5, 6};
    // Volume exists on channels 1 and 2 but not on element 0, and channel 2 is read-only. The
    // checks below depend on each of these differences.
    d.volumes = {{kOut, 1, 0.25f, true}, {kOut, 2, 0.5f, false}};
    d.mutes = {};
    d.stereoPan = 0.5f;
    const ObjectID id = sim->addDevice(d);
    ASSERT_NE(id, kAudioObjectUnknown);

    EXPECT_EQ(get<uint32_t>(id, {kAudioObjectPropertyClass}), kAudioDeviceClassID);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyTransportType, kOut}), kAudioDeviceTransportTypeBluetooth);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyDataSource, kOut}), fourcc("hdpn"));
    EXPECT_FALSE(system.hasProperty(id, {kAudioDevicePropertyDataSource, kIn}));
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyDeviceCanBeDefaultDevice, kOut}), 1u);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyDeviceCanBeDefaultDevice, kIn}), 0u);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertySafetyOffset, kOut}), 32u);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyLatency, kOut}), 100u);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyBufferFrameSize}), 256u);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyIsHidden}), 1u);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyDeviceIsAlive}), 1u);
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyDeviceIsRunning}), 0u);
    // The extra parentheses keep the comma inside the template and brace lists from being read as
    // a separator between macro arguments.
    EXPECT_EQ((get<std::array<uint32_t, 2>>(id, {kAudioDevicePropertyPreferredChannelsForStereo, kOut})),
              (std::array<uint32_t, 2>{3, 4}));
    EXPECT_EQ(get<float>(id, {kAudioDevicePropertyVolumeScalar, kOut, 1}), 0.25f);
    // A scalar of 0.5 is 20 * log10(0.5) = -6.02 dB, so the decibel property is derived from the
    // same described volume.
    EXPECT_NEAR(get<float>(id, {kAudioDevicePropertyVolumeDecibels, kOut, 2}), -6.02f, 0.01f);
    EXPECT_FALSE(system.hasProperty(id, {kAudioDevicePropertyVolumeScalar, kOut, 0}));
    bool settable = false;
    EXPECT_EQ(system.isPropertySettable(id, {kAudioDevicePropertyVolumeScalar, kOut, 2}, settable),
              kAudioHardwareNoError);
    EXPECT_FALSE(settable);
    EXPECT_EQ(get<float>(id, {kAudioDevicePropertyStereoPan, kOut}), 0.5f);

    std::vector<ObjectID> outputStreams;
    ASSERT_EQ(system.getPropertyList(id, {kAudioDevicePropertyStreams, kOut}, outputStreams), kAudioHardwareNoError);
    ASSERT_EQ(outputStreams.size(), 2u);
    // Starting channels count from 1: the first stream takes channels 1 and 2, so the second
    // begins at 3.
    EXPECT_EQ(get<uint32_t>(outputStreams[1], {kAudioStreamPropertyStartingChannel}), 3u);
    // Direction 0 is output; an input stream would answer 1.
    EXPECT_EQ(get<uint32_t>(outputStreams[1], {kAudioStreamPropertyDirection}), 0u);
    const auto format = get<au::StreamDescription>(outputStreams[1], {kAudioStreamPropertyVirtualFormat});
    EXPECT_EQ(format.channelsPerFrame, 4u);
    EXPECT_EQ(format.sampleRate, 44100.0);

    // The stream configuration has a variable length, so its size is asked for first and the
    // buffer made to fit.
    uint32_t size = 0;
    ASSERT_EQ(system.getPropertyDataSize(id, {kAudioDevicePropertyStreamConfiguration, kOut}, size),
              kAudioHardwareNoError);
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(system.getPropertyData(id, {kAudioDevicePropertyStreamConfiguration, kOut}, size, bytes.data()),
              kAudioHardwareNoError);
    EXPECT_EQ(StreamConfiguration::fromBytes(bytes.data(), size)->channelsPerBuffer(), (std::vector<uint32_t>{2, 4}));

    ASSERT_EQ(system.getPropertyDataSize(id, {kAudioDevicePropertyPreferredChannelLayout, kOut}, size),
              kAudioHardwareNoError);
    EXPECT_EQ(size, au::ChannelLayout::byteSize(6));
    bytes.resize(size);
    // Twenty bytes short of the full layout: the read must be refused instead of handing back a
    // cut-off layout. A separate variable leaves `size` at the full length for the read that
    // follows.
    uint32_t tooSmall = size - 20;
    EXPECT_EQ(system.getPropertyData(id, {kAudioDevicePropertyPreferredChannelLayout, kOut}, tooSmall, bytes.data()),
              kAudioHardwareBadPropertySizeError);
    ASSERT_EQ(system.getPropertyData(id, {kAudioDevicePropertyPreferredChannelLayout, kOut}, size, bytes.data()),
              kAudioHardwareNoError);
    // Labels 1 to 6 sit at indexes 0 to 5, so label 5 is found at index 4.
    EXPECT_EQ(au::ChannelLayout::fromBytes(bytes.data(), size)->indexOfLabel(5), 4);
}

// Follows accepted values to the other places where they must show up, and checks that refused
// ones give the right error: a value the device cannot take, a wrong data size and a read-only
// property are told apart.
TEST_F(SimulatedBackendTest, SetsAreCheckedAndTakeEffect) {
    DeviceDescription d;
    d.volumes = {{kOut, 0, 1.0f, true}};
    const ObjectID id = sim->addDevice(d);
    EXPECT_EQ(system.setProperty(id, {kAudioDevicePropertyNominalSampleRate}, 12345.0),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(system.setProperty(id, {kAudioDevicePropertyNominalSampleRate}, 44100.0), kAudioHardwareNoError);
    std::vector<ObjectID> streams;
    system.getPropertyList(id, {kAudioDevicePropertyStreams, kOut}, streams);
    // The rate was set on the device, but it has to appear in the format of its stream too.
    EXPECT_EQ(get<au::StreamDescription>(streams[0], {kAudioStreamPropertyPhysicalFormat}).sampleRate, 44100.0);
    EXPECT_EQ(system.setProperty(id, {kAudioDevicePropertyBufferFrameSize}, uint32_t{8}),
              kAudioHardwareIllegalOperationError);
    // The same value 8 in a two-byte type. It gets the size error and not the illegal operation
    // error above, so the size is checked before the value.
    EXPECT_EQ(system.setProperty(id, {kAudioDevicePropertyBufferFrameSize}, uint16_t{8}),
              kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(system.setProperty(id, {kAudioDevicePropertyVolumeDecibels, kOut, 0}, -20.0f), kAudioHardwareNoError);
    // -20 dB is 10^(-20 / 20) = 0.1 as a scalar; both properties are views of one volume.
    EXPECT_NEAR(get<float>(id, {kAudioDevicePropertyVolumeScalar, kOut, 0}), 0.1f, 1e-6);
    EXPECT_EQ(system.setProperty(id, {kAudioDevicePropertyDeviceIsAlive}, uint32_t{0}),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(system.setProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, id),
              kAudioHardwareIllegalOperationError)
        << "an output-only device cannot be the default input";
}

// Loads two devices from a file and checks that they behave like devices described in code, with
// ids returned in the order of the list.
TEST_F(SimulatedBackendTest, LoadsDevicesFromJson) {
    fnd::test::TemporaryHome home("orvo-hal");
    const std::string path = home.file("devices.json");
    // "Mic" empties its output streams explicitly, while "Speakers" leaves streams out and so gets
    // the default ones, which include output but no input. The transport is a four-character code,
    // hence the trailing space in "usb ".
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, R"({"devices": [
        {"name": "Mic", "uid": "mic", "transport": "usb ", "inputStreams": [1], "outputStreams": [],
         "sampleRate": 44100, "safetyOffset": {"input": 12}, "custom": [{"selector": "cldf", "value": [1, 2]}]},
        {"name": "Speakers", "uid": "spk", "dataSource": {"output": "ispk"}, "rateScalar": 1.0002}]})"));
    auto ids = sim->loadDevices(path);
    ASSERT_TRUE(ids.ok()) << ids.error().localizedDescription();
    ASSERT_EQ(ids->size(), 2u);
    EXPECT_EQ(get<uint32_t>((*ids)[0], {kAudioDevicePropertySafetyOffset, kIn}), 12u);
    EXPECT_EQ(get<uint32_t>((*ids)[0], {kAudioDevicePropertyTransportType}), kAudioDeviceTransportTypeUSB);
    fnd::Value labels;
    EXPECT_EQ(system.getPropertyValue((*ids)[0], {fourcc("cldf")}, labels), kAudioHardwareNoError);
    EXPECT_EQ(labels.size(), 2u);
    // Each default lands on the one device that has streams in that direction: input on the first,
    // output on the second.
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}), (*ids)[0]);
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}), (*ids)[1]);

    // A name of the wrong type makes the call fail instead of being replaced by a default.
    auto bad = sim->addDevices(*fnd::Json::parse(R"([{"name": 3}])"));
    EXPECT_FALSE(bad.ok());
}

// Checks the time stamps of a cycle against hand-computed frames: input lies one buffer plus the
// input safety offset before now, output one buffer plus the output safety offset after it.
TEST_F(SimulatedBackendTest, ManualClockRunsCyclesOnDeviceTime) {
    DeviceDescription d;
    d.inputStreams = {2};
    d.bufferFrameSize = 480;
    d.inputSafetyOffset = 10;
    d.outputSafetyOffset = 20;
    const ObjectID id = sim->addDevice(d);
    au::TimeStamp now;
    // A device that has not been started has no running clock, so asking for its time is an error
    // and not a time of 0.
    EXPECT_EQ(system.getCurrentTime(id, now), kAudioHardwareNotRunningError);

    ProcRecord record;
    const IOProcID proc = startProc(id, record);
    EXPECT_TRUE(sim->isRunning(id));
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyDeviceIsRunning}), 1u);
    // Taken after the start and before the first cycle, so it is the host time of sample time 0.
    // Host time counts nanoseconds here.
    const uint64_t start = sim->hostTime();
    ASSERT_TRUE(sim->runCycles(id, 3));
    ASSERT_EQ(record.now.size(), 3u);
    // Cycles begin at frames 0, 480 and 960, so the third one, index 2, is at 960.
    EXPECT_EQ(record.now[2].sampleTime, 960.0);
    EXPECT_EQ(record.now[2].hostTime, start + 20000000u); // 960 frames at 48 kHz
    // With 960 as now, input is stamped 960 - 480 - 10 = 470 and output 960 + 480 + 20 = 1460.
    EXPECT_EQ(record.input[2].sampleTime, 960.0 - 480 - 10);
    EXPECT_EQ(record.output[2].sampleTime, 960.0 + 480 + 20);
    ASSERT_EQ(system.getCurrentTime(id, now), kAudioHardwareNoError);
    EXPECT_EQ(now.sampleTime, 960.0);
    // 5 ms at 48 kHz is 240 frames, half a buffer: the clock moves on to 1200 without reaching the
    // next cycle.
    sim->advance(0.005);
    ASSERT_EQ(system.getCurrentTime(id, now), kAudioHardwareNoError);
    EXPECT_DOUBLE_EQ(now.sampleTime, 960.0 + 240);
    EXPECT_EQ(record.now.size(), 3u) << "the next cycle is due at 1440";

    // A procedure that stops itself from inside its cycle stops the device after that cycle.
    record.stopDevice = id;
    record.stopProc = proc;
    sim->runCycles(id, 1);
    EXPECT_FALSE(sim->isRunning(id));
    EXPECT_EQ(system.getCurrentTime(id, now), kAudioHardwareNotRunningError);
    // The id survives the stop and has to be destroyed separately; after that, starting it again
    // is refused.
    EXPECT_EQ(system.destroyIOProcID(id, proc), kAudioHardwareNoError);
    EXPECT_EQ(system.start(id, proc), kAudioHardwareIllegalOperationError);
}

// Two devices share one host clock but count frames at slightly different speeds, as two real
// pieces of hardware would.
TEST_F(SimulatedBackendTest, RateScalarsMakeClocksDrift) {
    DeviceDescription a;
    a.uid = "a";
    // Copied from `a`, so the two differ in nothing but the uid and the rate.
    DeviceDescription b = a;
    b.uid = "b";
    b.rateScalar = 1.0002;
    const ObjectID first = sim->addDevice(a);
    const ObjectID second = sim->addDevice(b);
    ProcRecord ra;
    ProcRecord rb;
    startProc(first, ra);
    startProc(second, rb);
    sim->advance(60.0);
    au::TimeStamp ta;
    au::TimeStamp tb;
    ASSERT_EQ(system.getCurrentTime(first, ta), kAudioHardwareNoError);
    ASSERT_EQ(system.getCurrentTime(second, tb), kAudioHardwareNoError);
    // 60 s at 48 kHz is 2,880,000 frames, and 0.0002 of that is 576 frames of drift.
    EXPECT_NEAR(tb.sampleTime - ta.sampleTime, 48000 * 60 * 0.0002, 1e-6);
    EXPECT_EQ(tb.rateScalar, 1.0002);
    // 2,880,000 / 512 is exactly 5625, so the first device has a cycle due at the very end of the
    // advance, and that one must run. The second is at 2,880,576 frames, past 5626 periods, which
    // makes one cycle more.
    EXPECT_EQ(rb.now.size(), ra.now.size() + 1) << "576 frames ahead: one more 512-frame cycle";
}

// Two devices on one clock answer one domain; the answer is scripted, reported as it changes, read from JSON and
// taken by an aggregate from its main sub-device.
TEST_F(SimulatedBackendTest, ClockDomainsAreScriptedReportedAndPassedToAggregates) {
    const auto ids = sim->addDevices(*fnd::Json::parse(R"([{"uid": "card", "clockDomain": 7},
                                                           {"uid": "usb", "clockDomain": 9}, {"uid": "other"}])"));
    ASSERT_TRUE(ids.ok()) << ids.error().localizedDescription();
    const ObjectID card = (*ids)[0];
    EXPECT_EQ(get<uint32_t>(card, {kAudioDevicePropertyClockDomain}), 7u);
    EXPECT_EQ(get<uint32_t>((*ids)[1], {kAudioDevicePropertyClockDomain}), 9u);
    EXPECT_EQ(get<uint32_t>((*ids)[2], {kAudioDevicePropertyClockDomain}), 0u) << "unknown unless described";

    int reports = 0;
    // Declared after `reports`, which its block captures by reference, so the registration is
    // destroyed first when the test ends.
    PropertyListenerRegistration watch(card, {kAudioDevicePropertyClockDomain}, fnd::DispatchQueue::main(),
                                       PropertyListenerBlock([&](const std::vector<PropertyAddress>&) { ++reports; }));
    // The second call repeats the same value and must not be reported. Reports arrive on the main
    // queue, so nothing is counted until drain() runs it.
    sim->setClockDomain(card, 9);
    sim->setClockDomain(card, 9);
    drain();
    EXPECT_EQ(reports, 1) << "once per change";
    EXPECT_EQ(get<uint32_t>(card, {kAudioDevicePropertyClockDomain}), 9u);

    ObjectID aggregate = 0;
    fnd::Value composition{{kAudioAggregateDeviceNameKey, "Both"}, {kAudioAggregateDeviceUIDKey, "both"}};
    fnd::Value subDevices = fnd::Value::array();
    subDevices.push_back(fnd::Value{{kAudioSubDeviceUIDKey, "card"}});
    composition.set(kAudioAggregateDeviceSubDeviceListKey, subDevices);
    ASSERT_EQ(system.createAggregateDevice(composition, aggregate), kAudioHardwareNoError);
    // The card was loaded with domain 7 and changed to 9 above; the aggregate answers the current
    // value.
    EXPECT_EQ(get<uint32_t>(aggregate, {kAudioDevicePropertyClockDomain}), 9u);
}

// Jittered cycles come late but in order, never later than the jitter, some of them bunched into a burst; the time the
// device answers is read from their arrivals, so its rate scalar wobbles, while its sample time keeps up with the
// clock in the long run.
TEST_F(SimulatedBackendTest, JitteredCyclesComeLateInOrderAndTheirTimeIsReadFromArrivals) {
    // Three periods of 10 ms, so a late cycle can still be waiting when the following ones fall
    // due, and they then arrive close together.
    constexpr double kJitter = 0.030;
    DeviceDescription d;
    d.bufferFrameSize = 480; // 10 ms
    d.timingJitter = kJitter;
    const ObjectID id = sim->addDevice(d);
    struct Arrivals {
        ObjectID device = 0;
        std::vector<au::TimeStamp> seen;
        static OSStatus proc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                             au::BufferList*, const au::TimeStamp*, void* client) {
            auto& self = *static_cast<Arrivals*>(client);
            au::TimeStamp t;
            // Asks the device for its time from inside the cycle instead of using the time stamp
            // passed in, since the answer given to clients is what this test is about.
            System::shared().getCurrentTime(self.device, t);
            self.seen.push_back(t);
            return 0;
        }
    } arrivals{id, {}};
    IOProcID proc = 0;
    ASSERT_EQ(system.createIOProcID(id, &Arrivals::proc, &arrivals, proc), kAudioHardwareNoError);
    const uint64_t start = sim->hostTime();
    ASSERT_EQ(system.start(id, proc), kAudioHardwareNoError);
    sim->advance(30.0);

    const auto& seen = arrivals.seen;
    // 30 s of 10 ms periods is about 3000 cycles. The margin leaves room for the last few, which
    // may still be held back by jitter when the advance ends.
    ASSERT_GE(seen.size(), 2990u);
    int bunched = 0;
    // Both start values lie outside the range the rate is allowed to reach, so the first measured
    // rate replaces them.
    double lowest = 2;
    double highest = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The host time at which the cycle would come without jitter. Cycle 3 has sample time
        // 1440, so it is due 30,000,000 ns after the start. The checks below allow 1 ns for
        // rounding.
        const double due = double(start) + seen[i].sampleTime * 1e9 / 48000;
        EXPECT_GE(double(seen[i].hostTime), due - 1) << i;
        EXPECT_LE(double(seen[i].hostTime), due + kJitter * 1e9 + 1) << i;
        EXPECT_EQ(seen[i].sampleTime, 480.0 * double(i)) << "the cycle's own frames, whenever it comes";
        if (i > 0) {
            EXPECT_GE(seen[i].hostTime, seen[i - 1].hostTime);
            // Less than 2 ms apart, where an even clock would give 10 ms, counts as part of a
            // burst.
            bunched += seen[i].hostTime - seen[i - 1].hostTime < 2'000'000 ? 1 : 0;
        }
        // About the first three seconds are left out, so that a rate worked out from only a few
        // arrivals does not decide the range.
        if (i > 300) {
            lowest = std::min(lowest, seen[i].rateScalar);
            highest = std::max(highest, seen[i].rateScalar);
        }
    }
    EXPECT_GT(bunched, 100);
    EXPECT_LT(lowest, 0.9995) << "measured from late arrivals, the rate wobbles";
    EXPECT_GT(highest, 1.0005);
    // The wobble is bounded on both sides: it must exceed 0.05 % to be there at all, and stay
    // within 0.5 % to be usable as a rate.
    EXPECT_GE(lowest, 0.995);
    EXPECT_LE(highest, 1.005);
    au::TimeStamp now;
    ASSERT_EQ(system.getCurrentTime(id, now), kAudioHardwareNoError);
    // The clock may lag by at most the jitter: 0.030 s is 1440 frames, with 1 % of slack on top.
    EXPECT_NEAR(now.sampleTime, 30.0 * 48000, kJitter * 48000 * 1.01);
    // `arrivals` is a local that the procedure points at, so the procedure is stopped and
    // destroyed before the test body ends.
    system.stop(id, proc);
    system.destroyIOProcID(id, proc);
}

// Checks that scripted input is a function of the device's sample time: the samples delivered must
// equal the signal at the input time stamp, not at a count of frames read so far.
TEST_F(SimulatedBackendTest, InputPlaysItsScriptedSignalAtTheInputTime) {
    DeviceDescription d;
    d.inputStreams = {2};
    d.outputStreams = {};
    d.bufferFrameSize = 64;
    const ObjectID id = sim->addDevice(d);
    const Signal sine = Signal::sine(1000, 0.5f);
    // One signal per channel, in channel order. The buffer is interleaved, so the sine is found at
    // even indexes and the constant at odd ones.
    sim->setInputSignals(id, {sine, Signal::constant(0.25f)});
    ProcRecord record;
    startProc(id, record);
    sim->runCycles(id, 2);
    ASSERT_EQ(record.firstInputBuffer.size(), 2u);
    // The second cycle is used, so a signal that began again with every buffer would be noticed.
    const auto& buffer = record.firstInputBuffer[1];
    const auto start = static_cast<int64_t>(record.input[1].sampleTime);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_FLOAT_EQ(buffer[2 * i], sine.valueAt(start + i, 48000)) << i;
        EXPECT_FLOAT_EQ(buffer[2 * i + 1], 0.25f);
    }
}

// Checks the order of the output path: the client's samples and the playing process are summed,
// volume and mute are applied to the sum, and the recording takes the result.
TEST_F(SimulatedBackendTest, OutputRecordsWhatItPlayedThroughVolumeAndMute) {
    fnd::test::TemporaryHome home("orvo-hal");
    const std::string wav = home.file("out.wav");
    DeviceDescription d;
    d.bufferFrameSize = 100;
    // Element 0 applies to both channels and element 2 to the right one only, so the left channel
    // passes at full level and the right at half.
    d.volumes = {{kOut, 0, 1.0f, true}, {kOut, 2, 0.5f, true}};
    const ObjectID id = sim->addDevice(d);
    auto recording = sim->startRecording(id, 1000, wav);
    ProcRecord record;
    record.write = 0.5f;
    startProc(id, record);
    const ObjectID player = sim->addProcess(4242, "com.example.player");
    sim->playProcess(player, id, {Signal::constant(0.125f), Signal::constant(0.25f)});
    sim->runCycles(id, 2);
    ASSERT_EQ(recording->frames(), 200u);
    // Left is 0.5 from the procedure plus 0.125 from the process, at full volume. Frame 150 lies
    // in the second 100-frame cycle.
    EXPECT_FLOAT_EQ(recording->sample(150, 0), 0.625f);
    EXPECT_FLOAT_EQ(recording->sample(150, 1), 0.375f) << "(0.5 + 0.25) through the right channel's 0.5";
    system.setProperty(id, {kAudioDevicePropertyMute, kOut, 0}, uint32_t{1});
    sim->runCycles(id, 1);
    // Frame 250 belongs to the third cycle, the first one to run after the mute was set.
    EXPECT_FLOAT_EQ(recording->sample(250, 0), 0.0f);
    ASSERT_TRUE(sim->stopRecording(id));
    auto file = fnd::FileSystem::read(wav);
    ASSERT_TRUE(file.ok());
    // A 44-byte WAV header, then 300 frames of 2 channels at 4 bytes per sample: 2444 bytes in
    // all.
    EXPECT_EQ(file->size(), 44u + 300 * 2 * 4);
    EXPECT_EQ(std::string(file->begin(), file->begin() + 4), "RIFF");
    fnd::FileSystem::remove(wav);
}

// Writes 1.0 into every output channel from device sample time `step` on, as the device presents it.
struct StepProc {
    // Compared with the output time stamp, not with now, because it names the moment the frame is
    // heard.
    int64_t step = 0;
    static OSStatus proc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                         au::BufferList* out, const au::TimeStamp* outTime, void* client) {
        const int64_t step = static_cast<StepProc*>(client)->step;
        for (uint32_t b = 0; b < out->count(); ++b) {
            const uint32_t channels = (*out)[b].numberChannels;
            float* data = (*out)[b].floats();
            // floatCount() counts samples over all channels, so it is divided by the channel count
            // to get frames.
            for (uint32_t i = 0; i < (*out)[b].floatCount() / channels; ++i) {
                for (uint32_t c = 0; c < channels; ++c) {
                    // Frame i of the buffer is presented at outTime + i. With a buffer of 100, a
                    // safety offset of 32 and a step of 1000, the cycle at 800 presents frames
                    // from 932 on, so i = 68 is the first to be 1.0.
                    data[i * channels + c] = int64_t(outTime->sampleTime) + i >= step ? 1.0f : 0.0f;
                }
            }
        }
        return 0;
    }
};

// A buffer is heard one buffer and the output safety offset after the cycle that renders it: the recording holds it
// there, so what a client schedules for a sample time is heard at that sample time whatever the device's latency.
TEST_F(SimulatedBackendTest, RecordingHoldsEachFrameAtTheTimeItIsHeard) {
    struct Case {
        uint32_t buffer;
        uint32_t safetyOffset;
    };
    // The cases cover no offset, an offset that puts the step in the middle of a buffer, and an
    // offset longer than the buffer itself.
    for (const Case c : {Case{100, 0}, Case{100, 32}, Case{64, 200}}) {
        SCOPED_TRACE(testing::Message() << "buffer " << c.buffer << ", safety offset " << c.safetyOffset);
        DeviceDescription d;
        d.bufferFrameSize = c.buffer;
        d.outputSafetyOffset = c.safetyOffset;
        const ObjectID id = sim->addDevice(d);
        auto recording = sim->startRecording(id, 10000);
        StepProc step{1000};
        IOProcID proc = 0;
        ASSERT_EQ(system.createIOProcID(id, &StepProc::proc, &step, proc), kAudioHardwareNoError);
        ASSERT_EQ(system.start(id, proc), kAudioHardwareNoError);
        // Integer division gives 20 cycles for a buffer of 100 and 31 for 64, enough in each case
        // to carry the recording past sample time 1000.
        sim->runCycles(id, 2000 / c.buffer);
        EXPECT_EQ(recording->startSampleTime(), int64_t(c.buffer + c.safetyOffset));
        // Turns a device sample time into an index into the recording. For {100, 32} the recording
        // starts at 132, so the step is at index 868. Checking the frame before it as well catches
        // a shift of a single frame either way.
        const int64_t at = 1000 - recording->startSampleTime();
        EXPECT_EQ(recording->sample(size_t(at) - 1, 0), 0.0f);
        EXPECT_EQ(recording->sample(size_t(at), 0), 1.0f);

        // The clock starts again at sample time 0: the recording goes on from where it was, without overwriting.
        system.stop(id, proc);
        const size_t before = recording->frames();
        ASSERT_EQ(system.start(id, proc), kAudioHardwareNoError);
        sim->runCycles(id, 1);
        EXPECT_EQ(recording->frames(), before + c.buffer);
        EXPECT_EQ(recording->sample(size_t(at), 0), 1.0f);
        // The procedure points at `step`, which ends with this pass of the loop, so it is
        // destroyed here before the next case begins.
        system.destroyIOProcID(id, proc);
        sim->removeDevice(id);
    }
}

// Killing a device is not the same as removing it: the object remains and goes on answering
// properties, but it no longer runs and cannot be the default.
TEST_F(SimulatedBackendTest, DeviceDeathStopsItAndMovesTheDefault) {
    DeviceDescription a;
    a.uid = "first";
    DeviceDescription b;
    b.uid = "second";
    const ObjectID first = sim->addDevice(a);
    const ObjectID second = sim->addDevice(b);
    ProcRecord record;
    startProc(first, record);
    // With two equal candidates the default is the one added first, so killing that one forces a
    // change.
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}), first);
    sim->killDevice(first);
    EXPECT_EQ(get<uint32_t>(first, {kAudioDevicePropertyDeviceIsAlive}), 0u);
    EXPECT_EQ(get<uint32_t>(first, {kAudioDevicePropertyDeviceIsRunning}), 0u);
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}), second);
    // runCycles() reports failure for a dead device instead of running its procedure, which is
    // still registered.
    EXPECT_FALSE(sim->runCycles(first, 1));
    std::vector<ObjectID> devices;
    system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices);
    EXPECT_EQ(devices.size(), 2u) << "a dead device stays listed until it is removed";
}

// One property computes its answer on each read, the other stores a value but vets it on each
// write. Together they cover both hooks and the read-only flag.
TEST_F(SimulatedBackendTest, CustomPropertiesAreScripted) {
    DeviceDescription d;
    const ObjectID id = sim->addDevice(d);
    int reads = 0;
    CustomProperty writeIndex;
    writeIndex.address.selector = fourcc("smwi");
    writeIndex.settable = false;
    // Ignores the stored value and counts up. `reads` is captured by reference and so has to
    // outlive the property's use.
    writeIndex.onGet = [&](const fnd::Value&, fnd::Value& out) {
        out = fnd::Value(std::to_string(5000 + reads++));
        return kAudioHardwareNoError;
    };
    sim->setCustomProperty(id, writeIndex);
    CustomProperty shared;
    shared.address.selector = fourcc("shms");
    shared.value = "0";
    // The status returned here goes back to the caller of the set. The value is stored only on
    // success, as the refused number and the accepted "1" show below.
    shared.onSet = [](const fnd::Value& v) {
        return v.isString() ? kAudioHardwareNoError : kAudioHardwareUnspecifiedError;
    };
    sim->setCustomProperty(id, shared);

    std::string text;
    // The property was set up with a selector only, yet it answers in the output scope as well as
    // with no scope given.
    EXPECT_EQ(system.getPropertyString(id, {fourcc("smwi"), kOut}, text), kAudioHardwareNoError);
    // The first number, so no earlier step of the read, such as finding the size, has called onGet
    // and used up a value.
    EXPECT_EQ(text, "5000");
    EXPECT_EQ(system.setPropertyValue(id, {fourcc("smwi")}, fnd::Value("1")), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(system.setPropertyValue(id, {fourcc("shms"), kOut}, fnd::Value(1)), kAudioHardwareUnspecifiedError);
    EXPECT_EQ(system.setPropertyValue(id, {fourcc("shms"), kOut}, fnd::Value("1")), kAudioHardwareNoError);
    EXPECT_EQ(system.getPropertyString(id, {fourcc("shms")}, text), kAudioHardwareNoError);
    EXPECT_EQ(text, "1");
    uint32_t size = 0;
    EXPECT_EQ(system.getPropertyDataSize(id, {fourcc("shms")}, size), kAudioHardwareNoError);
    // The size is that of a reference to the value and does not depend on the length of the
    // string.
    EXPECT_EQ(size, kPropertyReferenceSize);
}

// Follows a process from its listing and pid lookup to playing, which must run the device without
// any I/O procedure having been started.
TEST_F(SimulatedBackendTest, ProcessesAnswerTheirFacts) {
    const ObjectID process = sim->addProcess(321, "com.example.music");
    DeviceDescription d;
    const ObjectID device = sim->addDevice(d);
    // The property is a list; reading it as a single id works because exactly one process has been
    // added.
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, {kAudioHardwarePropertyProcessObjectList}), process);
    ObjectID found = 0;
    // The pid to look up is passed as the qualifier, and the answer is the process object.
    system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslatePIDToProcessObject}, found,
                       fnd::Value(321));
    EXPECT_EQ(found, process);
    EXPECT_EQ(get<int32_t>(process, {kAudioProcessPropertyPID}), 321);
    std::string bundle;
    system.getPropertyString(process, {kAudioProcessPropertyBundleID}, bundle);
    EXPECT_EQ(bundle, "com.example.music");
    EXPECT_EQ(get<uint32_t>(process, {kAudioProcessPropertyIsRunningOutput}), 0u);
    sim->playProcess(process, device, {Signal::sine(440)});
    EXPECT_EQ(get<uint32_t>(process, {kAudioProcessPropertyIsRunningOutput}), 1u);
    EXPECT_EQ(get<ObjectID>(process, {kAudioProcessPropertyDevices}), device);
    EXPECT_TRUE(sim->isRunning(device)) << "a playing process keeps its device running";
    sim->stopProcess(process);
    // Nothing else was using the device, so it stops with its last player.
    EXPECT_FALSE(sim->isRunning(device));
}

// Builds the whole capture path: processes play to the speakers, a tap picks two of them, and a
// private aggregate delivers the tap's mix as input. The third process plays a constant 1.0, which
// would stand out if it leaked into the mix.
TEST_F(SimulatedBackendTest, AggregateReceivesATapsMixOfTwoProcesses) {
    DeviceDescription speakers;
    speakers.uid = "speakers";
    speakers.bufferFrameSize = 128;
    const ObjectID device = sim->addDevice(speakers);
    const ObjectID music = sim->addProcess(100, "com.example.music");
    const ObjectID video = sim->addProcess(200, "com.example.video");
    const ObjectID other = sim->addProcess(300, "com.example.other");
    const Signal a = Signal::sine(440, 0.25f);
    const Signal b = Signal::sine(1000, 0.5f);
    sim->playProcess(music, device, {a, a});
    sim->playProcess(video, device, {b, b});
    sim->playProcess(other, device, {Signal::constant(1.0f), Signal::constant(1.0f)});

    TapDescription tap;
    tap.name = "Test Tap";
    tap.processes = {music, video};
    // Muting depends on the tap being read, so the two processes fall silent on the speakers only
    // once the aggregate is running.
    tap.muteBehavior = TapMuteBehavior::MutedWhenTapped;
    ObjectID tapID = 0;
    ASSERT_EQ(system.createProcessTap(tap, tapID), kAudioHardwareNoError);
    std::string tapUID;
    system.getPropertyString(tapID, {kAudioTapPropertyUID}, tapUID);
    EXPECT_FALSE(tapUID.empty());

    ObjectID aggregate = 0;
    fnd::Value composition{{kAudioAggregateDeviceNameKey, "Tap Aggregate"},
                           {kAudioAggregateDeviceUIDKey, "tap-aggregate"},
                           {kAudioAggregateDeviceIsPrivateKey, 1}};
    ASSERT_EQ(system.createAggregateDevice(composition, aggregate), kAudioHardwareNoError);
    EXPECT_EQ(get<uint32_t>(aggregate, {kAudioDevicePropertyTransportType}), kAudioDeviceTransportTypeAggregate);
    // Sub-device and tap join later, through the aggregate's own properties.
    fnd::Value subDevices = fnd::Value::array();
    subDevices.push_back("speakers");
    ASSERT_EQ(system.setPropertyValue(aggregate, {kAudioAggregateDevicePropertyFullSubDeviceList}, subDevices),
              kAudioHardwareNoError);
    fnd::Value taps = fnd::Value::array();
    taps.push_back(tapUID);
    ASSERT_EQ(system.setPropertyValue(aggregate, {kAudioAggregateDevicePropertyTapList}, taps), kAudioHardwareNoError);
    EXPECT_EQ(get<ObjectID>(aggregate, {kAudioAggregateDevicePropertySubTapList}), tapID);
    // The aggregate was created without a buffer size and takes the 128 frames of the sub-device
    // it was given.
    EXPECT_EQ(get<uint32_t>(aggregate, {kAudioDevicePropertyBufferFrameSize}), 128u);
    fnd::Value described;
    system.getPropertyValue(aggregate, {kAudioAggregateDevicePropertyComposition}, described);
    // The composition is read back to check that lists set after creation become part of it.
    EXPECT_EQ(described[kAudioAggregateDeviceTapListKey][0][kAudioSubTapUIDKey].stringValue(), tapUID);

    auto speakerRecording = sim->startRecording(device, 10000);
    ProcRecord record;
    startProc(aggregate, record);
    sim->runCycles(aggregate, 2);
    ASSERT_EQ(record.firstInputBuffer.size(), 2u);
    // Taken after the cycles have run, because a further cycle appends to `firstInputBuffer` and
    // may move its elements. The same goes for `onlyB` below.
    const auto& mix = record.firstInputBuffer[1];
    ASSERT_EQ(mix.size(), 2u * 128);
    const auto start = static_cast<int64_t>(record.input[1].sampleTime);
    for (uint32_t i = 0; i < 128; ++i) {
        // Both signals are evaluated at the aggregate's input sample time, so the check covers
        // timing as well as the sum.
        const float expected = a.valueAt(start + i, 48000) + b.valueAt(start + i, 48000);
        EXPECT_NEAR(mix[2 * i], expected, 1e-6) << i;
        EXPECT_NEAR(mix[2 * i + 1], expected, 1e-6) << i;
    }
    // While the tap is read, the tapped processes are silent on the speakers; the other one is not.
    sim->runCycles(device, 1);
    ASSERT_GT(speakerRecording->frames(), 0u);
    // Exactly the constant of the untapped process; any remainder of the two sines would be added
    // to it.
    EXPECT_FLOAT_EQ(speakerRecording->sample(speakerRecording->frames() - 1, 0), 1.0f);

    // Turning one process off in the tap's description takes it out of the mix.
    fnd::Value description;
    system.getPropertyValue(tapID, {kAudioTapPropertyDescription}, description);
    // The current description is read, changed and written back whole, so the tap's other settings
    // are kept.
    auto changed = TapDescription::fromValue(description);
    changed->processes = {video};
    ASSERT_EQ(system.setPropertyValue(tapID, {kAudioTapPropertyDescription}, changed->toValue()),
              kAudioHardwareNoError);
    sim->runCycles(aggregate, 1);
    const auto& onlyB = record.firstInputBuffer.back();
    const auto next = static_cast<int64_t>(record.input.back().sampleTime);
    // Index 20 of an interleaved stereo buffer is the left sample of frame 10.
    EXPECT_NEAR(onlyB[20], b.valueAt(next + 10, 48000), 1e-6);
    // The aggregate still lists the tap, so it is taken down before the tap is.
    EXPECT_EQ(system.destroyAggregateDevice(aggregate), kAudioHardwareNoError);
    EXPECT_EQ(system.destroyProcessTap(tapID), kAudioHardwareNoError);
    EXPECT_FALSE(system.hasProperty(tapID, {kAudioTapPropertyUID}));
}

// No device is running here, so passing time alone must trigger the events, and an event may
// change a device from inside advance().
TEST_F(SimulatedBackendTest, ScheduledEventsRunInTimeOrderBetweenCycles) {
    DeviceDescription d;
    d.availableDataSources = {fourcc("ispk"), fourcc("hdpn")};
    d.outputDataSource = fourcc("ispk");
    const ObjectID id = sim->addDevice(d);
    std::vector<std::string> order;
    // The later event is scheduled first, so the expected order can come only from the due times.
    sim->scheduleAfter(0.020, [&] { order.push_back("second"); });
    sim->scheduleAfter(0.010, [&] {
        order.push_back("first");
        sim->setDataSource(id, kOut, fourcc("hdpn"));
    });
    // 15 ms passes the event at 10 ms but not the one at 20 ms; the next advance brings the total
    // to 25 ms.
    sim->advance(0.015);
    EXPECT_EQ(order, std::vector<std::string>{"first"});
    EXPECT_EQ(get<uint32_t>(id, {kAudioDevicePropertyDataSource, kOut}), fourcc("hdpn"));
    sim->advance(0.010);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

// Counts the cycles of a real-time device and keeps their sample times, without allocating on the I/O thread.
struct CycleCounter {
    // A fixed capacity, so the I/O thread never has to grow a container. Cycles beyond it are
    // still counted, but their sample times are not kept.
    static constexpr size_t kKept = 4096;
    std::atomic<size_t> cycles{0};
    std::array<double, kKept> sampleTimes{};
    std::atomic<bool> otherThread{false};
    // The thread that creates the counter, which is the test's own; the procedure compares itself
    // with it.
    std::thread::id caller = std::this_thread::get_id();

    static OSStatus proc(ObjectID, const au::TimeStamp* now, const au::BufferList*, const au::TimeStamp*,
                         au::BufferList*, const au::TimeStamp*, void* client) {
        auto& self = *static_cast<CycleCounter*>(client);
        // A relaxed load is enough, because the I/O thread is the only one that writes this
        // counter.
        const size_t n = self.cycles.load(std::memory_order_relaxed);
        if (n < kKept) {
            self.sampleTimes[n] = now->sampleTime;
        }
        self.otherThread.store(std::this_thread::get_id() != self.caller, std::memory_order_relaxed);
        // Stored last and with release order: a thread that reads n + 1 with acquire order also
        // sees sample time n and the thread flag. Moving it up would let the test read entries not
        // yet written.
        self.cycles.store(n + 1, std::memory_order_release);
        return kAudioHardwareNoError;
    }
    // Returns only when the count is reached, so the device has to be started first. It yields
    // between checks to leave the processor to the I/O thread.
    void waitFor(size_t count) const {
        while (cycles.load(std::memory_order_acquire) < count) {
            std::this_thread::yield();
        }
    }
};

// Only invariants: however loaded the machine, cycles run on the device's own thread, their sample times lie whole
// periods apart (a late thread skips periods, never parts of one), and nothing runs once stop() has returned.
TEST_F(SimulatedBackendTest, RealTimeModeRunsCyclesOnTheDevicesThread) {
    // System now talks to this backend in place of the fixture's manual one, so devices must be
    // added to `realTime` and not to `sim`.
    auto realTime = SimulatedBackend::install(SimulatedBackend::ClockMode::RealTime);
    DeviceDescription d;
    d.uid = "real-time";
    d.bufferFrameSize = 480;
    const ObjectID id = realTime->addDevice(d);
    d.uid = "real-time-witness";
    const ObjectID witness = realTime->addDevice(d);
    CycleCounter counter;
    CycleCounter witnessCounter;
    IOProcID proc = 0;
    IOProcID witnessProc = 0;
    ASSERT_EQ(system.createIOProcID(id, &CycleCounter::proc, &counter, proc), kAudioHardwareNoError);
    ASSERT_EQ(system.createIOProcID(witness, &CycleCounter::proc, &witnessCounter, witnessProc), kAudioHardwareNoError);
    ASSERT_EQ(system.start(id, proc), kAudioHardwareNoError);
    counter.waitFor(5);
    ASSERT_EQ(system.stop(id, proc), kAudioHardwareNoError);
    // Read after stop() has returned and compared again at the end, once the witness has shown
    // that more time went by.
    const size_t cycles = counter.cycles.load();
    EXPECT_TRUE(counter.otherThread.load());
    // Limited to the entries that were kept, since the cycle count can grow beyond the array.
    for (size_t i = 1; i < std::min(cycles, CycleCounter::kKept); ++i) {
        const double step = counter.sampleTimes[i] - counter.sampleTimes[i - 1];
        EXPECT_GT(step, 0.0) << "cycle " << i;
        // A thread that misses a period may go from 480 to 1440: the step of 960 is still a
        // multiple of 480. Whole frame counts are exact in a double, so the remainder can be
        // compared with 0.
        EXPECT_EQ(std::fmod(step, 480.0), 0.0) << "cycle " << i;
    }
    // Another device's thread running several cycles shows that time went on after the stop.
    ASSERT_EQ(system.start(witness, witnessProc), kAudioHardwareNoError);
    witnessCounter.waitFor(3);
    ASSERT_EQ(system.stop(witness, witnessProc), kAudioHardwareNoError);
    EXPECT_EQ(counter.cycles.load(), cycles) << "not called after stop returned";
    // Both procedures are still registered with pointers to the local counters, so the backend is
    // uninstalled while those exist.
    realTime->uninstall();
}

} // namespace
} // namespace hal
