#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "driver/testsupport/DriverTestFixture.h"
#include "engine/capture/testsupport/ToneFit.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace {

using enginetest::ChainHarness;

constexpr double kRate = 44100;
constexpr uint32_t kCycle = 512;
constexpr float kGain = 0.5f;

// A sine at a fractional frame of its own timeline, so that a recording can be matched to it through the chain's
// sub-frame delay as well.
float sineAt(double frame, double frequency, float level) {
    return level * float(std::sin(2.0 * std::numbers::pi * frequency * frame / kRate));
}

// An application playing a sine into the virtual device's front pair (left at its level, right at half of it), the
// other channels silent, at the cycle's output sample times.
class FrontPairApp {
public:
    FrontPairApp(hal::PlugInHost& host, hal::ObjectID device, int32_t processID, const std::string& applicationID,
                 double frequency, float level)
        : host_(host), device_(device), frequency_(frequency), level_(level) {
        client_ = host.addClient(device, processID, applicationID);
        EXPECT_NE(client_, 0u);
        EXPECT_EQ(host.createClientIOProcID(client_, &FrontPairApp::render, this, proc_), 0);
        EXPECT_EQ(hal::System::shared().start(device_, proc_), 0);
    }
    ~FrontPairApp() {
        hal::System::shared().stop(device_, proc_);
        host_.removeClient(client_);
    }
    FrontPairApp(const FrontPairApp&) = delete;
    FrontPairApp& operator=(const FrontPairApp&) = delete;

    float valueAt(double frame, uint32_t channel) const {
        const float value = sineAt(frame, frequency_, level_);
        return channel == 0 ? value : channel == 1 ? 0.5f * value : 0.0f;
    }

private:
    static hal::OSStatus render(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                                au::BufferList* output, const au::TimeStamp* outputTime, void* clientData) {
        const auto& self = *static_cast<const FrontPairApp*>(clientData);
        if (output->count() == 0) {
            return 0;
        }
        const au::AudioBuffer& buffer = (*output)[0];
        const uint32_t channels = buffer.numberChannels;
        const uint32_t frames = buffer.dataByteSize / (channels * sizeof(float));
        for (uint32_t i = 0; i < frames; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                buffer.floats()[i * channels + c] = self.valueAt(outputTime->sampleTime + i, c);
            }
        }
        return 0;
    }

    hal::PlugInHost& host_;
    hal::ObjectID device_;
    double frequency_;
    float level_;
    uint32_t client_ = 0;
    hal::IOProcID proc_ = 0;
};

// The player between the real virtual device, loaded by the device layer's plug-in host, and simulated speakers:
// two applications play into the device, the player captures their mix and plays it through a gain on the speakers.
class VirtualDevicePlaythroughTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        dsp::registerProcessingUnits();
        DriverTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        hal::DeviceDescription output;
        output.name = "Speakers";
        output.uid = "speakers";
        output.sampleRate = kRate;
        output.bufferFrameSize = kCycle;
        speakers = harness.sim->addDevice(output);
        harness.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, speakers);
        ChainHarness::drain();
        first = std::make_unique<FrontPairApp>(host(), device(), 501, "org.example.first", 441, 0.5f);
        second = std::make_unique<FrontPairApp>(host(), device(), 502, "org.example.second", 1237, 0.3f);
    }
    void TearDown() override {
        if (player) {
            player->stop();
            player.reset();
        }
        first.reset();
        second.reset();
        ChainHarness::drain();
        DriverTest::TearDown();
    }

    std::optional<int32_t> prepare(bool sharedMemory) {
        player = OrvoSystemAudioPlayer::initWithInputDevice(device(), speakers, false, sharedMemory);
        player->setHasT2SecurityChip(false);
        std::optional<int32_t> result;
        player->prepareWithEffects({enginetest::TestEffect::gain(kGain)}, [&](int32_t status) { result = status; });
        ChainHarness::runUntil([&] { return result.has_value(); });
        return result;
    }
    // Both clocks move on together, one cycle of each device at a time; the main loop turns in between.
    void run(uint32_t cycles) {
        for (uint32_t i = 0; i < cycles; ++i) {
            ASSERT_TRUE(host().runCycles(device(), 1));
            ASSERT_TRUE(harness.sim->runCycles(speakers, 1));
            if (i % 16 == 0) {
                ChainHarness::drain();
            }
        }
    }
    // What the device holds at a frame of its timeline: both applications mixed. Nothing is written before the
    // device's first cycle ends.
    float mixAt(double frame, uint32_t channel) const {
        if (frame < kCycle) {
            return 0.0f;
        }
        return drivertest::mixed(drivertest::mixed(0.0f, first->valueAt(frame, channel)),
                                 second->valueAt(frame, channel));
    }
    // The delay, in frames of the device's timeline, at which the recording's left channel follows the gain times
    // the mix over [from, to): the whole frames by correlation, then the chain's sub-frame part by least squares.
    double lagOf(const hal::Recording& recording, size_t from, size_t to) const {
        double bestScore = -2;
        double lag = 0;
        // Below 3600 frames, where the 441 Hz and 1237 Hz sines come back to nearly the same phases.
        for (int64_t candidate = 0; candidate < 3584; ++candidate) {
            double rm = 0, mm = 0, rr = 0;
            for (size_t i = from; i < to; i += 7) {
                const double r = recording.sample(i, 0);
                const double m = mixAt(double(i) - double(candidate), 0);
                rm += r * m;
                mm += m * m;
                rr += r * r;
            }
            const double score = rm / std::sqrt(mm * rr + 1e-30);
            if (score > bestScore) {
                bestScore = score;
                lag = double(candidate);
            }
        }
        double bestError = 1e30;
        const double whole = lag;
        for (double fraction = -1.0; fraction <= 1.0; fraction += 0.01) {
            double error = 0;
            for (size_t i = from; i < to; i += 7) {
                const double e = recording.sample(i, 0) - kGain * mixAt(double(i) - whole - fraction, 0);
                error += e * e;
            }
            if (error < bestError) {
                bestError = error;
                lag = whole + fraction;
            }
        }
        return lag;
    }
    // Every frame of both channels from `from` on is the gain times the mix `lag` frames earlier: no gap, no jump.
    // The varispeed's interpolation takes a little off the higher sine's peaks; a gap or a jump misses by far more.
    void expectFollows(const hal::Recording& recording, double lag, size_t from) const {
        for (size_t i = from; i < recording.frames(); ++i) {
            for (uint32_t c = 0; c < 2; ++c) {
                ASSERT_NEAR(recording.sample(i, c), kGain * mixAt(double(i) - lag, c), 5e-3)
                    << "frame " << i << " channel " << c << " lag " << lag;
            }
        }
    }

    ChainHarness harness;
    hal::ObjectID speakers = 0;
    std::unique_ptr<FrontPairApp> first;
    std::unique_ptr<FrontPairApp> second;
    std::shared_ptr<OrvoSystemAudioPlayer> player;
};

// Cycles the output's cross-fade into the chain lasts, with a margin.
constexpr uint32_t kFadeCycles = 40;
constexpr uint32_t kCycles = 200;

TEST_F(VirtualDevicePlaythroughTest, TheInputStreamCarriesBothApplicationsThroughTheChain) {
    ASSERT_EQ(prepare(false), 0);
    auto recording = harness.sim->startRecording(speakers, size_t(kCycles) * kCycle);
    player->play();
    run(kCycles);
    ASSERT_EQ(recording->frames(), size_t(kCycles) * kCycle);
    EXPECT_EQ(ownString(au::fourcc("shms")), "0") << "the input stream is served only from the private ring";
    const double lag = lagOf(*recording, 60 * kCycle, 100 * kCycle);
    // The player delays the output by its computed offset, less the cycle the capture runs ahead; the varispeed,
    // bypassed at rate 1, adds nothing to it.
    const double offset = player->inToOutSampleOffset();
    EXPECT_GE(lag, offset - kCycle);
    EXPECT_LE(lag, offset);
    expectFollows(*recording, lag, size_t(lag) + (1 + kFadeCycles) * kCycle);
    EXPECT_EQ(player->errorCount(), 0u);
    EXPECT_FALSE(player->restartRequested());
}

TEST_F(VirtualDevicePlaythroughTest, TheSharedRingCarriesBothApplicationsThroughTheChain) {
    ASSERT_EQ(prepare(true), 0);
    auto recording = harness.sim->startRecording(speakers, size_t(kCycles) * kCycle);
    player->play();
    EXPECT_EQ(ownString(au::fourcc("shms")), "1");
    run(kCycles);
    ASSERT_EQ(recording->frames(), size_t(kCycles) * kCycle);
    const double lag = lagOf(*recording, 60 * kCycle, 100 * kCycle);
    // A cycle's frames end one device period behind the write position, and the capture cycle, which runs first,
    // has just moved that a period on: what remains is at most the varispeed's delay, well under a cycle.
    EXPECT_GE(lag, 0.0);
    EXPECT_LT(lag, double(kCycle));
    expectFollows(*recording, lag, size_t(lag) + (1 + kFadeCycles) * kCycle);
    player->stop();
    EXPECT_EQ(ownString(au::fourcc("shms")), "0") << "stopping hands the device back its private ring";
}

// Amplitude of the tone of `frequency` in the recording's left channel over [from, to).
double toneLevel(const hal::Recording& recording, size_t from, size_t to, double frequency) {
    return capture_testsupport::fitTone([&](size_t i) { return double(recording.sample(i, 0)); }, from, to,
                                        2.0 * std::numbers::pi * frequency / kRate)
        .amplitude;
}

// The longest run of frames at exact digital silence on both channels over [from, to).
size_t longestSilence(const hal::Recording& recording, size_t from, size_t to) {
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = from; i < to; ++i) {
        run = recording.sample(i, 0) == 0.0f && recording.sample(i, 1) == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The device replaces its shared object on a new 'shms' set and on a rate change. Each time the application changes
// its tone with it: a reader still on the old object would go on playing the old tone (or, in time, the silence of
// an object nobody writes). The output carries the new tone within 100 ms of device time, the old one is gone, and
// the change leaves no silence longer than one buffer.
TEST_F(VirtualDevicePlaythroughTest, TheSharedRingFollowsARecreatedObject) {
    first.reset();
    second.reset();
    ASSERT_EQ(prepare(true), 0);
    constexpr uint32_t kSegment = 120;
    const auto recording = harness.sim->startRecording(speakers, size_t(3 * kSegment + 8) * kCycle);
    auto app = std::make_unique<FrontPairApp>(host(), device(), 501, "org.example.first", 441, 0.5f);
    player->play();
    run(kSegment);
    ASSERT_FALSE(HasFatalFailure());

    struct Change {
        const char* what;
        std::function<void()> recreate;
        double from;
        double to;
    };
    const hal::PropertyAddress rate{hal::kAudioDevicePropertyNominalSampleRate, hal::kAudioObjectPropertyScopeGlobal,
                                    hal::kAudioObjectPropertyElementMain};
    const auto setRate = [&](double value) {
        drivertest::ListenerRecorder heard(device(), {hal::kAudioDevicePropertyNominalSampleRate});
        ASSERT_EQ(hal::System::shared().setProperty(device(), rate, value), 0);
        ASSERT_TRUE(heard.waitFor(hal::kAudioDevicePropertyNominalSampleRate));
    };
    const Change changes[] = {
        {"'shms' off and on",
         [&] {
             ASSERT_EQ(setOwn(au::fourcc("shms"), "0"), 0);
             ASSERT_EQ(setOwn(au::fourcc("shms"), "1"), 0);
         },
         441, 1237},
        {"a rate change and back",
         [&] {
             setRate(48000);
             setRate(kRate);
         },
         1237, 441},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        app.reset();
        app = std::make_unique<FrontPairApp>(host(), device(), 502, "org.example.next", change.to, 0.5f);
        change.recreate();
        ASSERT_FALSE(HasFatalFailure());
        // The device's reports reach the player through the host's control thread: on a loaded machine the main
        // loop's turns alone can come before them, and the cycles run next would then play before the player followed.
        host().flush();
        ChainHarness::drain();
        const size_t at = recording->frames();
        run(kSegment);
        ASSERT_FALSE(HasFatalFailure());
        const size_t settled = at + size_t(0.1 * kRate);
        const size_t end = recording->frames();
        EXPECT_NEAR(toneLevel(*recording, settled, end, change.to), kGain * 0.5, 0.02);
        EXPECT_LT(toneLevel(*recording, settled, end, change.from), 0.002);
        EXPECT_LE(longestSilence(*recording, at - kCycle, end), size_t(kCycle));
    }
    EXPECT_FALSE(player->restartRequested());
}

} // namespace
