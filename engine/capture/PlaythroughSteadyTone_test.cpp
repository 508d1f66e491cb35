// The system audio player between two simulated devices, as the desktop runs it (device input, the capture device at
// its own rate, the output converting): a steady tone captured for minutes comes out without a single discontinuity
// and at a read distance that stays bounded, whatever the two clocks do.

#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "engine/capture/CARingBuffer.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using enginetest::ChainHarness;

constexpr double kOutputRate = 48000;
constexpr double kToneHz = 1000;
constexpr float kAmplitude = 0.5f;
constexpr float kGain = 0.5f;
constexpr uint32_t kBufferFrames = 512;
// Recorded and examined a piece at a time, so that long runs need little memory.
constexpr double kPieceSeconds = 10;
// The chain fades its effects in after the start.
constexpr double kSettleSeconds = 1;

struct Case {
    const char* name;
    double captureRate;
    double captureRateScalar;
    double seconds;
};

// Discontinuities in one channel of a recorded steady tone: runs of frames where the tone's own recurrence
// (y[n] = 2 cos(w) y[n-1] - y[n-2]) misses by more than -60 dB of its amplitude. A jump, a gap or a repeated stretch
// misses by far more; a slow change of rate or level by far less.
int discontinuities(const std::vector<float>& y, double amplitude, size_t from) {
    const double recurrence = 2 * std::cos(2 * std::numbers::pi * kToneHz / kOutputRate);
    const double limit = amplitude * std::pow(10.0, -60.0 / 20);
    int count = 0;
    size_t lastMiss = 0;
    for (size_t i = std::max<size_t>(from, 2); i < y.size(); ++i) {
        if (std::fabs(double(y[i]) - recurrence * y[i - 1] + y[i - 2]) > limit) {
            if (count == 0 || i - lastMiss > 480) {
                ++count;
            }
            lastMiss = i;
        }
    }
    return count;
}

class PlaythroughSteadyToneTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        dsp::registerProcessingUnits();
        const Case& c = GetParam();
        hal::DeviceDescription capture;
        capture.name = "OrvoAudio";
        capture.uid = "OrvoAudio_UID";
        capture.inputStreams = {2};
        capture.outputStreams = {2};
        capture.sampleRate = c.captureRate;
        capture.bufferFrameSize = kBufferFrames;
        capture.canBeDefaultOutput = false;
        virtualDevice = harness.sim->addDevice(capture);
        hal::DeviceDescription output;
        output.name = "Speakers";
        output.uid = "speakers";
        output.sampleRate = kOutputRate;
        output.bufferFrameSize = kBufferFrames;
        speakers = harness.sim->addDevice(output);
        harness.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, speakers);
        harness.sim->setInputSignals(virtualDevice,
                                     {hal::Signal::sine(kToneHz, kAmplitude), hal::Signal::sine(kToneHz, kAmplitude)});
        harness.sim->setRateScalar(virtualDevice, c.captureRateScalar);
        ChainHarness::drain();
    }
    void TearDown() override {
        if (player) {
            player->stop();
            player.reset();
        }
        ChainHarness::drain();
    }

    ChainHarness harness;
    hal::ObjectID virtualDevice = 0;
    hal::ObjectID speakers = 0;
    std::shared_ptr<OrvoSystemAudioPlayer> player;
};

TEST_P(PlaythroughSteadyToneTest, ASteadyToneComesOutWithoutADiscontinuityAtABoundedDistance) {
    player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, false, false);
    player->setHasT2SecurityChip(false);
    player->setUseCaptureDeviceSampleRate(true);
    std::optional<int32_t> prepared;
    player->prepareWithEffects({enginetest::TestEffect::gain(kGain)}, [&](int32_t status) { prepared = status; });
    ChainHarness::runUntil([&] { return prepared.has_value(); });
    ASSERT_EQ(prepared, 0);
    player->play();

    const int pieces = int(std::lround(GetParam().seconds / kPieceSeconds));
    int64_t widest = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        auto recording = harness.sim->startRecording(speakers, size_t(kPieceSeconds * kOutputRate) + 4096);
        for (int second = 0; second < int(kPieceSeconds); ++second) {
            harness.sim->advance(1.0);
            int64_t start = 0;
            int64_t end = 0;
            ASSERT_TRUE(player->ringBuffer());
            if (player->ringBuffer()->getTimeBounds(start, end) == CARingBuffer::kOK && player->lastReadEnd() >= 0) {
                widest = std::max(widest, end - player->lastReadEnd());
            }
        }
        const size_t from = piece == 0 ? size_t(kSettleSeconds * kOutputRate) : 0;
        for (uint32_t channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(discontinuities(recording->channel(channel), kAmplitude * kGain, from), 0)
                << "channel " << channel << ", seconds " << double(piece) * kPieceSeconds << " to "
                << double(piece + 1) * kPieceSeconds << "; the read distance moved " << player->distanceChanges()
                << " times";
        }
    }
    // The distance behind the newest captured frame stays within a few capture buffers (the delivery's own size,
    // the margin a late delivery left, and what the output pulls at a time).
    EXPECT_LE(widest, int64_t(3 * kBufferFrames));
    EXPECT_FALSE(player->restartRequested());
}

INSTANTIATE_TEST_SUITE_P(Clocks, PlaythroughSteadyToneTest,
                         ::testing::Values(Case{"SameRate", 48000, 1.0, 60}, Case{"From44100", 44100, 1.0, 600},
                                           Case{"DriftUp", 48000, 1.0002, 60}, Case{"DriftDown", 48000, 0.9998, 60},
                                           Case{"From44100DriftingUp", 44100, 1.0002, 60}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
