/*
 * Drives the output units with a simulated backend and compares what reaches the device with an
 * offline chain fed by the same source. In manual mode a test advances the device by whole cycles,
 * so frame counts and sample times can be checked exactly; the real-time test has to allow for
 * skipped cycles. Listener events wait on the main queue until drain() runs the main loop, so a
 * test that changes a device drains before it expects the unit to have noticed.
 */
#include "platform/audio/hal/HALOutputUnit.h"

#include "platform/audio/hal/DefaultOutputUnit.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/FormatConverter.h"
#include "platform/audio/units/GenericOutput.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace hal {
namespace {

constexpr PropertyScope kOut = kAudioObjectPropertyScopeOutput;

// A source whose samples depend only on the render sample time, so that an offline chain and a device-driven one
// must produce the same frames.
au::OSStatus source(void*, uint32_t*, const au::TimeStamp* timeStamp, uint32_t, uint32_t frames,
                    au::BufferList* ioData) {
    for (uint32_t c = 0; c < ioData->count(); ++c) {
        float* out = ioData->floats(c);
        for (uint32_t i = 0; i < frames; ++i) {
            // Each channel has its own frequency, 0.01 radians a frame for channel 0 and 0.02 for
            // channel 1, so swapped channels would fail the comparison. Frame 10 of a slice
            // stamped 512 gets the value for 522, however the frames are sliced.
            out[i] = 0.5f * static_cast<float>(std::sin((timeStamp->sampleTime + i) * 0.01 * (c + 1)));
        }
    }
    return au::kNoErr;
}

// source -> multichannel mixer (output volume 0.8) [-> format converter] -> end unit.
struct Chain {
    // Members are destroyed in reverse order: end goes first, then converter, then mixer, so each
    // unit is gone before the one it pulls from.
    std::unique_ptr<au::AudioUnit> mixer;
    std::unique_ptr<au::AudioUnit> converter;
    std::unique_ptr<au::AudioUnit> end;

    // Builds either half of a comparison. With 44100 against 48000, the device-driven chain leaves
    // the conversion to the unit under test, while the offline chain puts a converter in front of
    // its end unit.
    Chain(std::unique_ptr<au::AudioUnit> endUnit, double chainRate, double deviceRate, bool offline)
        : end(std::move(endUnit)) {
        const auto format = au::StreamDescription::float32(chainRate, 2);
        EXPECT_EQ(au::Component::instantiate(au::MultiChannelMixer::kDescription, mixer), au::kNoErr);
        mixer->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, uint32_t{1});
        mixer->setStreamFormat(au::kScopeInput, 0, format);
        mixer->setStreamFormat(au::kScopeOutput, 0, format);
        mixer->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&source});
        mixer->setParameter(au::MultiChannelMixer::kParamVolume, au::kScopeOutput, 0, 0.8f);
        au::AudioUnit* last = mixer.get();
        if (offline && chainRate != deviceRate) {
            // The device unit converts inside; the offline chain does the same with a converter of its own.
            converter = std::make_unique<au::FormatConverter>();
            converter->setStreamFormat(au::kScopeInput, 0, format);
            converter->setStreamFormat(au::kScopeOutput, 0, au::StreamDescription::float32(deviceRate, 2));
            connect(*mixer, *converter);
            last = converter.get();
        }
        // The device-driven end unit takes the chain's format on its client side and gets the
        // other side from the device. The offline one has no device, so both of its sides are set
        // to the device rate here.
        end->setStreamFormat(au::kScopeInput, 0, offline ? au::StreamDescription::float32(deviceRate, 2) : format);
        if (offline) {
            end->setStreamFormat(au::kScopeOutput, 0, au::StreamDescription::float32(deviceRate, 2));
        }
        connect(*last, *end);
        // Initialization comes after the formats and connections are in place and runs from the
        // source towards the end. The converter is null when the rates match or the chain is not
        // offline.
        for (auto* unit : {mixer.get(), converter.get(), end.get()}) {
            if (unit != nullptr) {
                EXPECT_EQ(unit->initialize(), au::kNoErr);
            }
        }
    }
    // Joins output bus 0 of one unit to input bus 0 of the other. The connection is given a plain
    // pointer, so from has to outlive its use by to.
    static void connect(au::AudioUnit& from, au::AudioUnit& to) {
        EXPECT_EQ(to.setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, 0, au::Connection{&from, 0, 0}),
                  au::kNoErr);
    }
    // Pulls the offline chain in device-sized slices, as the device would.
    std::vector<std::vector<float>> renderOffline(uint32_t slices, uint32_t frames) {
        std::vector<std::vector<float>> out(2);
        au::BufferList list(2);
        for (uint32_t s = 0; s < slices; ++s) {
            for (auto& b : list) {
                // The null pointers leave the memory to the end unit. The samples are copied out
                // below before the next slice resets the list.
                b = {1, frames * 4u, nullptr};
            }
            uint32_t flags = 0;
            // The same times a unit started at zero counts: slices of 512 frames begin at 0, 512,
            // 1024.
            const auto stamp = au::TimeStamp::withSampleTime(double(s) * frames);
            EXPECT_EQ(end->render(&flags, &stamp, 0, frames, &list), au::kNoErr);
            for (uint32_t c = 0; c < 2; ++c) {
                out[c].insert(out[c].end(), list.floats(c), list.floats(c) + frames);
            }
        }
        return out;
    }
};

// ASSERT macros need a function that returns void, so a failed lookup is only recorded here and
// the caller goes on with whatever unit holds.
std::unique_ptr<au::AudioUnit> makeUnit(const au::ComponentDescription& description) {
    std::unique_ptr<au::AudioUnit> unit;
    EXPECT_EQ(au::Component::instantiate(description, unit), au::kNoErr);
    return unit;
}

// Holds the simulated backend and one output device. Draining before and after each test keeps
// events queued by one test from being delivered in the next.
class HALOutputUnitTest : public ::testing::Test {
protected:
    void SetUp() override { drain(); }
    void TearDown() override {
        // sim is null if a test ended before it called install().
        if (sim) {
            sim->uninstall();
        }
        drain();
    }
    // Has to run before a unit is created, because the unit's constructor looks up the default
    // output device, and that is the one added here.
    void install(SimulatedBackend::ClockMode mode, uint32_t bufferFrames = 512) {
        sim = SimulatedBackend::install(mode);
        DeviceDescription speakers;
        speakers.uid = "speakers";
        speakers.bufferFrameSize = bufferFrames;
        speakers.availableSampleRates = {44100, 48000};
        device = sim->addDevice(speakers);
    }
    static void drain() {
        // Several passes give work queued by a handler in one pass the chance to run in a later
        // one.
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    std::shared_ptr<SimulatedBackend> sim;
    ObjectID device = 0;
};

// name becomes the suffix of the test's name through the generator passed to
// INSTANTIATE_TEST_SUITE_P.
struct RateCase {
    double chainRate;
    const char* name;
};

class ChainOnDeviceTest : public HALOutputUnitTest, public ::testing::WithParamInterface<RateCase> {};

// Exact equality can be asked for because both chains have the same source, mixer settings and
// conversion, and render the same 512-frame slices at the same sample times.
TEST_P(ChainOnDeviceTest, PlaysWhatTheOfflineChainRendersSampleForSample) {
    install(SimulatedBackend::ClockMode::Manual);
    const double rate = GetParam().chainRate;
    Chain played(makeUnit(DefaultOutputUnit::kDescription), rate, 48000, false);
    Chain offline(makeUnit(au::GenericOutput::kDescription), rate, 48000, true);
    auto recording = sim->startRecording(device, 48000);
    ASSERT_EQ(played.end->start(), au::kNoErr);
    ASSERT_TRUE(sim->runCycles(device, 20));
    played.end->stop();
    EXPECT_FALSE(sim->isRunning(device));

    const auto expected = offline.renderOffline(20, 512);
    // 20 cycles of 512 frames make 10240: nothing was skipped and nothing was played twice.
    ASSERT_EQ(recording->frames(), 20u * 512);
    float peak = 0;
    for (size_t i = 0; i < recording->frames(); ++i) {
        for (uint32_t c = 0; c < 2; ++c) {
            ASSERT_EQ(recording->sample(i, c), expected[c][i]) << "frame " << i << " channel " << c;
            peak = std::max(peak, std::fabs(recording->sample(i, c)));
        }
    }
    // Two silent chains would also be equal. The source's amplitude of 0.5 times the mixer volume
    // of 0.8 peaks near 0.4, so real output clears this bound.
    EXPECT_GT(peak, 0.3f);
}

// 48000 takes the path without a converter and 44100 the one with it, which covers both branches
// of renderBus for bus 0.
INSTANTIATE_TEST_SUITE_P(Rates, ChainOnDeviceTest,
                         ::testing::Values(RateCase{48000, "DeviceRate"}, RateCase{44100, "Converted"}),
                         [](const auto& info) { return std::string(info.param.name); });

// In real time only invariants hold on a loaded machine: every cycle the device played is either the offline chain's
// frames at the same sample times or, where the I/O thread came too late and skipped it, silence. How often that
// happens is measured by bench/HalSoak_bench.
TEST_F(HALOutputUnitTest, PlaysInRealTimeWhatTheOfflineChainRenders) {
    constexpr uint32_t kFrames = 1024;
    constexpr size_t kBlocks = 8;
    install(SimulatedBackend::ClockMode::RealTime, kFrames);
    Chain played(makeUnit(DefaultOutputUnit::kDescription), 48000, 48000, false);
    Chain offline(makeUnit(au::GenericOutput::kDescription), 48000, 48000, true);
    auto recording = sim->startRecording(device, 48000 * 60);
    ASSERT_EQ(played.end->start(), au::kNoErr);
    // Waits for 8 * 1024 = 8192 recorded frames and not for a span of time, so a slow machine
    // takes longer but does not fail here.
    while (recording->frames() < kBlocks * kFrames) {
        std::this_thread::yield();
    }
    played.end->stop();

    // The device may have played on past the eighth block before it stopped. The division drops an
    // incomplete last block: 9000 frames give 8.
    const size_t blocks = recording->frames() / kFrames;
    const auto expected = offline.renderOffline(static_cast<uint32_t>(blocks), kFrames);
    size_t matching = 0;
    for (size_t b = 0; b < blocks; ++b) {
        bool silent = true;
        bool same = true;
        for (size_t i = b * kFrames; i < (b + 1) * kFrames; ++i) {
            for (uint32_t c = 0; c < 2; ++c) {
                silent = silent && recording->sample(i, c) == 0.0f;
                same = same && recording->sample(i, c) == expected[c][i];
            }
        }
        // A block has to be wholly silent or wholly equal, so one that breaks off or shifts midway
        // fails.
        EXPECT_TRUE(silent || same) << "block " << b;
        matching += same ? 1 : 0;
    }
    // Silence in every block would pass the loop above, so at least one block must carry the
    // chain's own frames.
    EXPECT_GT(matching, 0u);
}

// State of the input callback, reached through refCon. memory has 4096 floats for each of two
// channels, so a cycle may not be longer than 4096 frames.
struct Capture {
    au::AudioUnit* unit = nullptr;
    au::BufferList list{2};
    std::vector<float> left;
    std::vector<double> times;
    std::vector<float> memory = std::vector<float>(2 * 4096);

    static au::OSStatus callback(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                 uint32_t frames, au::BufferList*) {
        auto& self = *static_cast<Capture*>(refCon);
        for (uint32_t c = 0; c < 2; ++c) {
            // Capture renders into the client's own memory, with channel 1 starting 4096 floats
            // in. The entries are set afresh because the length is that of the present cycle.
            self.list[c] = {1, frames * 4u, self.memory.data() + c * 4096};
        }
        // bus is the 1 that performIO passes in. This works just because the call is made inside
        // the callback, while the unit still holds the cycle's input buffers.
        const au::OSStatus status = self.unit->render(flags, timeStamp, bus, frames, &self.list);
        self.left.insert(self.left.end(), self.list.floats(0), self.list.floats(0) + frames);
        self.times.push_back(timeStamp->sampleTime);
        return status;
    }
};

TEST_F(HALOutputUnitTest, InputUnitCapturesTheScriptedSine) {
    install(SimulatedBackend::ClockMode::Manual);
    DeviceDescription loopback;
    loopback.uid = "loopback";
    loopback.inputStreams = {2};
    loopback.bufferFrameSize = 256;
    const ObjectID input = sim->addDevice(loopback);
    const Signal sine = Signal::sine(997, 0.5f);
    sim->setInputSignal(input, sine);

    auto unit = makeUnit(HALOutputUnit::kDescription);
    // Initialized ahead of the property changes, so that enabling I/O and switching the device
    // also go through the unit's re-initialization.
    ASSERT_EQ(unit->initialize(), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeInput, 1, uint32_t{1}), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeOutput, 0, uint32_t{0}), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, input), au::kNoErr);
    // The samples are compared with the sine at the device's own positions, so the stamps must be
    // device times and not a count from the start.
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputStartTimestampsAtZero, au::kScopeGlobal, 0, uint32_t{0}),
              au::kNoErr);
    Capture capture;
    capture.unit = unit.get();
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputSetInputCallback, au::kScopeGlobal, 0,
                                     au::RenderCallback{&Capture::callback, &capture}),
              au::kNoErr);
    uint32_t frames = 0;
    // 256 is the loopback device's size and the speakers have 512, so the answer shows that the
    // query reaches the newly chosen device.
    ASSERT_EQ(unit->getPropertyValue(kAudioDevicePropertyBufferFrameSize, au::kScopeGlobal, 0, frames), au::kNoErr);
    EXPECT_EQ(frames, 256u);
    uint32_t hasInput = 0;
    unit->getPropertyValue(au::kPropertyOutputHasIO, au::kScopeInput, 1, hasInput);
    EXPECT_EQ(hasInput, 1u);
    au::StreamDescription deviceSide;
    unit->getPropertyValue(au::kPropertyStreamFormat, au::kScopeInput, 1, deviceSide);
    EXPECT_EQ(deviceSide.channelsPerFrame, 2u);
    EXPECT_EQ(unit->setPropertyValue(au::kPropertyStreamFormat, au::kScopeInput, 1, deviceSide),
              au::kErrPropertyNotWritable);
    ASSERT_EQ(unit->setStreamFormat(au::kScopeOutput, 1, au::StreamDescription::float32(48000, 2)), au::kNoErr);
    ASSERT_EQ(unit->initialize(), au::kNoErr);

    ASSERT_EQ(unit->start(), au::kNoErr);
    sim->runCycles(input, 4);
    unit->stop();
    ASSERT_EQ(capture.left.size(), 4u * 256);
    for (size_t k = 0; k < capture.times.size(); ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            // The stamp gives the position of the cycle's first frame: frame 10 of a cycle stamped
            // 256 must be the sine at 266.
            const auto position = static_cast<int64_t>(capture.times[k]) + i;
            ASSERT_FLOAT_EQ(capture.left[k * 256 + i], sine.valueAt(position, 48000)) << k << "/" << i;
        }
    }
}

// Takes one default output unit through a change of default device, a format change on that device
// and an explicit choice, checking after each what it is bound to.
TEST_F(HALOutputUnitTest, DeviceChangesReachTheUnitAsListenerEvents) {
    install(SimulatedBackend::ClockMode::Manual);
    DeviceDescription other;
    other.uid = "other";
    other.outputStreams = {6};
    const ObjectID second = sim->addDevice(other);
    auto unit = makeUnit(DefaultOutputUnit::kDescription);
    uint32_t current = 0;
    unit->getPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, current);
    // Adding the second device did not take over the default, so the unit starts on the fixture's
    // device.
    EXPECT_EQ(current, device);
    EXPECT_EQ(unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeInput, 1, uint32_t{1}),
              au::kErrInvalidPropertyValue);

    // The default output unit follows the default device...
    sim->setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, second);
    drain();
    unit->getPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, current);
    EXPECT_EQ(current, second);
    EXPECT_EQ(unit->streamFormat(au::kScopeOutput, 0).channelsPerFrame, 6u);

    // ...and a device's format change reaches the device side once the main queue has delivered it.
    sim->setStreamFormat(second, kOut, 44100, 2);
    // The device has changed already, but the event is still queued, so the unit goes on reporting
    // the old rate until the drain.
    EXPECT_EQ(unit->streamFormat(au::kScopeOutput, 0).sampleRate, 48000.0);
    drain();
    EXPECT_EQ(unit->streamFormat(au::kScopeOutput, 0).sampleRate, 44100.0);
    EXPECT_EQ(unit->streamFormat(au::kScopeOutput, 0).channelsPerFrame, 2u);

    // A device chosen explicitly stays chosen.
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, device), au::kNoErr);
    // second is the default already, so the default is moved away and back to produce real
    // changes. A unit still following it would end up on second.
    sim->setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, second);
    sim->setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, device);
    sim->setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, second);
    drain();
    unit->getPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, current);
    EXPECT_EQ(current, device);
    // An id without a streams property is refused before the unit lets go of its current device.
    EXPECT_EQ(unit->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, uint32_t{9999}),
              au::kErrInvalidPropertyValue);
}

TEST_F(HALOutputUnitTest, RenderTimeStampsFollowTheDeviceWhenNotStartedAtZero) {
    install(SimulatedBackend::ClockMode::Manual);
    auto unit = makeUnit(DefaultOutputUnit::kDescription);
    std::vector<double> times;
    // The lambda captures nothing, so it converts to the plain function pointer a render callback
    // takes; the vector reaches it through refCon.
    auto record = [](void* refCon, uint32_t*, const au::TimeStamp* timeStamp, uint32_t, uint32_t frames,
                     au::BufferList* ioData) -> au::OSStatus {
        static_cast<std::vector<double>*>(refCon)->push_back(timeStamp->sampleTime);
        for (auto& b : *ioData) {
            std::fill(b.floats(), b.floats() + frames, 0.0f);
        }
        return au::kNoErr;
    };
    unit->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{record, &times});
    unit->setPropertyValue(au::kPropertyOutputStartTimestampsAtZero, au::kScopeGlobal, 0, uint32_t{0});
    ASSERT_EQ(unit->initialize(), au::kNoErr);
    ASSERT_EQ(unit->start(), au::kNoErr);
    sim->runCycles(device, 2);
    unit->stop();
    // One call a cycle: the 512-frame buffer fits into a single slice, so two cycles leave two
    // stamps.
    ASSERT_EQ(times.size(), 2u);
    // The device's output time: one buffer ahead of the cycle, plus the safety offset (0 here).
    EXPECT_EQ(times[0], 512.0);
    // One buffer after the first: 512 + 512.
    EXPECT_EQ(times[1], 1024.0);
}

} // namespace
} // namespace hal
