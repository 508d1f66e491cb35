/*
 * Checks the coefficient designs against analog prototypes across the audible band, at single
 * frequencies where the gain is known in advance, and at the edges of the input range. cases()
 * pairs designs with closed-form functions of s, prototypeDb() evaluates such a function at the
 * warped frequency, and the sweep compares the result with magnitudeDbAt() of the finished
 * coefficients. No audio is filtered here; the responses come straight from the coefficients.
 */
#include "platform/audio/dsp/BiquadCoefficients.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>

namespace {

using dsp::BiquadCoefficients;
using Complex = std::complex<double>;

// A design and its analog prototype H(s), s normalized to the design frequency.
struct Case {
    std::string name;
    BiquadCoefficients design;
    std::function<Complex(Complex s)> prototype;
    // Must be the frequency handed to the design, because prototypeDb() scales s by it; a mismatch
    // would shift the whole expected curve.
    double designFrequency;
};

// The bilinear transform maps digital f onto the prototype's tan(w/2) / tan(w0/2).
double prototypeDb(const Case& c, double f, double fs) {
    const double w = 2 * std::numbers::pi * f / fs;
    const double w0 = 2 * std::numbers::pi * c.designFrequency / fs;
    // At the design frequency the ratio is 1 and s = i, so the low-pass prototype has magnitude q
    // = 2.5, about 7.96 dB. The sweep ends at 20 kHz, below Nyquist at both sample rates, so the
    // tangent stays finite and positive.
    const Complex s(0.0, std::tan(w / 2) / std::tan(w0 / 2));
    return 20 * std::log10(std::abs(c.prototype(s)));
}

std::vector<Case> cases(double fs) {
    const double q = 2.5;
    const double gain = 9.0;
    // Square root of the linear peak gain: at s = i the peaking prototype reduces to a * a, so 9
    // dB gives a = 1.679 and a * a = 2.818.
    const double a = std::pow(10.0, gain / 40);
    const double bw = 0.7;
    std::vector<Case> out;
    // The prototypes capture by value because they are called after these locals are gone.
    out.push_back({"lowPass", BiquadCoefficients::lowPass(fs, 300, q),
                   [=](Complex s) { return 1.0 / (s * s + s / q + 1.0); }, 300});
    out.push_back({"highPass", BiquadCoefficients::highPass(fs, 5000, q),
                   [=](Complex s) { return s * s / (s * s + s / q + 1.0); }, 5000});
    out.push_back({"bandPass", BiquadCoefficients::bandPass(fs, 1000, q),
                   [=](Complex s) { return (s / q) / (s * s + s / q + 1.0); }, 1000});
    out.push_back({"bandStop", BiquadCoefficients::bandStop(fs, 1000, q),
                   [=](Complex s) { return (s * s + 1.0) / (s * s + s / q + 1.0); }, 1000});
    for (double f : {40.0, 2500.0, 15000.0}) {
        // The bandwidth in octaves holds in the digital domain, so the prototype's Q depends on w0.
        const double w0 = 2 * std::numbers::pi * f / fs;
        // At 40 Hz w0 / sin(w0) is almost 1, but at 15 kHz with fs = 48000 it is 1.9635 / 0.9239 =
        // 2.13, which lowers pq markedly. The sinh argument stays far below the cap of 24 in the
        // design code, so both sides use the same value.
        const double pq = 1 / (2 * std::sinh(std::numbers::ln2 / 2 * bw * w0 / std::sin(w0)));
        out.push_back({"peaking" + std::to_string(static_cast<int>(f)), BiquadCoefficients::peaking(fs, f, gain, bw),
                       [=](Complex s) { return (s * s + s * (a / pq) + 1.0) / (s * s + s / (a * pq) + 1.0); }, f});
    }
    out.push_back({"lowShelf", BiquadCoefficients::lowShelf(fs, 90, gain, q),
                   [=](Complex s) {
                       const double k = std::sqrt(a) / q;
                       // s = 0 gives a * a, the full 9 dB; large s gives a / a = 1.
                       return a * (s * s + k * s + a) / (a * s * s + k * s + 1.0);
                   },
                   90});
    out.push_back({"highShelf", BiquadCoefficients::highShelf(fs, 3000, -gain, q),
                   [=](Complex s) {
                       // The design cuts by 9 dB, so its amplitude term is 10^(-9/40), the
                       // reciprocal of a; large s then tends to ai * ai.
                       const double ai = 1 / a;
                       const double k = std::sqrt(ai) / q;
                       return ai * (ai * s * s + k * s + 1.0) / (s * s + k * s + ai);
                   },
                   3000});
    return out;
}

TEST(BiquadCoefficients, DesignsFollowTheirAnalogPrototypesAt44And48kHz) {
    for (double fs : {44100.0, 48000.0}) {
        for (const Case& c : cases(fs)) {
            for (double f : dsp::test::logFrequencies(20, 20000, 40)) {
                EXPECT_NEAR(c.design.magnitudeDbAt(f, fs), prototypeDb(c, f, fs), 1e-6)
                    << c.name << " at " << f << " Hz, fs " << fs;
            }
        }
    }
}

TEST(BiquadCoefficients, DesignIntentAtTheDesignFrequency) {
    const double fs = 48000;
    EXPECT_NEAR(BiquadCoefficients::peaking(fs, 1000, 12, 1).magnitudeDbAt(1000, fs), 12, 1e-9);
    EXPECT_NEAR(BiquadCoefficients::peaking(fs, 1000, -12, 1).magnitudeDbAt(1000, fs), -12, 1e-9);
    // Butterworth: -3 dB at the cut-off; a resonance of r dB puts the response at r dB there.
    EXPECT_NEAR(BiquadCoefficients::lowPass(fs, 82, std::sqrt(0.5)).magnitudeDbAt(82, fs), -3.0103, 1e-3);
    EXPECT_NEAR(BiquadCoefficients::lowPass(fs, 82, BiquadCoefficients::qForResonance(0)).magnitudeDbAt(82, fs), 0,
                1e-9);
    // The magnitude at the cut-off equals Q, here 10^(6/20) = 1.995.
    EXPECT_NEAR(BiquadCoefficients::highPass(fs, 8200, BiquadCoefficients::qForResonance(6)).magnitudeDbAt(8200, fs), 6,
                1e-9);
    // Shelves reach their gain far from the corner and half of it at the corner.
    const auto low = BiquadCoefficients::lowShelf(fs, 90, 6, std::sqrt(0.5));
    EXPECT_NEAR(low.magnitudeDbAt(5, fs), 6, 0.01);
    EXPECT_NEAR(low.magnitudeDbAt(90, fs), 3, 1e-6);
    EXPECT_NEAR(low.magnitudeDbAt(10000, fs), 0, 0.01);
    const auto high = BiquadCoefficients::highShelf(fs, 3000, -6, std::sqrt(0.5));
    EXPECT_NEAR(high.magnitudeDbAt(23000, fs), -6, 0.05);
    EXPECT_NEAR(high.magnitudeDbAt(3000, fs), -3, 1e-6);
    // One octave of bandwidth: the half-gain points sit half an octave either side.
    EXPECT_NEAR(BiquadCoefficients::peaking(fs, 1000, 12, 1).magnitudeDbAt(1000 * std::sqrt(2.0), fs), 6, 0.1);
    EXPECT_NEAR(BiquadCoefficients::qForBandwidth(1.0), 1.4142, 1e-3);
}

TEST(BiquadCoefficients, ZeroGainIsTheIdentityAndFrequenciesAreClampedInsideNyquist) {
    EXPECT_TRUE(BiquadCoefficients::peaking(44100, 1000, 0, 1).isIdentity());
    EXPECT_TRUE(BiquadCoefficients::lowShelf(44100, 90, 0, 0.7).isIdentity());
    for (double f : {-10.0, 0.0, 22050.0, 1e6}) {
        const auto k = BiquadCoefficients::lowPass(44100, f, 10);
        EXPECT_TRUE(std::isfinite(k.b0) && std::isfinite(k.a1) && std::isfinite(k.a2)) << f;
        // a2 is (1 - alpha) / (1 + alpha), below 1 in magnitude while alpha is positive. Clamping
        // ensures that: 22050 and 1e6 become 22047.795 Hz, -10 and 0 become 2.205 Hz.
        EXPECT_LT(std::abs(k.a2), 1.0) << f; // poles inside the unit circle
    }
}

} // namespace
