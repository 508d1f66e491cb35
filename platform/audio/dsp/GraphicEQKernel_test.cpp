/*
 * Checks the equalizer from outside: gains go in through setBandGain(), an impulse goes through
 * process(), and the response is read in dB at chosen frequencies. Gains are set before the first
 * block, so they apply at once and no glide colours the measurement. The clamping test processes
 * nothing and reads the stored gains back.
 */
#include "platform/audio/dsp/GraphicEQKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using dsp::GraphicEQKernel;

// 65536 samples last about 1.4 s at 48 kHz, long enough to resolve the lowest band at 20 Hz.
std::vector<float> measure(GraphicEQKernel& kernel, int channels = 2) {
    return dsp::test::impulseResponse([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); },
                                      channels, 1 << 16);
}

TEST(GraphicEQKernel, AllZeroGainsPassTheSignalUnchanged) {
    for (double fs : {44100.0, 48000.0}) {
        GraphicEQKernel kernel;
        kernel.prepare({fs, 512, 2});
        std::vector<std::vector<float>> x{dsp::test::noise(8192, 5), dsp::test::noise(8192, 6)};
        const auto original = x;
        dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, 512);
        // Exact equality can hold because a flat setting yields identity sections rather than
        // bells of 0 dB.
        EXPECT_EQ(x, original);
        const auto h = measure(kernel);
        for (double f : dsp::test::logFrequencies(20, 20000, 31)) {
            EXPECT_NEAR(dsp::test::responseDbAt(h, f, fs), 0.0, 0.01);
        }
    }
}

// One band raised by 12 dB peaks at that band's centre (nearer to it than to either neighbour) at about 12 dB.
TEST(GraphicEQKernel, OneBandAtPlusTwelvePeaksAtItsCentre) {
    const auto& centres = dsp::GraphicEQDesign::centres();
    for (double fs : {44100.0, 48000.0}) {
        for (int band : {0, 4, 12, 17, 24, 29, 30}) {
            GraphicEQKernel kernel;
            kernel.prepare({fs, 512, 1});
            kernel.setBandGain(band, 12);
            const auto h = measure(kernel, 1);
            double best = -100, bestFrequency = 0;
            // The cap matters for the top two bands: 1.5 times 20 kHz is 30 kHz, beyond Nyquist at
            // both rates.
            for (double f :
                 dsp::test::logFrequencies(centres[band] / 1.5, std::min(centres[band] * 1.5, 20000.0), 200)) {
                const double db = dsp::test::responseDbAt(h, f, fs);
                if (db > best) {
                    best = db;
                    bestFrequency = f;
                }
            }
            // Neighbouring centres lie a third of an octave apart, so a sixth is the halfway
            // point.
            EXPECT_NEAR(std::log2(bestFrequency / centres[band]), 0.0, 1.0 / 6.0) << "band " << band << " fs " << fs;
            EXPECT_NEAR(best, 12.0, 0.5) << "band " << band;
            EXPECT_NEAR(dsp::test::responseDbAt(h, centres[band], fs), 12.0, 0.5) << "band " << band;
        }
    }
}

// The summed response tracks arbitrary settings at the band centres, and the bands beyond the 31st are ignored.
TEST(GraphicEQKernel, SummedResponseTracksTheBandGains) {
    const auto& centres = dsp::GraphicEQDesign::centres();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> gain(-12, 12);
    for (double fs : {44100.0, 48000.0}) {
        GraphicEQKernel kernel;
        kernel.prepare({fs, 512, 2});
        std::array<float, 31> gains{};
        for (int k = 0; k < 31; ++k) {
            // Eight adjacent bands at 6 dB are the case where overlapping bells would pile up if
            // each simply took its band's gain.
            gains[k] = k < 8 ? 6.0f : gain(rng);
            kernel.setBandGain(k, gains[k]);
        }
        kernel.setBandGain(31, 12);
        const auto h = measure(kernel);
        for (int k = 0; k < 31; ++k) {
            // The tolerance is wide since 31 section gains are fitted to 61 points, which least
            // squares meets only approximately.
            EXPECT_NEAR(dsp::test::responseDbAt(h, centres[k], fs), gains[k], 1.0) << "band " << k << " fs " << fs;
        }
    }
}

TEST(GraphicEQKernel, GainsAreClampedToTheBandRange) {
    GraphicEQKernel kernel;
    kernel.prepare({44100, 512, 2});
    kernel.setBandGain(3, 40);
    kernel.setBandGain(4, -96);
    EXPECT_EQ(kernel.bandGain(3), GraphicEQKernel::kMaximumGainDb);
    EXPECT_EQ(kernel.bandGain(4), GraphicEQKernel::kMinimumGainDb);
}

} // namespace
