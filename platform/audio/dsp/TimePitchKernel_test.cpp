#include "platform/audio/dsp/TimePitchKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::TimePitchKernel;

std::vector<float> shift(double cents, double rate, const std::vector<float>& input, int block,
                         TimePitchKernel* keep = nullptr) {
    TimePitchKernel local;
    TimePitchKernel& kernel = keep ? *keep : local;
    kernel.prepare({rate, 4096, 2});
    kernel.setSettings({cents, 1, 1});
    std::vector<std::vector<float>> x{input, input};
    dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, block);
    EXPECT_EQ(kernel.underruns(), 0);
    return x[0];
}

TEST(TimePitchKernel, OctaveUpDoublesTheFrequency) {
    const double rate = 44100;
    const auto out = shift(1200, rate, dsp::test::sine(440, rate, 4 * 44100, 0.5), 512);
    EXPECT_NEAR(dsp::test::dominantFrequency(out, 2 * 44100, 16, rate), 880.0, 0.5);
}

// 1200 log2(432 / 440) cents retunes A440 to 432 Hz.
TEST(TimePitchKernel, FractionalCentsRetune440To432) {
    for (double rate : {44100.0, 48000.0}) {
        const auto out = shift(-31.76664924621582, rate, dsp::test::sine(440, rate, 4 * 48000, 0.5), 512);
        EXPECT_NEAR(dsp::test::dominantFrequency(out, 2 * 48000, 16, rate), 432.0, 0.1) << rate;
    }
}

// Frames in equal frames out, and a two-second tone comes out two seconds long, after the reported latency.
TEST(TimePitchKernel, DurationIsUnchanged) {
    const double rate = 48000;
    std::vector<float> input(5 * 48000, 0.0f);
    const auto tone = dsp::test::sine(300, rate, 2 * 48000, 0.5);
    std::copy(tone.begin(), tone.end(), input.begin() + 48000);
    TimePitchKernel kernel;
    const auto out = shift(500, rate, input, 256, &kernel);
    ASSERT_EQ(out.size(), input.size());
    const std::size_t latency = static_cast<std::size_t>(kernel.latencyFrames());
    auto level = [&](std::size_t from) { return dsp::test::rms(out, from, from + 2400); };
    const std::size_t start = 48000 + latency;
    const std::size_t end = start + 2 * 48000;
    EXPECT_LT(level(start - 7200), 0.01);
    EXPECT_GT(level(start + 4800), 0.2);
    EXPECT_GT(level(end - 7200), 0.2);
    EXPECT_LT(level(end + 4800), 0.01);
}

TEST(TimePitchKernel, NoShiftIsTheInputDelayedByTheLatency) {
    const double rate = 44100;
    const auto input = dsp::test::noise(30000, 8, 0.5);
    TimePitchKernel kernel;
    const auto out = shift(0, rate, input, 512, &kernel);
    const std::size_t latency = static_cast<std::size_t>(kernel.latencyFrames());
    for (std::size_t n = latency; n < input.size(); ++n) {
        ASSERT_EQ(out[n], input[n - latency]) << n;
    }
}

TEST(TimePitchKernel, QueueNeverRunsDryAcrossPitchExtremesAndBlockSizes) {
    for (double rate : {44100.0, 96000.0}) {
        for (double cents : {-2400.0, 2400.0}) {
            for (int block : {64, 4096}) {
                shift(cents, rate, dsp::test::noise(static_cast<std::size_t>(rate * 0.75), 1, 0.3), block);
            }
        }
    }
}

} // namespace
