#include "platform/audio/dsp/DynamicsKernel.h"

#include "platform/audio/dsp/EnvelopeFollower.h"
#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using dsp::DynamicsKernel;

constexpr double kRate = 44100;

double dbToLinear(double db) {
    return std::pow(10.0, db / 20.0);
}

// Output level in dB of a steady stereo input of the given level, once the detector has settled.
double steadyOutputDb(DynamicsKernel& kernel, double inputDb) {
    const float level = static_cast<float>(dbToLinear(inputDb));
    std::vector<std::vector<float>> x(2, std::vector<float>(kRate, level));
    dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, 512);
    return dsp::test::toDb(x[0].back());
}

// The curve as documented: compression squeezes everything above the threshold into the head room, expansion
// below its threshold multiplies the distance by the ratio, with a 6 dB quadratic knee.
TEST(DynamicsKernel, StaticCurveOfCompressorAndExpander) {
    DynamicsKernel kernel;
    kernel.prepare({kRate, 512, 2});
    DynamicsKernel::Settings s;
    s.thresholdDb = -20;
    s.headroomDb = 5;
    s.expansionRatio = 2;
    s.expansionThresholdDb = -50;
    s.overallGainDb = 0;
    kernel.setSettings(s);
    struct Point {
        double in, out;
    } points[] = {
        {6, -20 + 5 * (1 - std::exp(-26.0 / 5))},
        {0, -20 + 5 * (1 - std::exp(-20.0 / 5))},
        {-10, -20 + 5 * (1 - std::exp(-10.0 / 5))},
        {-20, -20},
        {-35, -35},
        {-47, -47},            // above the knee
        {-50, -50 - 9.0 / 12}, // in the knee: -(R-1) (3)^2 / (2 * 6)
        {-53, -56},            // knee edge, already on the line
        {-60, -70},
        {-80, -110},
    };
    for (const Point& p : points) {
        EXPECT_NEAR(steadyOutputDb(kernel, p.in), p.out, 0.02) << "input " << p.in << " dB";
    }
    s.overallGainDb = 6;
    kernel.setSettings(s);
    EXPECT_NEAR(steadyOutputDb(kernel, -30), -24, 0.02);
    EXPECT_NEAR(kernel.inputLevelDb(), -30, 0.01);
    EXPECT_NEAR(kernel.outputLevelDb(), -24, 0.01);
    EXPECT_NEAR(steadyOutputDb(kernel, 0), -20 + 5 * (1 - std::exp(-4.0)) + 6, 0.02);
    EXPECT_NEAR(kernel.compressionAmountDb(), -20 + 5 * (1 - std::exp(-4.0)), 0.01);
}

// Steps of a steady level: the detector covers 63 % of a rise in the attack time and of a fall in the release
// time.
TEST(DynamicsKernel, AttackAndReleaseTimeConstantsOnSteps) {
    DynamicsKernel kernel;
    kernel.prepare({kRate, 512, 1});
    DynamicsKernel::Settings s;
    s.attackSeconds = 0.01;
    s.releaseSeconds = 0.1;
    kernel.setSettings(s);
    auto timeToCross = [&](float input, double from, double to) {
        const double mark = from + (to - from) * (1 - std::exp(-1.0));
        std::vector<float> x(1);
        for (int n = 1; n < 100000; ++n) {
            x[0] = input;
            float* ch[] = {x.data()};
            kernel.process(ch, 1, 1);
            const double level = dbToLinear(kernel.inputLevelDb());
            if ((to > from && level >= mark) || (to < from && level <= mark)) {
                return n / kRate;
            }
        }
        return -1.0;
    };
    EXPECT_NEAR(timeToCross(0.5f, 0.0, 0.5), 0.01, 0.0005);
    std::vector<std::vector<float>> settle(1, std::vector<float>(kRate, 0.5f));
    dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, settle, 512);
    EXPECT_NEAR(timeToCross(0.05f, 0.5, 0.05), 0.1, 0.002);
}

TEST(DynamicsKernel, OneGainForAllChannelsAndSilenceStaysSilent) {
    DynamicsKernel kernel;
    kernel.prepare({kRate, 512, 2});
    std::vector<std::vector<float>> x{std::vector<float>(8192, 1.0f), std::vector<float>(8192, 0.01f)};
    dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, 512);
    EXPECT_NEAR(x[1].back() / 0.01f, x[0].back() / 1.0f, 1e-5); // the quiet channel gets the loud one's gain
    EXPECT_LT(x[0].back(), 0.5f);

    DynamicsKernel quiet;
    quiet.prepare({kRate, 512, 2});
    std::vector<std::vector<float>> zeros(2, std::vector<float>(8192, 0.0f));
    dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { quiet.process(ch, n, frames); }, zeros, 512);
    EXPECT_EQ(dsp::test::peakAbs(zeros[0]), 0.0);
    EXPECT_EQ(dsp::test::peakAbs(zeros[1]), 0.0);
}

// The gain follows the curve at a control rate: on a tone whose level swings by 30 dB four times a second, and on
// bursts with sharp onsets, the output's level over every 5 ms stays within 0.05 dB of the curve applied sample by
// sample to the same detector (a peak detector ripples with each cycle of a tone; the interpolated gain leaves that
// ripple out, so single samples differ by more).
TEST(DynamicsKernel, ControlRateGainStaysOnThePerSampleCurve) {
    const std::size_t length = 2 * static_cast<std::size_t>(kRate);
    std::vector<float> swell(length), bursts(length);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double envelope = dbToLinear(-45 + 30 * (0.5 + 0.5 * std::sin(2 * 3.14159265358979 * 4 * t)));
        swell[n] = static_cast<float>(envelope * std::sin(2 * 3.14159265358979 * 440 * t));
        bursts[n] = static_cast<float>(((n / 4410) % 2 ? 0.5 : 0.01) * std::sin(2 * 3.14159265358979 * 440 * t));
    }
    for (const auto* input : {&swell, &bursts}) {
        DynamicsKernel::Settings s;
        s.attackSeconds = 0.005;
        s.releaseSeconds = 0.1;
        DynamicsKernel kernel;
        kernel.prepare({kRate, 512, 1});
        kernel.setSettings(s);
        std::vector<std::vector<float>> x{*input};
        dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, 512);

        dsp::EnvelopeFollower detector;
        detector.prepare(kRate);
        detector.setTimes(s.attackSeconds, s.releaseSeconds);
        const dsp::DynamicsCurve curve{s.thresholdDb, s.headroomDb, s.expansionRatio, s.expansionThresholdDb};
        std::vector<float> expected(length);
        for (std::size_t n = 0; n < length; ++n) {
            const double level = detector.next(std::abs((*input)[n]));
            expected[n] = static_cast<float>((*input)[n] *
                                             dbToLinear(curve.gainDb(level > 1e-6 ? 20 * std::log10(level) : -120.0)));
        }
        const std::size_t window = static_cast<std::size_t>(kRate / 200);
        double worst = 0;
        for (std::size_t at = 0; at + window <= length; at += window) {
            const double want = dsp::test::rms(expected, at, at + window);
            worst = std::max(worst, std::abs(dsp::test::toDb(dsp::test::rms(x[0], at, at + window) / want)));
        }
        EXPECT_LT(worst, 0.05) << (input == &swell ? "swell" : "bursts");
    }
}

} // namespace
