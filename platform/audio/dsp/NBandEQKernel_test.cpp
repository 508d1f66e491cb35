/*
 * Compares the kernel's measured frequency response with analog formulas evaluated separately,
 * then checks how bands combine, that a flat setting is exact, and that extreme settings stay
 * stable. The response tests feed an impulse through process and read the level at logarithmically
 * spaced frequencies. Settings are made after prepare and before the first block, so the kernel
 * starts at them and no glide enters the measurement.
 */
#include "platform/audio/dsp/NBandEQKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace {

using dsp::NBandEQKernel;
using FilterType = NBandEQKernel::FilterType;
using Complex = std::complex<double>;

// The analog prototype of each filter type, written from the textbook forms rather than from the kernel's code.
double analogDb(const NBandEQKernel::Band& b, double f, double fs) {
    // The band frequency as an angle per sample; at 3000 Hz and 48000 Hz it is about 0.393
    // radians.
    const double w0 = 2 * std::numbers::pi * b.frequency / fs;
    // The tangents apply the frequency warping of the bilinear transform, scaled so that f equal
    // to the band frequency gives s = j. The analog formulas can then be compared directly with a
    // digital filter, even near Nyquist.
    const Complex s(0.0, std::tan(std::numbers::pi * f / fs) / std::tan(w0 / 2));
    // The square root of the linear gain, because the peaking and shelf forms apply it twice. For
    // 9 dB, a is about 1.679 and its square 2.818, which is 9 dB again.
    const double a = std::pow(10.0, b.gainDb / 40);
    // One octave gives 2 * sinh(0.3466) = 0.7071, so a Q of about 1.414.
    const double qFromOctaves = 1 / (2 * std::sinh(std::numbers::ln2 / 2 * b.bandwidthOctaves));
    // The factor w0 / sin(w0) makes up for the narrowing of a band by the warping. It is close to
    // 1 at low frequencies and about 1.026 for 3000 Hz at 48000 Hz.
    const double qDigital = 1 / (2 * std::sinh(std::numbers::ln2 / 2 * b.bandwidthOctaves * w0 / std::sin(w0)));
    const double butterworth = std::sqrt(0.5);
    auto lowShelf = [&](double q) {
        // At s = 0 this is a * a, the full shelf gain; for large s it tends to a / a = 1, so high
        // frequencies are unchanged.
        return a * (s * s + std::sqrt(a) / q * s + a) / (a * s * s + std::sqrt(a) / q * s + 1.0);
    };
    auto highShelf = [&](double q) {
        // The mirror image of the low shelf: 1 at s = 0 and a * a for large s.
        return a * (a * s * s + std::sqrt(a) / q * s + 1.0) / (s * s + std::sqrt(a) / q * s + a);
    };
    auto poles = [&](double q) { return s * s + s / q + 1.0; };
    Complex h;
    switch (b.type) {
    case FilterType::Parametric:
        // At the centre s = j the terms s * s + 1 cancel and the ratio left is a * a, the full
        // band gain.
        h = (s * s + s * (a / qDigital) + 1.0) / (s * s + s / (a * qDigital) + 1.0);
        break;
    case FilterType::ButterworthLowPass:
        h = 1.0 / poles(butterworth);
        break;
    case FilterType::ButterworthHighPass:
        h = s * s / poles(butterworth);
        break;
    case FilterType::ResonantLowPass:
        h = 1.0 / poles(qFromOctaves);
        break;
    case FilterType::ResonantHighPass:
        h = s * s / poles(qFromOctaves);
        break;
    case FilterType::BandPass:
        // At s = j the numerator and the denominator are both j / qDigital, so the centre passes
        // at 0 dB.
        h = (s / qDigital) / poles(qDigital);
        break;
    case FilterType::BandStop:
        h = (s * s + 1.0) / poles(qDigital);
        break;
    case FilterType::LowShelf:
        h = lowShelf(butterworth);
        break;
    case FilterType::HighShelf:
        h = highShelf(butterworth);
        break;
    case FilterType::ResonantLowShelf:
        h = lowShelf(qFromOctaves);
        break;
    case FilterType::ResonantHighShelf:
        h = highShelf(qFromOctaves);
        break;
    }
    return 20 * std::log10(std::abs(h));
}

std::vector<float> measure(NBandEQKernel& kernel) {
    // The response is 131072 samples long, almost three seconds at 44.1 kHz, which gives the
    // ringing of a narrow 30 Hz band time to die away.
    return dsp::test::impulseResponse([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, 2,
                                      1 << 17);
}

TEST(NBandEQKernel, EveryFilterTypeWithinATenthOfADecibelOfItsAnalyticResponse) {
    // All eleven types appear, the parametric one twice to cover a boost and a cut. Gain is 0
    // where the type does not use it, and the bandwidth of the Butterworth and plain shelf types
    // has no influence.
    const NBandEQKernel::Band bands[] = {
        {FilterType::Parametric, 30, 9, 0.4, false},
        {FilterType::Parametric, 3000, -12, 2.0, false},
        {FilterType::ButterworthLowPass, 250, 0, 1, false},
        {FilterType::ButterworthHighPass, 60, 0, 1, false},
        {FilterType::ResonantLowPass, 5000, 0, 0.3, false},
        {FilterType::ResonantHighPass, 200, 0, 2.5, false},
        {FilterType::BandPass, 1000, 0, 1.0, false},
        {FilterType::BandStop, 700, 0, 0.5, false},
        {FilterType::LowShelf, 90, 6, 1, false},
        {FilterType::HighShelf, 3000, -6, 1, false},
        {FilterType::ResonantLowShelf, 150, -9, 0.5, false},
        {FilterType::ResonantHighShelf, 8000, 4, 0.25, false},
    };
    for (double fs : {44100.0, 48000.0}) {
        for (const auto& band : bands) {
            // A new kernel for each band keeps filter memory and settings from one case out of the
            // next.
            NBandEQKernel kernel;
            kernel.prepare({fs, 512, 2}, 16);
            // Leaves one of the 16 bands in use, so the measured response is that of the band
            // under test alone.
            kernel.setBandCount(1);
            kernel.setBand(0, band);
            const auto h = measure(kernel);
            for (double f : dsp::test::logFrequencies(20, 20000, 31)) {
                EXPECT_NEAR(dsp::test::responseDbAt(h, f, fs), analogDb(band, f, fs), 0.1)
                    << "type " << static_cast<int>(band.type) << " at " << f << " Hz, fs " << fs;
            }
        }
    }
}

// Bands stack, the global gain adds, bypassed bands and bands beyond the count are flat.
TEST(NBandEQKernel, BandsStackWithTheGlobalGainAndSkipBypassedOrUncountedBands) {
    const double fs = 48000;
    NBandEQKernel kernel;
    kernel.prepare({fs, 512, 1}, 8);
    kernel.setBandCount(3);
    const NBandEQKernel::Band low{FilterType::LowShelf, 90, 6, 1, false};
    const NBandEQKernel::Band mid{FilterType::Parametric, 900, -4, 2, false};
    kernel.setBand(0, low);
    kernel.setBand(1, mid);
    // This band and the next would each add up to 12 dB if they were wrongly active, far outside
    // the tolerance.
    kernel.setBand(2, {FilterType::HighShelf, 3000, 12, 1, true});   // bypassed
    kernel.setBand(3, {FilterType::Parametric, 5000, 12, 1, false}); // beyond the count
    kernel.setGlobalGain(-3);
    const auto h = dsp::test::impulseResponse(
        [&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, 1, 1 << 16);
    for (double f : dsp::test::logFrequencies(20, 20000, 20)) {
        // Sections in series multiply their responses, so in decibels the two bands and the global
        // gain add.
        EXPECT_NEAR(dsp::test::responseDbAt(h, f, fs), analogDb(low, f, fs) + analogDb(mid, f, fs) - 3, 0.1) << f;
    }
}

TEST(NBandEQKernel, FlatWhenAllBandsAreBypassed) {
    NBandEQKernel kernel;
    kernel.prepare({44100, 512, 2}, 16);
    std::vector<std::vector<float>> x{dsp::test::noise(4096, 1), dsp::test::noise(4096, 2)};
    const auto original = x;
    dsp::test::runInBlocks([&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, 512);
    // Exact equality, not a tolerance: bypassed bands must become identity sections and the unity
    // gain must not alter a sample.
    EXPECT_EQ(x, original);
}

} // namespace

// The corners of the unit's declared ranges (20 Hz to 24 kHz, 0.05 to 5 octaves, -96 to +24 dB), and the band just
// under Nyquist where the bandwidth term used to overflow: every type gives a finite, stable section, and a
// full-scale signal through it stays finite.
TEST(NBandEQKernel, DeclaredRangeCornersGiveFiniteStableSectionsAtEveryRate) {
    // Made once and copied for each case, because process works in place.
    const auto input = dsp::test::noise(4096, 5, 1.0);
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        // At 44.1 kHz Nyquist is 22050 Hz, so 23990 and 24000 lie above it and the design has to
        // cope with them; at 48 kHz, 24000 is Nyquist itself.
        for (double frequency : {20.0, 22049.0, 23990.0, 24000.0, rate / 2 - 1}) {
            for (double bandwidth : {0.05, 5.0}) {
                for (double gain : {-96.0, 24.0}) {
                    for (int type = 0; type < NBandEQKernel::kFilterTypeCount; ++type) {
                        // Bypass must be false here, or design would return the identity section
                        // and the checks would prove nothing.
                        const NBandEQKernel::Band band{static_cast<FilterType>(type), frequency, gain, bandwidth,
                                                       false};
                        const auto c = NBandEQKernel::design(band, rate);
                        const std::string where = "rate " + std::to_string(rate) + " f " + std::to_string(frequency) +
                                                  " bw " + std::to_string(bandwidth) + " gain " + std::to_string(gain) +
                                                  " type " + std::to_string(type);
                        ASSERT_TRUE(std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) &&
                                    std::isfinite(c.a1) && std::isfinite(c.a2))
                            << where;
                        // Both poles inside the unit circle (the stability triangle of a second-order section).
                        EXPECT_LT(std::abs(c.a2), 1.0) << where;
                        EXPECT_LT(std::abs(c.a1), 1.0 + c.a2) << where;

                        NBandEQKernel kernel;
                        kernel.prepare({rate, 512, 1}, 1);
                        // No setBandCount is needed: the first prepare puts all bands in use, here
                        // the single one.
                        kernel.setBand(0, band);
                        std::vector<std::vector<float>> x{input};
                        dsp::test::runInBlocks(
                            [&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, x, 512);
                        ASSERT_TRUE(dsp::test::allFinite(x[0])) << where;
                    }
                }
            }
        }
    }
}
