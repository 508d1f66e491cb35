#include "platform/audio/dsp/MatrixReverbKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

using dsp::MatrixReverbKernel;

constexpr double kRate = 44100;

dsp::test::BlockProcessor processorOf(MatrixReverbKernel& k) {
    return [&k](float* const* ch, int n, int frames) { k.process(ch, n, frames); };
}

std::vector<std::vector<float>> stereoImpulse(std::size_t length) {
    std::vector<std::vector<float>> x(2, std::vector<float>(length, 0.0f));
    x[0][0] = 1.0f;
    x[1][0] = 1.0f;
    return x;
}

// Time for the energy still to come (backward-integrated) to fall from -5 dB to -35 dB, times two: an RT60.
double reverberationTime(const std::vector<float>& h) {
    std::vector<double> remaining(h.size() + 1, 0.0);
    for (std::size_t i = h.size(); i-- > 0;) {
        remaining[i] = remaining[i + 1] + static_cast<double>(h[i]) * h[i];
    }
    const double total = remaining[0];
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const double db = 10 * std::log10(remaining[i] / total + 1e-300);
        if (a == 0 && db <= -5) {
            a = i;
        }
        if (db <= -35) {
            b = i;
            break;
        }
    }
    return 2.0 * static_cast<double>(b - a) / kRate;
}

TEST(MatrixReverbKernel, DryWetMixIsExactAtBothEnds) {
    const auto input = dsp::test::noise(20000, 21, 0.5);
    {
        MatrixReverbKernel kernel;
        kernel.prepare({kRate, 512, 2});
        MatrixReverbKernel::Settings s;
        s.dryWetPercent = 0;
        kernel.setSettings(s);
        std::vector<std::vector<float>> x{input, input};
        dsp::test::runInBlocks(processorOf(kernel), x, 512);
        EXPECT_EQ(x[0], input);
        EXPECT_EQ(x[1], input);
    }
    {
        // Fully wet: nothing before the shortest pre-delay, then the reverb alone.
        MatrixReverbKernel kernel;
        kernel.prepare({kRate, 512, 2});
        MatrixReverbKernel::Settings s;
        s.dryWetPercent = 100;
        s.preDelaySeconds = 0.005;
        s.largeDelaySeconds = 0.02;
        kernel.setSettings(s);
        auto x = stereoImpulse(8192);
        dsp::test::runInBlocks(processorOf(kernel), x, 512);
        EXPECT_EQ(dsp::test::peakAbs(x[0], 0, 200), 0.0);
        EXPECT_GT(dsp::test::peakAbs(x[0], 220), 0.0);
    }
    {
        // Half way: equal power, the dry impulse at cos(pi / 4).
        MatrixReverbKernel kernel;
        kernel.prepare({kRate, 512, 2});
        MatrixReverbKernel::Settings s;
        s.dryWetPercent = 50;
        kernel.setSettings(s);
        auto x = stereoImpulse(4096);
        dsp::test::runInBlocks(processorOf(kernel), x, 512);
        EXPECT_NEAR(x[0][0], std::cos(std::numbers::pi / 4), 1e-6);
    }
}

TEST(MatrixReverbKernel, DecayLengthensWithTheLargeSize) {
    double previous = 0;
    for (double size : {0.01, 0.03, 0.06, 0.12}) {
        MatrixReverbKernel kernel;
        kernel.prepare({kRate, 512, 2});
        MatrixReverbKernel::Settings s;
        s.smallLargePercent = 100;
        s.largeSizeSeconds = size;
        s.largeDensity = 0.8;
        s.largeBrightness = 1.0;
        kernel.setSettings(s);
        auto x = stereoImpulse(static_cast<std::size_t>(12 * kRate));
        dsp::test::runInBlocks(processorOf(kernel), x, 512);
        const double rt = reverberationTime(x[0]);
        EXPECT_GT(rt, previous * 1.4) << "size " << size;
        EXPECT_NEAR(rt, kernel.tailSeconds() - s.largeDelaySeconds, 0.25 * rt) << "size " << size;
        previous = rt;
    }
}

// Full-scale noise through the corners and random points of the parameter space: always finite, never above
// +24 dBFS, the tail never grows, and after the input stops the output returns to exact zeros.
TEST(MatrixReverbKernel, StableAndBoundedAtEveryParameterExtreme) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    auto pick = [&](double lo, double hi, int mode) {
        return mode == 0 ? lo : mode == 1 ? hi : lo + (hi - lo) * u(rng);
    };
    for (int trial = 0; trial < 12; ++trial) {
        const int mode = trial < 2 ? trial : 2;
        MatrixReverbKernel::Settings s;
        s.dryWetPercent = pick(0, 100, mode == 2 ? 2 : 1);
        s.smallLargePercent = pick(0, 100, mode);
        s.smallSizeSeconds = pick(MatrixReverbKernel::kMinSmallSize, MatrixReverbKernel::kMaxSmallSize, mode);
        s.largeSizeSeconds = pick(MatrixReverbKernel::kMinLargeSize, MatrixReverbKernel::kMaxLargeSize, mode);
        s.preDelaySeconds = pick(MatrixReverbKernel::kMinDelay, MatrixReverbKernel::kMaxPreDelay, mode);
        s.largeDelaySeconds = pick(MatrixReverbKernel::kMinDelay, MatrixReverbKernel::kMaxLargeDelay, mode);
        s.smallDensity = pick(0, 1, mode);
        s.largeDensity = pick(0, 1, mode);
        s.largeDelayRange = pick(0, 1, mode);
        s.smallDelayRange = pick(0, 1, mode);
        s.smallBrightness = pick(MatrixReverbKernel::kMinBrightness, 1, mode);
        s.largeBrightness = pick(MatrixReverbKernel::kMinBrightness, 1, mode);
        s.modulationRate = pick(MatrixReverbKernel::kMinModulationRate, MatrixReverbKernel::kMaxModulationRate, mode);
        s.modulationDepth = pick(0, 1, mode);

        MatrixReverbKernel kernel;
        kernel.prepare({kRate, 512, 2});
        kernel.setSettings(s);
        const std::size_t loud = kRate;
        const std::size_t total = static_cast<std::size_t>(kRate * 2 + kernel.tailSeconds() * kRate * 4);
        std::vector<std::vector<float>> x{dsp::test::noise(total, 1, 1.0), dsp::test::noise(total, 2, 1.0)};
        for (auto& c : x) {
            std::fill(c.begin() + static_cast<long>(loud), c.end(), 0.0f);
        }
        dsp::test::runInBlocks(processorOf(kernel), x, 512);
        for (const auto& c : x) {
            ASSERT_TRUE(dsp::test::allFinite(c)) << "trial " << trial;
            EXPECT_LT(dsp::test::peakAbs(c), std::pow(10.0, 24 / 20.0)) << "trial " << trial;
            const std::size_t window = 4410;
            double previous = 1e300;
            for (std::size_t at = loud + 2 * window; at + window <= c.size(); at += window) {
                const double level = dsp::test::rms(c, at, at + window);
                EXPECT_LE(level, previous * 1.5 + 1e-12) << "trial " << trial << " at " << at;
                previous = std::max(level, 1e-30);
            }
            EXPECT_EQ(dsp::test::peakAbs(c, c.size() - 4410), 0.0) << "trial " << trial;
        }
    }
}

TEST(MatrixReverbKernel, SilenceInSilenceOutWithAnyChannelCount) {
    for (int channels : {1, 2, 6, 8}) {
        MatrixReverbKernel kernel;
        kernel.prepare({kRate, 512, channels});
        std::vector<std::vector<float>> x(static_cast<std::size_t>(channels), std::vector<float>(22050, 0.0f));
        dsp::test::runInBlocks(processorOf(kernel), x, 512);
        for (const auto& c : x) {
            EXPECT_EQ(dsp::test::peakAbs(c), 0.0);
        }
        x.assign(static_cast<std::size_t>(channels), dsp::test::noise(22050, 3, 0.5));
        dsp::test::runInBlocks(processorOf(kernel), x, 512);
        for (const auto& c : x) {
            EXPECT_TRUE(dsp::test::allFinite(c));
            EXPECT_GT(dsp::test::rms(c, 11025, 22050), 0.01);
        }
    }
}

// The default room fully wet: a DC input settles on each channel at no more than the broadband gain (+1 dB), so no
// mode of the networks is both fed and read with the same pattern.
TEST(MatrixReverbKernel, DcGainOfEachChannelStaysAtTheBroadbandGain) {
    const auto length = static_cast<std::size_t>(4 * kRate);
    const std::size_t settled = length - static_cast<std::size_t>(kRate);
    MatrixReverbKernel::Settings s;
    s.dryWetPercent = 100;
    auto render = [&](std::vector<std::vector<float>> x) {
        MatrixReverbKernel kernel;
        kernel.prepare({kRate, 512, 2});
        kernel.setSettings(s);
        dsp::test::runInBlocks(processorOf(kernel), x, 512);
        return x;
    };
    const auto noise = render({dsp::test::noise(length, 31, 0.5), dsp::test::noise(length, 32, 0.5)});
    const auto dc = render({std::vector<float>(length, 0.5f), std::vector<float>(length, 0.5f)});
    const auto leftOnly = render({std::vector<float>(length, 0.5f), std::vector<float>(length, 0.0f)});
    const double inputRms = dsp::test::rms(dsp::test::noise(length, 31, 0.5), settled, length);
    for (int c = 0; c < 2; ++c) {
        const double broadbandDb = dsp::test::toDb(dsp::test::rms(noise[c], settled, length) / inputRms);
        for (const auto* out : {&dc, &leftOnly}) {
            const double dcDb = dsp::test::toDb(dsp::test::rms((*out)[c], settled, length) / 0.5);
            EXPECT_LE(dcDb, broadbandDb + 1.0) << "channel " << c << (out == &dc ? " both" : " left only");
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

// A steady signal, then a room change or a large size toggled every cycle: while the rooms cross-fade the output
// never steps further than the reverb's own largest step in a second of steady state at either geometry.
TEST(MatrixReverbKernel, GeometryChangesCrossfadeWithoutAJump) {
    constexpr int kBlock = 512;
    const auto settle = static_cast<std::size_t>(kRate);
    const std::size_t watch = 2 * settle;
    MatrixReverbKernel::Settings a;
    MatrixReverbKernel::Settings b = a;
    b.largeSizeSeconds = MatrixReverbKernel::kMaxLargeSize;
    b.smallSizeSeconds = 0.004;
    b.preDelaySeconds = MatrixReverbKernel::kMaxPreDelay;
    b.largeDelaySeconds = 0.08;
    b.largeDelayRange = 0.9;
    const auto input = dsp::test::noise(settle + watch, 9, 0.5);
    // change: 0 steady at a, 1 steady at b, 2 a then b once, 3 a and b alternating every block.
    auto render = [&](int change) {
        MatrixReverbKernel kernel;
        kernel.prepare({kRate, kBlock, 1});
        kernel.setSettings(change == 1 ? b : a);
        std::vector<float> x = input;
        for (std::size_t at = 0; at < x.size(); at += kBlock) {
            if (at >= settle && (change == 2 || change == 3)) {
                const bool toB = change == 2 || ((at - settle) / kBlock) % 2 == 0;
                kernel.setSettings(toB ? b : a);
            }
            float* ch[] = {x.data() + at};
            kernel.process(ch, 1, static_cast<int>(std::min<std::size_t>(kBlock, x.size() - at)));
        }
        return x;
    };
    const double steady =
        std::max(largestStep(render(0), settle, settle + watch), largestStep(render(1), settle, settle + watch));
    ASSERT_GT(steady, 0.0);
    // The cross-fade and the longest pre-delay after the change.
    const auto fade = static_cast<std::size_t>((MatrixReverbKernel::kCrossfadeSeconds + 0.04) * kRate);
    EXPECT_LE(largestStep(render(2), settle, settle + fade), steady) << "one change";
    EXPECT_LE(largestStep(render(3), settle, settle + watch), steady) << "toggled every cycle";
}

// A low tone through the reverb fully wet while its geometry steps every tenth of a second, as a slider moves it:
// however small the step, the new room opens and the rooms cross without a click, so the high-frequency residual
// stays far below the tone (-23 to -31 dB when the new room was fed at full level at once and the rooms crossed along
// a straight line).
TEST(MatrixReverbKernel, GeometryStepsOnALowToneLeaveNoClick) {
    constexpr double kToneRate = 48000;
    constexpr int kBlock = 480;
    constexpr double kTone = 0.25;
    const auto settle = static_cast<std::size_t>(kToneRate);
    const auto stepEvery = static_cast<std::size_t>(kToneRate / 10);
    constexpr int kSteps = 10;
    struct Step {
        const char* name;
        double size, delay, range; // seconds, seconds, fraction added per step
    };
    const Step steps[] = {{"a tenth of a millisecond", 0.0001, 0.0001, 0.0},
                          {"a tenth of a slider", 0.004, 0.002, 0.01},
                          {"the delay ranges only", 0.0, 0.0, 0.02}};
    for (const Step& step : steps) {
        MatrixReverbKernel::Settings s;
        s.dryWetPercent = 100;
        s.smallSizeSeconds = 0.012;
        s.largeSizeSeconds = 0.04;
        s.preDelaySeconds = 0.005;
        s.largeDelaySeconds = 0.02;
        s.smallDelayRange = 0.4;
        s.largeDelayRange = 0.4;
        MatrixReverbKernel kernel;
        kernel.prepare({kToneRate, kBlock, 1});
        kernel.setSettings(s);
        std::vector<float> x = dsp::test::sine(150, kToneRate, settle + (kSteps + 1) * stepEvery, kTone);
        for (std::size_t at = 0; at < x.size(); at += kBlock) {
            if (at > settle && (at - settle) % stepEvery == 0) {
                s.smallSizeSeconds += step.size;
                s.largeSizeSeconds += 2 * step.size;
                s.preDelaySeconds += step.delay;
                s.largeDelaySeconds += 2 * step.delay;
                s.smallDelayRange += step.range;
                s.largeDelayRange += step.range;
                kernel.setSettings(s);
            }
            float* ch[] = {x.data() + at};
            kernel.process(ch, 1, kBlock);
        }
        const std::vector<float> high = dsp::test::highPassed(x, kToneRate);
        const double held = dsp::test::toDb(dsp::test::peakAbs(high, settle / 2, settle) / kTone);
        const double moving = dsp::test::toDb(dsp::test::peakAbs(high, settle) / kTone);
        std::printf("%-26s held %7.1f dB, moving %7.1f dB\n", step.name, held, moving);
        EXPECT_LT(moving, -90.0) << step.name;
    }
}

} // namespace
