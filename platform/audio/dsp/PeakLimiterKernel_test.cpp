#include "platform/audio/dsp/PeakLimiterKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using dsp::PeakLimiterKernel;

constexpr double kRate = 44100;

dsp::test::BlockProcessor processorOf(PeakLimiterKernel& k) {
    return [&k](float* const* ch, int n, int frames) { k.process(ch, n, frames); };
}

// Full-scale bursts of noise, square and sine under every attack, release and a large pre-gain: the output never
// leaves the ceiling.
TEST(PeakLimiterKernel, OutputNeverExceedsTheCeilingOnFullScaleBursts) {
    const double attacks[] = {0.001, 0.012, 0.03};
    const double releases[] = {0.001, 0.06};
    const double preGains[] = {0, 12, 40};
    for (double attack : attacks) {
        for (double release : releases) {
            for (double preGain : preGains) {
                PeakLimiterKernel kernel;
                kernel.prepare({kRate, 512, 2});
                kernel.setSettings({attack, release, preGain});
                std::vector<float> signal(kRate, 0.0f);
                const auto noise = dsp::test::noise(4000, 9, 1.0);
                const auto tone = dsp::test::sine(100, kRate, 4000, 1.0);
                for (int i = 0; i < 4000; ++i) {
                    signal[2000 + i] = noise[i];
                    signal[10000 + i] = (i / 50) % 2 ? 1.0f : -1.0f;
                    signal[20000 + i] = tone[i];
                }
                signal[30000] = 1.0f; // a lone full-scale spike
                std::vector<std::vector<float>> x{signal, signal};
                dsp::test::runInBlocks(processorOf(kernel), x, 333);
                EXPECT_LE(dsp::test::peakAbs(x[0]), 1.0) << attack << " " << release << " " << preGain;
                EXPECT_LE(dsp::test::peakAbs(x[1]), 1.0);
                EXPECT_GT(dsp::test::peakAbs(x[0]), 0.9); // limited, not silenced
                EXPECT_TRUE(dsp::test::allFinite(x[0]));
            }
        }
    }
}

// Below the ceiling the limiter is a pure delay of its look-ahead.
TEST(PeakLimiterKernel, QuietSignalPassesDelayedByTheLookahead) {
    PeakLimiterKernel kernel;
    kernel.prepare({kRate, 512, 1});
    const int latency = kernel.latencyFrames();
    EXPECT_EQ(latency, static_cast<int>(std::lround(PeakLimiterKernel::kLookaheadSeconds * kRate)));
    const auto input = dsp::test::noise(8192, 4, 0.5);
    std::vector<std::vector<float>> x{input};
    dsp::test::runInBlocks(processorOf(kernel), x, 512);
    for (int n = 0; n < latency; ++n) {
        ASSERT_EQ(x[0][n], 0.0f);
    }
    for (std::size_t n = static_cast<std::size_t>(latency); n < input.size(); ++n) {
        ASSERT_EQ(x[0][n], input[n - latency]) << n;
    }
}

// A step to twice full scale: the gain ramps down over the attack before the step leaves the delay, and the first
// loud sample out sits exactly at the ceiling, not above.
TEST(PeakLimiterKernel, GainRampsDownAheadOfAPeakAndRecoversWithTheRelease) {
    PeakLimiterKernel kernel;
    kernel.prepare({kRate, 512, 1});
    kernel.setSettings({0.005, 0.02, 0});
    const int latency = kernel.latencyFrames();
    const int attackFrames = static_cast<int>(std::lround(0.005 * kRate));
    std::vector<float> input(20000, 0.25f);
    for (int n = 10000; n < 12000; ++n) {
        input[n] = 2.0f;
    }
    std::vector<std::vector<float>> x{input};
    dsp::test::runInBlocks(processorOf(kernel), x, 64);
    const int stepOut = 10000 + latency;
    EXPECT_NEAR(x[0][stepOut], 1.0f, 1e-6);
    EXPECT_NEAR(x[0][stepOut - attackFrames - 2], 0.25f, 1e-6); // untouched before the ramp
    for (int n = stepOut - attackFrames; n < stepOut; ++n) {
        EXPECT_LE(x[0][n], x[0][n - 1] + 1e-7) << n; // a smooth fall, no step
    }
    EXPECT_LT(x[0][stepOut - attackFrames / 2], 0.25f * 0.9f);
    // Recovery: back within 1 % of unity gain about five release times after the burst leaves.
    const int burstEnd = 12000 + latency;
    EXPECT_LT(x[0][burstEnd + attackFrames + 10], 0.25f * 0.7f);
    EXPECT_NEAR(x[0][burstEnd + attackFrames + static_cast<int>(5 * 0.02 * kRate)], 0.25f, 0.25f * 0.01f);
}

// Quiet stretches that leave every gain at one only pass the delay, without the gain loop; how blocks fall must
// not change a sample: across loud bursts, releases that end inside a block, a NaN and a short quiet gap.
TEST(PeakLimiterKernel, OutputDoesNotDependOnTheBlockSize) {
    std::vector<float> left = dsp::test::noise(3 * 44100, 5, 0.4), right = dsp::test::noise(3 * 44100, 6, 0.4);
    for (const auto& [from, to] :
         {std::pair{20000, 21000}, std::pair{60000, 60100}, std::pair{62000, 62050}, std::pair{110000, 110001}}) {
        for (int n = from; n < to; ++n) {
            left[n] *= 5;
        }
    }
    right[90000] = std::numeric_limits<float>::quiet_NaN();
    auto render = [&](int block) {
        PeakLimiterKernel kernel;
        kernel.prepare({kRate, 512, 2});
        std::vector<std::vector<float>> x{left, right};
        dsp::test::runInBlocks(processorOf(kernel), x, block);
        return x;
    };
    const auto reference = render(512);
    for (const int block : {7, 64, 1}) {
        const auto out = render(block);
        for (std::size_t c = 0; c < out.size(); ++c) {
            for (std::size_t n = 0; n < out[c].size(); ++n) {
                ASSERT_EQ(out[c][n], reference[c][n]) << "channel " << c << ", frame " << n << ", blocks of " << block;
            }
        }
    }
}

} // namespace
