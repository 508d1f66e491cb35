// The system audio player between two simulated devices whose cycles come late and in bursts, as a loaded desktop
// server hands them over (so that the devices' own rate scalars, measured from those arrivals, wobble by tenths of a
// percent): a 1 kHz tone comes out at its true pitch, exactly 1000 Hz when the devices share a clock, and at the two
// clocks' true ratio when they do not, never at what their noise says.

#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "engine/capture/CARingBuffer.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using enginetest::ChainHarness;

constexpr double kRate = 48000;
constexpr double kToneHz = 1000;
constexpr float kAmplitude = 0.5f;
constexpr float kGain = 0.5f;
constexpr double kMeasureSeconds = 60;

struct Case {
    const char* name;
    uint32_t captureDomain;
    uint32_t outputDomain;
    // How fast the capture clock runs against the output's.
    double captureScalar;
};

// The tone's phase in each second of a recording, unwrapped, and the line through them: its slope is how far the
// tone's frequency lies off kToneHz.
double measuredFrequency(const std::vector<float>& y) {
    const double w = 2 * std::numbers::pi * kToneHz / kRate;
    std::vector<double> phases;
    for (size_t from = 0; from + size_t(kRate) <= y.size(); from += size_t(kRate)) {
        double ys = 0;
        double yc = 0;
        for (size_t k = from; k < from + size_t(kRate); ++k) {
            ys += double(y[k]) * std::sin(w * double(k));
            yc += double(y[k]) * std::cos(w * double(k));
        }
        double phase = std::atan2(yc, ys);
        while (!phases.empty() && phase - phases.back() > std::numbers::pi) {
            phase -= 2 * std::numbers::pi;
        }
        while (!phases.empty() && phase - phases.back() < -std::numbers::pi) {
            phase += 2 * std::numbers::pi;
        }
        phases.push_back(phase);
    }
    const double n = double(phases.size());
    double st = 0;
    double sp = 0;
    double stt = 0;
    double stp = 0;
    for (size_t i = 0; i < phases.size(); ++i) {
        st += double(i);
        sp += phases[i];
        stt += double(i) * double(i);
        stp += double(i) * phases[i];
    }
    const double slope = (n * stp - st * sp) / (n * stt - st * st);
    return kToneHz + slope / (2 * std::numbers::pi);
}

// Runs of frames where the tone's own recurrence misses by more than -50 dB of its amplitude: jumps, gaps, repeats
// (a splice's seam, or a rate that moved, miss by far less).
int discontinuities(const std::vector<float>& y, double amplitude) {
    const double recurrence = 2 * std::cos(2 * std::numbers::pi * kToneHz / kRate);
    const double limit = amplitude * std::pow(10.0, -50.0 / 20);
    int count = 0;
    size_t lastMiss = 0;
    for (size_t i = 2; i < y.size(); ++i) {
        if (std::fabs(double(y[i]) - recurrence * y[i - 1] + y[i - 2]) > limit) {
            count += count == 0 || i - lastMiss > 480 ? 1 : 0;
            lastMiss = i;
        }
    }
    return count;
}

class PlaythroughPitchTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        dsp::registerProcessingUnits();
        const Case& c = GetParam();
        hal::DeviceDescription capture;
        capture.name = "OrvoAudio";
        capture.uid = "OrvoAudio_UID";
        capture.inputStreams = {2};
        capture.outputStreams = {2};
        capture.bufferFrameSize = 512;
        capture.canBeDefaultOutput = false;
        capture.clockDomain = c.captureDomain;
        capture.rateScalar = c.captureScalar;
        // A burst of up to two cycles.
        capture.timingJitter = 0.020;
        virtualDevice = harness.sim->addDevice(capture);
        hal::DeviceDescription output;
        output.name = "Speakers";
        output.uid = "speakers";
        output.bufferFrameSize = 480;
        output.clockDomain = c.outputDomain;
        output.timingJitter = 0.010;
        speakers = harness.sim->addDevice(output);
        harness.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, speakers);
        harness.sim->setInputSignals(virtualDevice,
                                     {hal::Signal::sine(kToneHz, kAmplitude), hal::Signal::sine(kToneHz, kAmplitude)});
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

TEST_P(PlaythroughPitchTest, AToneComesOutAtTheClocksTrueRatioThroughJitteredDeliveries) {
    const Case& c = GetParam();
    const bool oneClock = c.captureDomain != 0 && c.captureDomain == c.outputDomain;
    player = OrvoSystemAudioPlayer::initWithInputDevice(virtualDevice, speakers, false, false);
    player->setHasT2SecurityChip(false);
    std::optional<int32_t> prepared;
    player->prepareWithEffects({enginetest::TestEffect::gain(kGain)}, [&](int32_t status) { prepared = status; });
    ChainHarness::runUntil([&] { return prepared.has_value(); });
    ASSERT_EQ(prepared, 0);
    player->play();
    EXPECT_EQ(player->aligner().sharesClock(), oneClock);

    // Two clocks: until the ratio is measured the tone plays at 1, and that first part is not what is judged.
    harness.sim->advance(5);
    for (int second = 0; !oneClock && player->aligner().measuredRatio() == 0 && second < 120; ++second) {
        harness.sim->advance(1);
    }
    ASSERT_TRUE(oneClock || player->aligner().measuredRatio() != 0) << "no ratio measured in two minutes";

    const double truth = oneClock ? 1.0 : c.captureScalar;
    auto recording = harness.sim->startRecording(speakers, size_t(kMeasureSeconds * kRate) + 4096);
    for (int second = 0; second < int(kMeasureSeconds); ++second) {
        harness.sim->advance(1);
        if (oneClock) {
            ASSERT_EQ(player->currentRate(), 1.0f) << "second " << second;
        } else {
            // Well within the tone's tolerance every second, where the rate scalars' ratio wobbled by tenths of a
            // percent.
            EXPECT_NEAR(player->currentRate(), truth, 6e-5) << "second " << second;
        }
    }
    const std::vector<float> heard = recording->channel(0);
    ASSERT_GE(heard.size(), size_t(kMeasureSeconds * kRate));
    const double frequency = measuredFrequency(heard);
    EXPECT_NEAR(frequency, kToneHz * truth, kToneHz * 1e-4) << "measured " << frequency << " Hz";
    if (oneClock) {
        EXPECT_NEAR(frequency, kToneHz, 0.001);
    }
    const PlaythroughAligner& aligner = player->aligner();
    EXPECT_EQ(discontinuities(heard, kAmplitude * kGain), 0)
        << aligner.splices() << " splices, " << aligner.repeats() << " repeats, " << aligner.jumps() << " jumps, "
        << aligner.latePulls() << " late pulls";
    EXPECT_FALSE(player->restartRequested());
}

INSTANTIATE_TEST_SUITE_P(Clocks, PlaythroughPitchTest,
                         ::testing::Values(Case{"OneClock", 7, 7, 1.0}, Case{"TwoClocks", 1, 2, 1.0003},
                                           Case{"UnknownClocks", 0, 0, 0.9998}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
