#include "platform/audio/dsp/BiquadCascade.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using dsp::BiquadCascade;
using dsp::BiquadCoefficients;

dsp::test::BlockProcessor processorOf(BiquadCascade& cascade) {
    return [&cascade](float* const* ch, int n, int frames) { cascade.process(ch, n, frames); };
}

// Every channel of an odd-sized group (a pair in vector lanes plus one alone) measures the designed response of
// the whole chain, including a low narrow section that single precision would get wrong; also for chains long
// enough that steady sections run in pairs side by side, in blocks of any length.
TEST(BiquadCascade, MeasuredResponseOfEveryChannelIsTheProductOfItsSections) {
    const double fs = 44100;
    const std::vector<BiquadCoefficients> short_{BiquadCoefficients::peaking(fs, 25, 9, 0.3),
                                                 BiquadCoefficients::highShelf(fs, 4000, -6, 0.7),
                                                 BiquadCoefficients::lowPass(fs, 15000, 0.9)};
    const std::vector<BiquadCoefficients> long_{
        BiquadCoefficients::peaking(fs, 25, 9, 0.3),      BiquadCoefficients::peaking(fs, 80, -5, 1.2),
        BiquadCoefficients::peaking(fs, 300, 4, 0.7),     BiquadCoefficients::peaking(fs, 1000, -3, 2),
        BiquadCoefficients::highShelf(fs, 4000, -6, 0.7), BiquadCoefficients::peaking(fs, 9000, 6, 1),
        BiquadCoefficients::lowPass(fs, 15000, 0.9)};
    struct Case {
        const std::vector<BiquadCoefficients>* sections;
        int block;
    };
    for (const Case c : {Case{&short_, 512}, Case{&long_, 512}, Case{&long_, 100}, Case{&long_, 33}}) {
        const auto& sections = *c.sections;
        const int count = static_cast<int>(sections.size());
        BiquadCascade cascade;
        cascade.prepare(count, 3);
        for (int s = 0; s < count; ++s) {
            cascade.setCoefficients(s, sections[s]);
        }
        cascade.snapToTargets();

        std::vector<std::vector<float>> channels(3, std::vector<float>(1 << 17, 0.0f));
        for (auto& channel : channels) {
            channel[0] = 1.0f;
        }
        dsp::test::runInBlocks(processorOf(cascade), channels, c.block);
        for (double f : dsp::test::logFrequencies(20, 20000, 25)) {
            double expected = 0;
            for (const auto& s : sections) {
                expected += s.magnitudeDbAt(f, fs);
            }
            for (const auto& channel : channels) {
                EXPECT_NEAR(dsp::test::responseDbAt(channel, f, fs), expected, 0.01)
                    << f << " Hz, " << count << " sections, blocks of " << c.block;
            }
        }
    }
}

// A jump of a bell from 0 to +12 dB under a low tone: the waveform's curvature stays near that of the louder tone
// (state that depends on the coefficients, as in transposed forms, would show a spike here).
TEST(BiquadCascade, CoefficientChangesGlideWithoutAStep) {
    const double fs = 48000;
    auto maxCurvatureAfterChange = [&]() {
        BiquadCascade cascade;
        cascade.prepare(1, 1);
        std::vector<float> x = dsp::test::sine(200, fs, 4096);
        float* ch[] = {x.data()};
        cascade.process(ch, 1, 1024);
        cascade.setCoefficients(0, BiquadCoefficients::peaking(fs, 200, 12, 1));
        float* rest[] = {x.data() + 1024};
        cascade.process(rest, 1, 512);
        double worst = 0;
        for (int n = 1022; n + 1 < 1536; ++n) {
            worst = std::max(worst, std::abs(static_cast<double>(x[n + 1]) - 2.0 * x[n] + x[n - 1]));
        }
        return worst;
    };
    const double toneCurvature = 4.0 * std::pow(std::sin(3.14159265 * 200 / fs), 2) * std::pow(10, 12 / 20.0);
    EXPECT_LT(maxCurvatureAfterChange(), 1.5 * toneCurvature);
}

TEST(BiquadCascade, SilenceStaysExactlyZeroAndTailsDecayToExactZero) {
    const double fs = 44100;
    BiquadCascade cascade;
    cascade.prepare(2, 2);
    cascade.setCoefficients(0, BiquadCoefficients::peaking(fs, 40, 12, 0.5));
    cascade.setCoefficients(1, BiquadCoefficients::lowPass(fs, 60, 4));
    cascade.snapToTargets();

    std::vector<std::vector<float>> zeros(2, std::vector<float>(44100, 0.0f));
    dsp::test::runInBlocks(processorOf(cascade), zeros, 512);
    EXPECT_EQ(dsp::test::peakAbs(zeros[0]), 0.0);

    std::vector<std::vector<float>> burst(2, dsp::test::noise(4410, 3));
    dsp::test::runInBlocks(processorOf(cascade), burst, 512);
    std::vector<std::vector<float>> tail(2, std::vector<float>(5 * 44100, 0.0f));
    dsp::test::runInBlocks(processorOf(cascade), tail, 512);
    EXPECT_GT(dsp::test::peakAbs(tail[0], 0, 4410), 0.0);
    EXPECT_EQ(dsp::test::peakAbs(tail[0], tail[0].size() - 44100), 0.0);
    EXPECT_EQ(dsp::test::peakAbs(tail[1], tail[1].size() - 44100), 0.0);
}

TEST(BiquadCascade, RecoversAfterANonFiniteInput) {
    BiquadCascade cascade;
    cascade.prepare(1, 1);
    cascade.setCoefficients(0, BiquadCoefficients::lowPass(44100, 1000, 0.7));
    cascade.snapToTargets();
    std::vector<float> bad(256, std::numeric_limits<float>::quiet_NaN());
    float* ch[] = {bad.data()};
    cascade.process(ch, 1, 256);
    std::vector<float> good = dsp::test::sine(100, 44100, 512);
    ch[0] = good.data();
    cascade.process(ch, 1, 512);
    EXPECT_TRUE(dsp::test::allFinite(good));
}

} // namespace
