#include "platform/audio/dsp/RealFFT.h"

#include "platform/audio/dsp/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<std::complex<double>> directDft(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t t = 0; t < n; ++t) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k * t % n) / static_cast<double>(n);
            sum += static_cast<double>(x[t]) * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

std::vector<float> randomSignal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) {
        v = dist(rng);
    }
    return x;
}

class RealFFTSizes : public ::testing::TestWithParam<int> {};

// Forward packing and scale against a DFT computed term by term: DC and Nyquist share bin 0, and every value is
// twice the DFT.
TEST_P(RealFFTSizes, ForwardIsTwiceTheDftWithDcAndNyquistPackedInBinZero) {
    const int log2n = GetParam();
    const std::size_t n = std::size_t{1} << log2n;
    const std::vector<float> x = randomSignal(n, 7u + static_cast<unsigned>(log2n));
    const auto expected = directDft(x);

    std::vector<float> re(n / 2), im(n / 2);
    dsp::SplitComplex split{re.data(), im.data()};
    dsp::splitFromInterleaved(x.data(), 2, split, 1, n / 2);
    dsp::RealFFT fft(log2n);
    fft.transform(split, dsp::RealFFT::Direction::Forward);

    const double tolerance = 1e-4 * static_cast<double>(n);
    EXPECT_NEAR(re[0], 2.0 * expected[0].real(), tolerance);
    EXPECT_NEAR(im[0], 2.0 * expected[n / 2].real(), tolerance);
    for (std::size_t k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(re[k], 2.0 * expected[k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR(im[k], 2.0 * expected[k].imag(), tolerance) << "bin " << k;
    }
}

TEST_P(RealFFTSizes, InverseOfForwardIsTwoNTimesTheSignal) {
    const int log2n = GetParam();
    const std::size_t n = std::size_t{1} << log2n;
    const std::vector<float> x = randomSignal(n, 99u);
    std::vector<float> re(n / 2), im(n / 2);
    dsp::SplitComplex split{re.data(), im.data()};
    dsp::splitFromInterleaved(x.data(), 2, split, 1, n / 2);
    dsp::RealFFT fft(log2n);
    fft.transform(split, dsp::RealFFT::Direction::Forward);
    fft.transform(split, dsp::RealFFT::Direction::Inverse);
    const double scale = 2.0 * static_cast<double>(n);
    for (std::size_t i = 0; i < n / 2; ++i) {
        EXPECT_NEAR(re[i] / scale, x[2 * i], 1e-5);
        EXPECT_NEAR(im[i] / scale, x[2 * i + 1], 1e-5);
    }
}

// 5 runs the untangling partly four bins at a time and partly one by one; 11 is the band analysers' size.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFFTSizes, ::testing::Values(1, 2, 3, 4, 5, 7, 11));

// The band analyser's view: a sine exactly on bin 64 of a 2048-point block, no window, magnitudes of the packed
// result. 2X[64] has magnitude N * amplitude; bin 0 mixes DC and Nyquist.
TEST(RealFFT, MagnitudesOfASineOnABinCentreAndOfDcAndNyquist) {
    const std::size_t n = 2048;
    std::vector<float> x(n);
    for (std::size_t t = 0; t < n; ++t) {
        x[t] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 64.0 * static_cast<double>(t) / n)) + 0.25f +
               (t % 2 == 0 ? 0.125f : -0.125f);
    }
    std::vector<float> re(n / 2), im(n / 2), mags(n / 2);
    dsp::SplitComplex split{re.data(), im.data()};
    dsp::splitFromInterleaved(x.data(), 2, split, 1, n / 2);
    dsp::RealFFT(11).transform(split, dsp::RealFFT::Direction::Forward);
    dsp::magnitudes(split, 1, mags.data(), 1, n / 2);

    EXPECT_NEAR(mags[64], 0.5 * n, 0.01);
    const double dc = 2 * 0.25 * n;
    const double nyquist = 2 * 0.125 * n;
    EXPECT_NEAR(mags[0], std::hypot(dc, nyquist), 0.01);
    EXPECT_NEAR(mags[63], 0.0, 0.01);
    EXPECT_NEAR(mags[65], 0.0, 0.01);
}

} // namespace
