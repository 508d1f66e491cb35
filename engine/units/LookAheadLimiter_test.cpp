/*
 * Feeds synthetic signals block by block through a limiter and compares the output, sample for
 * sample or by its reconstructed peak, with what a delay under a ceiling has to give. `make`
 * builds a signal by index, and `run` passes a copy of it through one limiter, whose history
 * carries over from block to block. Each test creates its own limiter, so no history leaks from
 * one test into another.
 */
#include "engine/units/LookAheadLimiter.h"

#include "engine/units/Limiter.h"
#include "engine/units/testsupport/TruePeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000;

// Calls `f` once per index in ascending order. The noise signals rely on that: they ignore the
// index and draw the next number of a generator.
std::vector<float> make(size_t frames, const std::function<float(size_t)>& f) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        out[i] = f(i);
    }
    return out;
}

// Runs a whole signal through in blocks of `block` frames.
std::vector<float> run(LookAheadLimiter& limiter, std::vector<float> signal, int block, bool active = true) {
    // The last block takes whatever is left: 4800 frames in blocks of 7 give 685 full blocks and
    // one of 5.
    for (size_t start = 0; start < signal.size(); start += block) {
        const int n = static_cast<int>(std::min<size_t>(block, signal.size() - start));
        limiter.process(signal.data() + start, n, 1, active);
    }
    return signal;
}

struct HotCase {
    const char* name;
    std::function<float(size_t)> signal;
    // Through the soft limiter first, as the output unit plays it.
    bool soft = false;
};

// The generators are shared because std::function copies its lambda, and the copies must go on
// drawing from one sequence. Both white noise cases use the same generator. Fixed seeds make a
// test run repeatable, though each combination of block and ceiling draws new noise.
std::vector<HotCase> hotInputs() {
    auto uniform = std::make_shared<std::mt19937>(7);
    auto gaussian = std::make_shared<std::mt19937>(9);
    const auto whiteNoise = [uniform](size_t) { return std::uniform_real_distribution<float>(-4.0f, 4.0f)(*uniform); };
    return {
        {"Sine1kHzPlus12dB", [](size_t i) { return 4.0f * float(std::sin(2 * kPi * 1000 * i / kRate)); }},
        {"Sine50HzPlus12dB", [](size_t i) { return 4.0f * float(std::sin(2 * kPi * 50 * i / kRate)); }},
        // Tones near the band edge, whose peaks fall between samples.
        {"Sine19kHzPlus12dB", [](size_t i) { return 4.0f * float(std::sin(2 * kPi * 19000 * i / kRate)); }},
        {"Sine23kHzPlus12dB", [](size_t i) { return 4.0f * float(std::sin(2 * kPi * 23000 * i / kRate + 0.3)); }},
        // Samples at 0.92, a peak of 1.3 between them.
        {"QuarterRateSineAt45Degrees", [](size_t i) { return 1.3f * float(std::sin(kPi / 2 * i + kPi / 4)); }},
        {"SquareBurstsPlus12dB", [](size_t i) { return (i / 600) % 2 ? 0.0f : ((i / 20) % 2 ? -4.0f : 4.0f); }},
        {"WhiteNoisePlus12dB", whiteNoise},
        {"GaussianNoisePlus12dB",
         [gaussian](size_t) { return std::normal_distribution<float>(0.0f, 4.0f)(*gaussian); }},
        {"LoneSpikes", [](size_t i) { return i % 997 == 500 ? 8.0f : 0.1f; }},
        {"WhiteNoisePlus12dBAfterTheSoftLimiter", whiteNoise, true},
    };
}

TEST(LookAheadLimiter, HotInputsNeverReconstructAboveTheCeiling) {
    for (const HotCase& c : hotInputs()) {
        for (int block : {240, 7, 960}) {
            for (float ceiling : {1.0f, 0.5f}) {
                LookAheadLimiter limiter(kRate);
                limiter.setCeiling(ceiling);
                Limiter soft(static_cast<float>(kRate));
                // The threshold is in decibels: a ceiling of 1 becomes 0 and one of 0.5 about
                // -6.02, so both stages aim at the same level.
                soft.setThreshold(20 * std::log10(ceiling));
                auto signal = make(4800, c.signal);
                if (c.soft) {
                    soft.processMono(signal.data(), static_cast<int>(signal.size()));
                }
                const auto out = run(limiter, signal, block);
                const std::string where =
                    std::string(c.name) + ", block " + std::to_string(block) + ", ceiling " + std::to_string(ceiling);
                const enginetest::TruePeak peak = enginetest::TruePeak::of(out);
                // The 32x grid has points between those of the limiter's own 16x detector, so this
                // also tests the detector's margin and not just the points it looked at.
                EXPECT_LE(peak.at4x, ceiling) << where;
                EXPECT_LE(peak.at8x, ceiling) << where;
                EXPECT_LE(peak.at32x, ceiling) << where;
                // Limited, not silenced: the ceiling is reached.
                EXPECT_GT(peak.at32x, 0.95f * ceiling) << where;
            }
        }
    }
}

TEST(LookAheadLimiter, LowLevelInputPassesUnchangedAfterTheLatency) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        LookAheadLimiter limiter(rate);
        const uint32_t latency = limiter.latencyFrames();
        EXPECT_LE(latency, rate * 0.005) << rate;
        // The two tones add up to 0.8 at most, below 1 / 1.006 (about 0.994), so no gain reduction
        // is called for. A gain of exactly 1 alters no bit, which is why the comparison below can
        // be exact.
        const auto in = make(4000, [rate](size_t i) {
            return 0.6f * float(std::sin(2 * kPi * 997 * i / rate)) + 0.2f * float(std::sin(2 * kPi * 40 * i / rate));
        });
        const auto out = run(limiter, in, 220);
        // A limiter that is on from its first sample has to start with its silent look-ahead, not
        // with a fade from the direct signal.
        for (size_t i = 0; i < latency; ++i) {
            ASSERT_EQ(out[i], 0.0f) << rate << " " << i;
        }
        for (size_t i = latency; i < in.size(); ++i) {
            ASSERT_EQ(out[i], in[i - latency]) << rate << " " << i;
        }
    }
}

TEST(LookAheadLimiter, NonFiniteSamplesEnterAsSilenceAndLeaveTheGainAlone) {
    LookAheadLimiter limiter(kRate);
    const uint32_t latency = limiter.latencyFrames();
    auto in = make(3000, [](size_t i) { return 0.5f * float(std::sin(2 * kPi * 440 * i / kRate)); });
    const size_t nan = 1000;
    const size_t inf = 1700;
    in[nan] = std::numeric_limits<float>::quiet_NaN();
    in[inf] = -std::numeric_limits<float>::infinity();
    const auto out = run(limiter, in, 240);
    for (size_t i = latency; i < out.size(); ++i) {
        const size_t source = i - latency;
        // The silence shows up `latency` frames after the bad sample entered. Its neighbours are
        // compared exactly, so a disturbance that spread through the detector or the gain would
        // fail there.
        const float expected = source == nan || source == inf ? 0.0f : in[source];
        ASSERT_EQ(out[i], expected) << i;
    }
    // A NaN that reached a running sum of gains would stay in it, since subtracting it again gives
    // NaN; the gain at the end would show that.
    EXPECT_EQ(limiter.gain(), 1.0f);
}

TEST(LookAheadLimiter, SwitchingOnAndOffCrossfadesInsteadOfJumping) {
    LookAheadLimiter limiter(kRate);
    const uint32_t latency = limiter.latencyFrames();
    const auto in = make(4800, [](size_t i) { return 0.5f * float(std::sin(2 * kPi * 200 * i / kRate)); });
    std::vector<float> out = in;
    // Off for 1000 frames, on for 2000, off again, in blocks of 100.
    for (size_t start = 0; start < out.size(); start += 100) {
        // 1000 and 3000 are multiples of 100, so both switches fall on the start of a block.
        limiter.process(out.data() + start, 100, 1, start >= 1000 && start < 3000);
    }
    float ownStep = 0;
    float step = 0;
    for (size_t i = 1; i < in.size(); ++i) {
        ownStep = std::max(ownStep, std::fabs(in[i] - in[i - 1]));
        step = std::max(step, std::fabs(out[i] - out[i - 1]));
    }
    // The sine's own largest step is about 0.5 * 2 * pi * 200 / 48000 = 0.013, which allows about
    // 0.020 during the crossfades.
    EXPECT_LT(step, 1.5f * ownStep);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(out[i], in[i]) << i;
    }
    // The frames of the crossfade itself are left out here and are covered by the step check
    // alone.
    for (size_t i = 1000 + latency; i < 3000; ++i) {
        ASSERT_EQ(out[i], in[i - latency]) << i;
    }
    for (size_t i = 3000 + latency; i < in.size(); ++i) {
        ASSERT_EQ(out[i], in[i]) << i;
    }
}

TEST(LookAheadLimiter, ProcessesOneChannelOfAnInterleavedBuffer) {
    LookAheadLimiter limiter(kRate);
    std::vector<float> interleaved(2 * 2400);
    for (size_t i = 0; i < 2400; ++i) {
        interleaved[2 * i] = 3.0f;
        interleaved[2 * i + 1] = 0.25f;
    }
    for (size_t start = 0; start < 2400; start += 240) {
        // The offset counts samples and the count counts frames: the block at frame 240 starts at
        // sample 480.
        limiter.process(interleaved.data() + 2 * start, 240, 2, true);
    }
    // A constant 3 needs a gain of 1 / (3 * 1.006), so the settled output is about 0.99404 and not
    // the ceiling itself.
    EXPECT_NEAR(interleaved[2 * 2399], 1.0f / LookAheadLimiter::kDetectorMargin, 1e-5);
    for (size_t i = 0; i < 2400; ++i) {
        ASSERT_EQ(interleaved[2 * i + 1], 0.25f) << i;
        ASSERT_LE(interleaved[2 * i], 1.0f) << i;
    }
}

} // namespace
