#include "platform/audio/dsp/BiquadCascade.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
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

// Section after section, sample after sample, each channel alone: what the cascade computes, without the wavefront,
// the vector lanes or the skipped identities. A change glides linearly over the next block.
class ScalarCascade {
public:
    ScalarCascade(int sections, int channels)
        : current_(sections), target_(sections), memory_(channels, std::vector<std::array<double, 4>>(sections)) {}
    void setCoefficients(int section, const BiquadCoefficients& c) { target_[section] = c; }
    void snapToTargets() { current_ = target_; }
    void process(float* const* channels, int numChannels, int frames) {
        const double inverse = 1.0 / frames;
        for (int ch = 0; ch < numChannels; ++ch) {
            for (int n = 0; n < frames; ++n) {
                double x = channels[ch][n];
                for (size_t s = 0; s < current_.size(); ++s) {
                    const BiquadCoefficients& a = current_[s];
                    const BiquadCoefficients& b = target_[s];
                    const double k = (n + 1) * inverse;
                    auto at = [&](double from, double to) { return a == b ? from : from + k * (to - from); };
                    auto& m = memory_[ch][s]; // x1, x2, y1, y2
                    const double y = at(a.b0, b.b0) * x + at(a.b1, b.b1) * m[0] + at(a.b2, b.b2) * m[1] -
                                     at(a.a1, b.a1) * m[2] - at(a.a2, b.a2) * m[3];
                    m = {x, m[0], y, m[2]};
                    x = y;
                }
                channels[ch][n] = static_cast<float>(x);
            }
        }
        current_ = target_;
    }

private:
    std::vector<BiquadCoefficients> current_, target_;
    std::vector<std::vector<std::array<double, 4>>> memory_;
};

// The sections of a 31-band equalizer (peaking, b1 = a1), a mix of every kind (no shared terms), a chain with
// identities between its sections, and short chains; each changes part of its sections twice on the way, one of them away from the
// identity and back.
struct Chain {
    std::string name;
    std::vector<BiquadCoefficients> first, second, third;
};

std::vector<Chain> chains() {
    const double fs = 48000;
    const double centres[31] = {20,   25,   31.5, 40,   50,   63,   80,    100,   125,   160,   200,
                                250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000,  2500,
                                3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    Chain eq{"31 peaking", {}, {}, {}};
    for (int b = 0; b < 31; ++b) {
        eq.first.push_back(BiquadCoefficients::peaking(fs, centres[b], 8 * std::cos(b * M_PI / 30), 0.58));
        eq.second.push_back(b % 3 ? eq.first.back()
                                  : BiquadCoefficients::peaking(fs, centres[b], -6 + b % 7, 0.58));
        eq.third.push_back(b % 4 ? eq.second.back() : BiquadCoefficients::peaking(fs, centres[b], 11, 0.58));
    }
    Chain mixed{"mixed", {}, {}, {}};
    mixed.first = {BiquadCoefficients::lowShelf(fs, 90, 6, 0.7),     BiquadCoefficients::peaking(fs, 25, 9, 0.3),
                   BiquadCoefficients::highPass(fs, 30, 0.9),        BiquadCoefficients::bandStop(fs, 3000, 4),
                   BiquadCoefficients::allPass(fs, 700, 0.8),        BiquadCoefficients::lowPass(fs, 15000, 2),
                   BiquadCoefficients::highShelf(fs, 6000, -5, 0.7), BiquadCoefficients::bandPass(fs, 1000, 0.5)};
    mixed.second = mixed.first;
    mixed.second[1] = BiquadCoefficients::peaking(fs, 40, -9, 0.5);
    mixed.second[5] = BiquadCoefficients::lowPass(fs, 2000, 0.7);
    mixed.third = mixed.second;
    mixed.third[3] = BiquadCoefficients::highShelf(fs, 200, 3, 0.7);
    const BiquadCoefficients none = BiquadCoefficients::identity();
    Chain gaps{"with identities", {}, {}, {}};
    gaps.first = {none, BiquadCoefficients::peaking(fs, 60, 10, 0.4), none, none,
                  BiquadCoefficients::lowPass(fs, 5000, 1), none, BiquadCoefficients::peaking(fs, 9000, -8, 1)};
    gaps.second = gaps.first;
    gaps.second[2] = BiquadCoefficients::peaking(fs, 400, 7, 1);
    gaps.third = gaps.second;
    gaps.third[2] = none;
    gaps.third[4] = none;
    // The short cascades of the pass filters and the small band equalizers: one, two and three sections, one of
    // them gliding from and back to the identity.
    Chain one{"1 section", {BiquadCoefficients::lowPass(fs, 120, 0.7)}, {BiquadCoefficients::lowPass(fs, 3000, 0.7)},
              {BiquadCoefficients::highPass(fs, 80, 0.7)}};
    Chain two{"2 sections",
              {BiquadCoefficients::lowShelf(fs, 100, 6, 0.7), BiquadCoefficients::peaking(fs, 3000, -4, 1.2)},
              {},
              {}};
    two.second = {two.first[0], none};
    two.third = {BiquadCoefficients::highShelf(fs, 8000, 3, 0.7), BiquadCoefficients::peaking(fs, 50, 9, 0.4)};
    Chain three{"3 sections", {}, {}, {}};
    three.first = {none, BiquadCoefficients::peaking(fs, 200, 5, 1), BiquadCoefficients::highPass(fs, 40, 0.9),
                   BiquadCoefficients::peaking(fs, 6000, -5, 2)};
    three.second = three.first;
    three.second[0] = BiquadCoefficients::peaking(fs, 900, 4, 0.7); // four running while it glides in
    three.third = three.second;
    three.third[2] = none;
    return {eq, mixed, gaps, one, two, three};
}

// Every block size, channel count and register width gives what the scalar cascade gives, through coefficient
// changes mid-stream, at denormal level and after a NaN in one channel (which leaves every other channel as it was).
TEST(BiquadCascade, WavefrontMatchesSectionBySectionAtEveryBlockSize) {
    const int total = 3 * 4096 + 100;
    std::vector<int> widths{1};
    if (BiquadCascade::widestWidth() > 1) {
        widths.push_back(BiquadCascade::widestWidth());
    }
    struct Input {
        const char* name;
        double level;
        bool nan;
    };
    for (const Chain& chain : chains()) {
        const int count = static_cast<int>(chain.first.size());
        for (const Input input : {Input{"noise", 0.5, false}, Input{"denormal", 1e-39, false},
                                  Input{"NaN in the first channel", 0.5, true}}) {
            for (int block : {1, 7, 240, 4096}) {
                for (int channels : {1, 2, 3, 5}) {
                    for (int width : widths) {
                        SCOPED_TRACE(chain.name + ", " + input.name + ", blocks of " + std::to_string(block) + ", " +
                                     std::to_string(channels) + " channels, width " + std::to_string(width));
                        BiquadCascade cascade;
                        cascade.prepare(count, channels);
                        ASSERT_EQ(cascade.useWidth(width), width);
                        ScalarCascade reference(count, channels);
                        for (int s = 0; s < count; ++s) {
                            cascade.setCoefficients(s, chain.first[s]);
                            reference.setCoefficients(s, chain.first[s]);
                        }
                        cascade.snapToTargets();
                        reference.snapToTargets();

                        std::vector<std::vector<float>> ours, theirs;
                        for (int c = 0; c < channels; ++c) {
                            ours.push_back(dsp::test::noise(total, 11 + c, input.level));
                        }
                        const int nanAt = total / 2;
                        if (input.nan) {
                            ours[0][nanAt] = std::numeric_limits<float>::quiet_NaN();
                        }
                        theirs = ours;
                        for (int offset = 0, index = 0; offset < total; offset += block, ++index) {
                            const int frames = std::min(block, total - offset);
                            // Changes land on whichever block crosses a third and two thirds of the signal.
                            const std::vector<BiquadCoefficients>* change =
                                offset <= total / 3 && total / 3 < offset + frames           ? &chain.second
                                : offset <= 2 * total / 3 && 2 * total / 3 < offset + frames ? &chain.third
                                                                                             : nullptr;
                            for (int s = 0; change && s < count; ++s) {
                                cascade.setCoefficients(s, (*change)[s]);
                                reference.setCoefficients(s, (*change)[s]);
                            }
                            std::vector<float*> a, b;
                            for (int c = 0; c < channels; ++c) {
                                a.push_back(ours[c].data() + offset);
                                b.push_back(theirs[c].data() + offset);
                            }
                            cascade.process(a.data(), channels, frames);
                            if (!input.nan) {
                                reference.process(b.data(), channels, frames);
                            } else {
                                // The reference keeps its NaN; only the other channels are compared with it.
                                reference.process(b.data() + 1, channels - 1, frames);
                            }
                        }
                        // Flushed to zero at denormal level, which is as close as the scalar cascade's denormals.
                        const double tolerance = input.level < 1e-30 ? 1e-37 : 2e-6 * input.level;
                        for (int c = input.nan ? 1 : 0; c < channels; ++c) {
                            double worst = 0;
                            for (int n = 0; n < total; ++n) {
                                worst = std::max(worst, std::abs(static_cast<double>(ours[c][n]) - theirs[c][n]));
                            }
                            EXPECT_LE(worst, tolerance) << "channel " << c;
                        }
                        if (input.nan) {
                            // The channel with the NaN is finite again from the next block on.
                            const int next = (nanAt / block + 1) * block;
                            EXPECT_TRUE(dsp::test::allFinite(std::vector<float>(ours[0].begin() + next, ours[0].end())));
                        }
                    }
                }
            }
        }
    }
}

} // namespace
