#include "platform/audio/dsp/MultibandCompressorKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using dsp::MultibandCompressorKernel;

constexpr double kRate = 48000;

MultibandCompressorKernel::Settings uncompressed(std::array<double, 3> crossovers) {
    MultibandCompressorKernel::Settings s;
    s.crossovers = crossovers;
    s.thresholdsDb = {0, 0, 0, 0};
    s.headroomsDb = {20, 20, 20, 20};
    return s;
}

std::vector<float> impulse(MultibandCompressorKernel& kernel) {
    return dsp::test::impulseResponse([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, 2,
                                      1 << 16);
}

// The compressor written out plainly with exact math: four independent cascades of five sections in double
// precision, a peak follower per band on the loudest channel, the compression curve with std::exp and the gains
// with std::pow. Settings stay put, so nothing glides.
class PlainCompressor {
public:
    PlainCompressor(const MultibandCompressorKernel::Settings& s, int channels) : s_(s), channels_(channels) {
        const auto x = s.crossovers;
        const auto lp = [](double f) { return design(f, -1); };
        const auto hp = [](double f) { return design(f, 1); };
        const auto ap = [](double f) { return design(f, 0); };
        bands_ = {{{lp(x[1]), lp(x[1]), lp(x[0]), lp(x[0]), ap(x[2])},
                   {lp(x[1]), lp(x[1]), hp(x[0]), hp(x[0]), ap(x[2])},
                   {hp(x[1]), hp(x[1]), lp(x[2]), lp(x[2]), ap(x[0])},
                   {hp(x[1]), hp(x[1]), hp(x[2]), hp(x[2]), ap(x[0])}}};
        memory_.assign(static_cast<size_t>(4 * 5 * channels), {});
        const auto coefficient = [](double seconds) { return std::exp(-1.0 / (seconds * kRate)); };
        attack_ = coefficient(s.attackSeconds);
        release_ = coefficient(s.releaseSeconds);
    }

    // With `next`, the thresholds, head rooms and gains move in a straight line from frame `at` to `next`'s,
    // reached `frames` frames later.
    void process(std::vector<std::vector<float>>& x, const MultibandCompressorKernel::Settings* next = nullptr,
                 std::size_t at = 0, int frames = 1) {
        const double pre = std::pow(10.0, s_.preGainDb / 20);
        for (std::size_t n = 0; n < x[0].size(); ++n) {
            const double share = next && n >= at ? std::min(1.0, static_cast<double>(n - at + 1) / frames) : 0;
            const auto& to = next ? *next : s_;
            auto glide = [&](double from, double until) { return from + share * (until - from); };
            double out[8] = {};
            for (int b = 0; b < 4; ++b) {
                double band[8];
                double peak = 0;
                for (int c = 0; c < channels_; ++c) {
                    double v = x[c][n] * pre;
                    for (int k = 0; k < 5; ++k) {
                        v = step(bands_[b][k], memory_[(b * 5 + k) * channels_ + c], v);
                    }
                    band[c] = v;
                    peak = std::max(peak, std::abs(v));
                }
                level_[b] = peak + (peak > level_[b] ? attack_ : release_) * (level_[b] - peak);
                const double levelDb = level_[b] > 1e-6 ? 20 * std::log10(level_[b]) : -120;
                const double t = glide(s_.thresholdsDb[b], to.thresholdsDb[b]);
                const double h = glide(s_.headroomsDb[b], to.headroomsDb[b]);
                const double gainDb = levelDb > t ? t + h * (1 - std::exp(-(levelDb - t) / h)) - levelDb : 0;
                const double makeUp = glide(s_.bandGainsDb[b] + s_.postGainDb, to.bandGainsDb[b] + to.postGainDb);
                const double gain = std::pow(10.0, (gainDb + makeUp) / 20);
                for (int c = 0; c < channels_; ++c) {
                    out[c] += band[c] * gain;
                }
                lastGainDb_[b] = gainDb;
            }
            for (int c = 0; c < channels_; ++c) {
                x[c][n] = static_cast<float>(out[c]);
            }
        }
    }
    double compressionAmountDb(int band) const { return lastGainDb_[band]; }

private:
    struct Section {
        double b0, b1, b2, a1, a2;
    };
    struct Memory {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    // kind -1: low-pass, 1: high-pass, 0: all-pass; Butterworth Q, bilinear transform prewarped at f.
    static Section design(double f, int kind) {
        const double w = 2 * std::numbers::pi * f / kRate, alpha = std::sin(w) / (2 * std::numbers::sqrt2 / 2);
        const double a0 = 1 + alpha, c = std::cos(w);
        double b0 = 0, b1 = 0, b2 = 0;
        if (kind < 0) {
            b0 = b2 = (1 - c) / 2, b1 = 1 - c;
        } else if (kind > 0) {
            b0 = b2 = (1 + c) / 2, b1 = -(1 + c);
        } else {
            b0 = 1 - alpha, b1 = -2 * c, b2 = 1 + alpha;
        }
        return {b0 / a0, b1 / a0, b2 / a0, -2 * c / a0, (1 - alpha) / a0};
    }
    static double step(const Section& k, Memory& m, double x) {
        const double y = k.b0 * x + k.b1 * m.x1 + k.b2 * m.x2 - k.a1 * m.y1 - k.a2 * m.y2;
        m = {x, m.x1, y, m.y1};
        return y;
    }

    MultibandCompressorKernel::Settings s_;
    int channels_;
    std::array<std::array<Section, 5>, 4> bands_{};
    std::vector<Memory> memory_;
    double attack_ = 0, release_ = 0;
    std::array<double, 4> level_{};
    std::array<double, 4> lastGainDb_{};
};

// Noise whose loudness swells and falls by 50 dB, differently in each channel, so that every band's follower
// attacks, compresses hard and releases below its threshold several times.
std::vector<std::vector<float>> swellingNoise(int channels, std::size_t length) {
    std::vector<std::vector<float>> x;
    for (int c = 0; c < channels; ++c) {
        auto v = dsp::test::noise(length, 7 + static_cast<unsigned>(c));
        for (std::size_t n = 0; n < length; ++n) {
            const double phase = 2 * std::numbers::pi * static_cast<double>(n) / (0.37 * kRate) + c;
            v[n] = static_cast<float>(v[n] * std::pow(10.0, (-25 + 25 * std::sin(phase)) / 20));
        }
        x.push_back(std::move(v));
    }
    return x;
}

// The kernel's fast filter layout and level arithmetic give the plain compressor's output, within -130 dB of full
// scale, for any channel count and block size and across the settings the product ships.
TEST(MultibandCompressorKernel, MatchesThePlainCompressor) {
    MultibandCompressorKernel::Settings ambience; // the ambience effect's direct branch
    ambience.crossovers = {150, 1200, 5000};
    ambience.thresholdsDb = {-16, -18, -18, -20};
    ambience.headroomsDb = {14, 14, 14, 14};
    ambience.attackSeconds = 0.02;
    ambience.releaseSeconds = 0.25;
    MultibandCompressorKernel::Settings shaped; // gains everywhere, a fast attack, a thin head room
    shaped.preGainDb = 6;
    shaped.postGainDb = -3;
    shaped.crossovers = {80, 2000, 9000};
    shaped.headroomsDb = {0.5, 12, 30, 3};
    shaped.bandGainsDb = {4, -6, 2, 9};
    shaped.attackSeconds = 0.001;
    shaped.releaseSeconds = 0.05;
    const struct {
        const char* name;
        MultibandCompressorKernel::Settings settings;
        int channels;
        int block;
    } cases[] = {
        {"defaults, stereo, 240", {}, 2, 240},    {"ambience, stereo, 512", ambience, 2, 512},
        {"shaped, mono, 7", shaped, 1, 7},        {"ambience, 5.1, 480", ambience, 6, 480},
        {"shaped, three, 4096", shaped, 3, 4096}, {"defaults, stereo, 1", {}, 2, 1},
    };
    const std::size_t length = static_cast<std::size_t>(kRate);
    for (const auto& k : cases) {
        const auto input = swellingNoise(k.channels, k.block == 1 ? length / 8 : length);
        auto expected = input;
        PlainCompressor plain(k.settings, k.channels);
        plain.process(expected);
        auto actual = input;
        MultibandCompressorKernel kernel;
        kernel.prepare({kRate, std::max(k.block, 256), k.channels});
        kernel.setSettings(k.settings);
        dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, actual,
                               k.block);
        double worst = 0;
        for (int c = 0; c < k.channels; ++c) {
            for (std::size_t n = 0; n < actual[c].size(); ++n) {
                worst = std::max(worst, std::abs(static_cast<double>(actual[c][n]) - expected[c][n]));
            }
        }
        EXPECT_LT(dsp::test::toDb(worst), -130.0) << k.name;
        for (int b = 0; b < 4; ++b) {
            EXPECT_NEAR(kernel.compressionAmountDb(b), plain.compressionAmountDb(b), 1e-6) << k.name << ", band " << b;
        }
    }
}

// A burst of NaN or infinity in one channel never reaches the detectors the channels share: the other channel stays
// finite and compressed as before (its linked gain moves only by the hit channel's level missing for a while), and
// the hit channel is finite again from the next block on.
TEST(MultibandCompressorKernel, ABadChannelNeverReachesTheOther) {
    constexpr int kBlock = 240;
    const std::size_t length = static_cast<std::size_t>(kRate / 2);
    const std::size_t from = 4800, to = 4900;
    const auto clean = swellingNoise(2, length);
    auto run = [&](std::vector<std::vector<float>> x) {
        MultibandCompressorKernel kernel;
        kernel.prepare({kRate, kBlock, 2});
        kernel.setSettings({});
        dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, kBlock);
        return x;
    };
    const auto expected = run(clean);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (int hit : {0, 1}) {
            auto input = clean;
            std::fill(input[hit].begin() + from, input[hit].begin() + to, bad);
            const auto out = run(input);
            EXPECT_TRUE(dsp::test::allFinite(out[1 - hit])) << bad << " in channel " << hit;
            double worst = 0;
            for (std::size_t n = 0; n < length; ++n) {
                worst = std::max(worst, std::abs(static_cast<double>(out[1 - hit][n]) - expected[1 - hit][n]));
            }
            EXPECT_LT(worst, 0.02 * dsp::test::peakAbs(expected[1 - hit])) << bad << " in channel " << hit;
            const std::size_t next = (to / kBlock + 1) * kBlock;
            EXPECT_TRUE(dsp::test::allFinite(std::vector<float>(out[hit].begin() + next, out[hit].end())))
                << bad << " in channel " << hit;
        }
    }
}

// New thresholds, head rooms and gains glide in a straight line over the block they arrive in, whatever the level
// does meanwhile: the curve never waits for the block's end, so raising or lowering a threshold across the level
// makes no step.
TEST(MultibandCompressorKernel, NewCurvesGlideOverOneBlock) {
    constexpr int kBlock = 240;
    MultibandCompressorKernel::Settings before;
    before.bandGainsDb = {0, 2, -3, 1};
    MultibandCompressorKernel::Settings softer = before; // higher thresholds, more head room, more gain
    softer.thresholdsDb = {-12, -20, -15, -30};
    softer.headroomsDb = {9, 14, 8, 9};
    softer.bandGainsDb = {3, 4, 0, 2};
    softer.postGainDb = 1.5;
    MultibandCompressorKernel::Settings harder = before; // the other way
    harder.thresholdsDb = {-40, -45, -50, -48};
    harder.headroomsDb = {2, 4, 1, 3};
    harder.postGainDb = -4;
    const std::size_t length = static_cast<std::size_t>(kRate / 2);
    const auto input = swellingNoise(2, length);
    // At the swell's loudest, on its way down and near its quietest.
    for (const std::size_t at : {20 * kBlock, 40 * kBlock, 60 * kBlock}) {
        for (const auto& [name, after] : {std::pair{"softer", softer}, std::pair{"harder", harder}}) {
            auto expected = input;
            PlainCompressor(before, 2).process(expected, &after, at, kBlock);
            auto x = input;
            MultibandCompressorKernel kernel;
            kernel.prepare({kRate, kBlock, 2});
            kernel.setSettings(before);
            for (std::size_t offset = 0; offset < length; offset += kBlock) {
                if (offset == at) {
                    kernel.setSettings(after);
                }
                float* ch[] = {x[0].data() + offset, x[1].data() + offset};
                kernel.process(ch, 2, kBlock);
            }
            double worst = 0;
            for (int c = 0; c < 2; ++c) {
                for (std::size_t n = 0; n < length; ++n) {
                    worst = std::max(worst, std::abs(static_cast<double>(x[c][n]) - expected[c][n]));
                }
            }
            EXPECT_LT(dsp::test::toDb(worst), -130.0) << name << " at " << at;
        }
    }
}

// Below every threshold and with flat band gains the bands sum to an all-pass, whatever the crossovers.
TEST(MultibandCompressorKernel, BandsSumFlatWithoutCompression) {
    for (auto crossovers : {std::array<double, 3>{120, 700, 3000}, std::array<double, 3>{3000, 3000, 3000},
                            std::array<double, 3>{5000, 200, 1000}}) {
        MultibandCompressorKernel kernel;
        kernel.prepare({kRate, 512, 2});
        auto s = uncompressed(crossovers);
        s.preGainDb = -40; // keeps the impulse far below the thresholds
        s.postGainDb = 40;
        kernel.setSettings(s);
        const auto h = impulse(kernel);
        for (double f : dsp::test::logFrequencies(20, 20000, 31)) {
            EXPECT_NEAR(dsp::test::responseDbAt(h, f, kRate), 0.0, 0.01)
                << f << " Hz, crossovers " << crossovers[0] << "/" << crossovers[1] << "/" << crossovers[2];
        }
    }
}

TEST(MultibandCompressorKernel, BandGainRaisesItsBand) {
    MultibandCompressorKernel kernel;
    kernel.prepare({kRate, 512, 2});
    auto s = uncompressed({120, 700, 3000});
    s.preGainDb = -40;
    s.postGainDb = 40;
    s.bandGainsDb = {0, 6, 0, -6};
    kernel.setSettings(s);
    const auto h = impulse(kernel);
    EXPECT_NEAR(dsp::test::responseDbAt(h, 290, kRate), 6.0, 0.5);
    EXPECT_NEAR(dsp::test::responseDbAt(h, 12000, kRate), -6.0, 0.3);
    EXPECT_NEAR(dsp::test::responseDbAt(h, 30, kRate), 0.0, 0.3);
}

// A full-scale tone in the top band is pulled down by that band's curve (at the level its peak follower reads,
// between the tone's peak and 6 dB under it); a quiet tone in the bottom band passes at its own level.
TEST(MultibandCompressorKernel, EachBandCompressesOnItsOwnLevel) {
    auto run = [](const std::vector<float>& signal, MultibandCompressorKernel& kernel) {
        std::vector<std::vector<float>> x{signal, signal};
        dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, 512);
        return x[0];
    };
    const std::size_t length = 2 * static_cast<std::size_t>(kRate);
    auto curve = [](double level) { return -36 + 7.5 * (1 - std::exp(-(level + 36) / 7.5)) - level; };

    MultibandCompressorKernel loud;
    loud.prepare({kRate, 512, 2});
    loud.setSettings({}); // thresholds -22 -32 -33 -36, head rooms 5 12 5 7.5
    const auto out = run(dsp::test::sine(16000, kRate, length, 1.0), loud);
    const double amount = loud.compressionAmountDb(3);
    EXPECT_LE(amount, curve(-6.0));
    EXPECT_GE(amount, curve(0.0));
    EXPECT_EQ(loud.compressionAmountDb(0), 0.0);
    EXPECT_NEAR(dsp::test::toDb(dsp::test::rms(out, length / 2, length) * std::sqrt(2.0)), amount, 0.5);

    MultibandCompressorKernel quiet;
    quiet.prepare({kRate, 512, 2});
    quiet.setSettings({});
    const auto soft = run(dsp::test::sine(50, kRate, length, 0.01), quiet);
    EXPECT_NEAR(dsp::test::toDb(dsp::test::rms(soft, length / 2, length) * std::sqrt(2.0)), -40.0, 0.1);
    EXPECT_EQ(quiet.compressionAmountDb(0), 0.0);
}

// While compressing, a crossover moved past its neighbours, in one jump or dragged block by block, never makes the
// output louder than the input: the crossovers stay in order while they glide, so no two bands pass the same
// region with different gains.
TEST(MultibandCompressorKernel, CrossoverMovedOutOfOrderNeverSwellsAboveTheInput) {
    constexpr int kBlock = 512;
    const std::size_t settle = static_cast<std::size_t>(kRate);
    const std::size_t watch = static_cast<std::size_t>(kRate / 2);
    const std::array<double, 3> start{120, 700, 3000};
    for (auto moved : {std::array<double, 3>{20000, 700, 3000}, std::array<double, 3>{120, 700, 20},
                       std::array<double, 3>{120, 20000, 3000}, std::array<double, 3>{120, 20, 3000},
                       std::array<double, 3>{20000, 20, 20}}) {
        for (bool drag : {false, true}) {
            // Tones, not noise: the bands' all-pass reshapes the peaks of a broadband signal even at rest.
            for (double tone : {300.0, 1000.0, 5000.0}) {
                MultibandCompressorKernel kernel;
                kernel.prepare({kRate, kBlock, 1});
                kernel.setSettings({});
                const auto input = dsp::test::sine(tone, kRate, settle + watch, 0.25);
                auto x = input;
                for (std::size_t at = 0; at < x.size(); at += kBlock) {
                    if (at >= settle) {
                        // A drag goes geometrically over a quarter of a second, one step per block.
                        const double t = drag ? std::min(1.0, static_cast<double>(at - settle) / (kRate / 4)) : 1.0;
                        MultibandCompressorKernel::Settings s;
                        for (int k = 0; k < 3; ++k) {
                            s.crossovers[k] = start[k] * std::pow(moved[k] / start[k], t);
                        }
                        kernel.setSettings(s);
                    }
                    float* ch[] = {x.data() + at};
                    kernel.process(ch, 1, static_cast<int>(std::min<std::size_t>(kBlock, x.size() - at)));
                }
                EXPECT_LE(dsp::test::peakAbs(x, settle, settle + watch), dsp::test::peakAbs(input) * 1.05)
                    << tone << " Hz" << (drag ? " dragged" : " jumped") << " to " << moved[0] << "/" << moved[1] << "/"
                    << moved[2];
            }
        }
    }
}

} // namespace
