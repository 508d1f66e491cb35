#include "engine/capture/VarispeedInterpolator.h"

#include "engine/capture/testsupport/ToneFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000;

// Runs a sine of `hz` through the interpolator at `rate`, in blocks of the given sizes taken in turn, and returns
// the output.
std::vector<float> resampleSine(double hz, double rate, size_t outputFrames, const std::vector<uint32_t>& blocks) {
    VarispeedInterpolator interpolator;
    interpolator.prepare(1, 1024);
    std::vector<float> out(outputFrames);
    std::vector<float> in(2048);
    int64_t n = 0;
    size_t done = 0;
    for (size_t b = 0; done < outputFrames; ++b) {
        const uint32_t frames = uint32_t(std::min<size_t>(blocks[b % blocks.size()], outputFrames - done));
        const uint32_t needed = interpolator.inputFramesFor(frames, rate);
        for (uint32_t i = 0; i < needed; ++i, ++n) {
            in[i] = float(std::sin(2 * std::numbers::pi * hz * double(n) / kRate));
        }
        const float* input[] = {in.data()};
        float* output[] = {out.data() + done};
        interpolator.render(input, 1, needed, output, frames, rate);
        done += frames;
    }
    return out;
}

// Drift control moves the rate by at most 0.2 %: over that range and through the pass band, everything but the
// tone itself stays 100 dB down, and the tone comes out delayed by exactly the stated delay.
TEST(VarispeedInterpolator, ToneThroughDriftRatesKeepsProductsBelowMinus100Db) {
    const std::vector<uint32_t> blocks{256, 100, 1, 333, 512};
    for (const double rate : {0.998, 0.9995, 1.0, 1.001, 1.002}) {
        for (const double hz : {100.0, 1000.0, 5000.0, 12000.0}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << ", " << hz << " Hz");
            const auto y = resampleSine(hz, rate, 16384, blocks);
            const double w = 2 * std::numbers::pi * hz * rate / kRate;
            EXPECT_LT(capture_testsupport::fitTone([&](size_t k) { return y[k]; }, 256, y.size(), w).residualDb,
                      -100.0);
            // Output k is the input at k * rate - delay.
            double worst = 0;
            for (size_t k = 256; k < y.size(); ++k) {
                const double ideal = std::sin(2 * std::numbers::pi * hz *
                                              (double(k) * rate - VarispeedInterpolator::delayFrames()) / kRate);
                worst = std::max(worst, std::abs(y[k] - ideal));
            }
            EXPECT_LT(worst, 1e-3);
        }
    }
}

// The stream does not depend on how it is cut into blocks.
TEST(VarispeedInterpolator, BlockSizesDoNotChangeTheOutput) {
    const auto whole = resampleSine(3000, 1.0017, 4096, {1024});
    const auto pieces = resampleSine(3000, 1.0017, 4096, {1, 7, 512, 64, 3});
    for (size_t k = 0; k < whole.size(); ++k) {
        ASSERT_NEAR(whole[k], pieces[k], 1e-6f) << k;
    }
}

} // namespace
