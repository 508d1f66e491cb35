#include "platform/audio/dsp/MultibandCompressorKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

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
