#include "platform/audio/dsp/TimePitchKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

// At 0 cents the stretcher never runs, whatever the block size, and the output is the input delayed, bit for bit.
TEST(TimePitchKernel, NoShiftIsTheInputDelayedByTheLatency) {
    const double rate = 44100;
    const auto input = dsp::test::noise(30000, 8, 0.5);
    for (int block : {512, 240, 1}) {
        TimePitchKernel kernel;
        const auto out = shift(0, rate, input, block, &kernel);
        EXPECT_FALSE(kernel.stretching()) << block;
        const std::size_t latency = static_cast<std::size_t>(kernel.latencyFrames());
        for (std::size_t n = latency; n < input.size(); ++n) {
            ASSERT_EQ(out[n], input[n - latency]) << block << " at " << n;
        }
    }
}

// The largest sample-to-sample step of x[from, to).
double largestStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double step = 0;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to; ++n) {
        step = std::max(step, std::abs(static_cast<double>(x[n]) - x[n - 1]));
    }
    return step;
}

// 0 cents, +100 cents from 1 s, 0 again from 2.5 s, on a tone. The stretcher restarts on the recent input without
// allocating, the output steps no further than the shifted tone's own steps (plus what a 20 ms crossfade adds), the
// shift is exact once in, the latency ends where it began (and is the stretcher's while shifting), and once back
// at 0 cents the stretcher rests and the output is the delayed input again.
TEST(TimePitchKernel, LeavingAndReturningToNoShiftIsSmooth) {
    const double rate = 48000;
    const std::size_t on = 48000, off = 120000, length = 192000;
    const double shifted = 440 * std::pow(2.0, 100 / 1200.0);
    const auto input = dsp::test::sine(440, rate, length, 0.5);
    TimePitchKernel reference;
    const auto steadyShift = shift(100, rate, input, 240, &reference);
    const double ownStep = largestStep(steadyShift, 48000, length);
    for (int block : {240, 1000}) {
        TimePitchKernel kernel;
        kernel.prepare({rate, 4096, 2});
        const int latencyAtStart = kernel.latencyFrames();
        std::vector<std::vector<float>> x{input, input};
        int latencyWhileShifted = 0;
        bool stretchingAtOff = false;
        std::size_t allocations = 0;
        for (std::size_t at = 0; at < length; at += static_cast<std::size_t>(block)) {
            kernel.setSettings({at >= on && at < off ? 100.0 : 0.0, 1, 1});
            float* ch[] = {x[0].data() + at, x[1].data() + at};
            const int frames = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), length - at));
            au::test::AllocationCounter counter;
            kernel.process(ch, 2, frames);
            allocations += counter.count();
            if (at < off && at + static_cast<std::size_t>(block) >= off) {
                latencyWhileShifted = kernel.latencyFrames();
                stretchingAtOff = kernel.stretching();
            }
        }
        EXPECT_EQ(allocations, 0u) << block;
        EXPECT_EQ(kernel.underruns(), 0) << block;
        EXPECT_LE(largestStep(x[0], 1, length), ownStep + 1.0 / (0.02 * rate)) << block;
        EXPECT_NEAR(dsp::test::dominantFrequency(x[0], on + 36000, 15, rate), shifted, 0.5) << block;
        EXPECT_TRUE(stretchingAtOff) << block;
        EXPECT_EQ(latencyWhileShifted, reference.latencyFrames()) << block;
        EXPECT_EQ(kernel.latencyFrames(), latencyAtStart) << block;
        EXPECT_FALSE(kernel.stretching()) << block;
        const auto latency = static_cast<std::size_t>(latencyAtStart);
        for (std::size_t n = off + 4800; n < length; ++n) {
            ASSERT_EQ(x[0][n], input[n - latency]) << block << " at " << n;
        }
    }
}

// A shift set while the input is silent (at the stream's start or in a pause) is heard from the first frame of the
// sound that follows: the first 4096 frames that reach the output are already at the shifted pitch.
TEST(TimePitchKernel, AShiftSetInSilenceHoldsFromTheFirstSound) {
    const double rate = 48000;
    for (std::size_t on : {std::size_t{0}, std::size_t{24000}}) {
        const std::size_t length = on + 48000;
        std::vector<float> input(length, 0.0f);
        const auto tone = dsp::test::sine(440, rate, 48000, 0.5);
        std::copy(tone.begin(), tone.end(), input.begin() + static_cast<long>(on));
        TimePitchKernel kernel;
        kernel.prepare({rate, 4096, 1});
        std::vector<float> x = input;
        for (std::size_t at = 0; at < length; at += 240) {
            kernel.setSettings({at >= on ? 700.0 : 0.0, 1, 1});
            float* ch[] = {x.data() + at};
            kernel.process(ch, 1, 240);
        }
        const auto heard = on + static_cast<std::size_t>(kernel.latencyFrames());
        EXPECT_NEAR(dsp::test::dominantFrequency(x, heard, 12, rate), 440 * std::pow(2.0, 7 / 12.0), 2.0) << on;
    }
}

// NaN and infinity bursts, at 0 cents just before a shift starts (so the restart reads them back) and during a
// shift: the output stays finite and the tone comes back at its shifted pitch.
TEST(TimePitchKernel, NonFiniteInputRecovers) {
    const double rate = 48000;
    const std::size_t on = 48000, length = 192000;
    for (std::size_t burst : {on - 2000, on + 48000}) {
        auto input = dsp::test::sine(440, rate, length, 0.5);
        for (std::size_t n = burst; n < burst + 300; ++n) {
            input[n] = n % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        }
        TimePitchKernel kernel;
        kernel.prepare({rate, 4096, 1});
        std::vector<float> x = input;
        for (std::size_t at = 0; at < length; at += 240) {
            kernel.setSettings({at >= on ? 700.0 : 0.0, 1, 1});
            float* ch[] = {x.data() + at};
            kernel.process(ch, 1, 240);
        }
        ASSERT_TRUE(dsp::test::allFinite(x)) << burst;
        EXPECT_NEAR(dsp::test::dominantFrequency(x, length - 40000, 15, rate), 440 * std::pow(2.0, 7 / 12.0), 0.5)
            << burst;
        EXPECT_GT(dsp::test::rms(x, length - 40000, length), 0.2) << burst;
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
