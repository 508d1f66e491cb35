#include "platform/audio/dsp/BiquadCoefficients.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace dsp {
namespace {

constexpr double kMinimumQ = 0.01;

// Angular frequency, kept a hair inside (0, pi) so tan/sin never degenerate.
double omega(double sampleRate, double frequency) {
    const double nyquist = 0.5 * sampleRate;
    const double f = std::clamp(frequency, 1e-4 * nyquist, 0.9999 * nyquist);
    return 2.0 * std::numbers::pi * f / sampleRate;
}

// A section that came out non-finite (a design pushed past where its formula holds) passes the signal instead:
// a NaN coefficient would turn every later sample into NaN, however clean the filter memory is kept.
BiquadCoefficients normalize(double b0, double b1, double b2, double a0, double a1, double a2) {
    const BiquadCoefficients c{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    if (!std::isfinite(c.b0) || !std::isfinite(c.b1) || !std::isfinite(c.b2) || !std::isfinite(c.a1) ||
        !std::isfinite(c.a2)) {
        return BiquadCoefficients::identity();
    }
    return c;
}

// sinh of the bandwidth term (ln 2 / 2) bw w / sin(w), the digitally corrected bandwidth of a bell or band filter.
// Near Nyquist w / sin(w) grows without bound and the term overflows; past about 24 the bandwidth already spans
// everything the band can reach, so the term stops there and alpha stays finite.
double bandwidthSinh(double w, double bandwidthOctaves) {
    constexpr double kLargestTerm = 24.0;
    const double bw = std::clamp(bandwidthOctaves, 1e-3, 1e3);
    return std::sinh(std::min(std::numbers::ln2 / 2.0 * bw * w / std::sin(w), kLargestTerm));
}

} // namespace

double BiquadCoefficients::qForBandwidthAt(double sampleRate, double frequency, double bandwidthOctaves) {
    return 1.0 / (2.0 * bandwidthSinh(omega(sampleRate, frequency), bandwidthOctaves));
}

double BiquadCoefficients::qForBandwidth(double bandwidthOctaves) {
    const double bw = std::max(bandwidthOctaves, 1e-3);
    return 1.0 / (2.0 * std::sinh(std::numbers::ln2 / 2.0 * bw));
}

double BiquadCoefficients::qForResonance(double resonanceDb) {
    return std::pow(10.0, resonanceDb / 20.0);
}

BiquadCoefficients BiquadCoefficients::lowPass(double sampleRate, double frequency, double q) {
    const double w = omega(sampleRate, frequency);
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(q, kMinimumQ));
    return normalize((1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::highPass(double sampleRate, double frequency, double q) {
    const double w = omega(sampleRate, frequency);
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(q, kMinimumQ));
    return normalize((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::bandPass(double sampleRate, double frequency, double q) {
    const double w = omega(sampleRate, frequency);
    const double alpha = std::sin(w) / (2.0 * std::max(q, kMinimumQ));
    return normalize(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::bandStop(double sampleRate, double frequency, double q) {
    const double w = omega(sampleRate, frequency);
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(q, kMinimumQ));
    return normalize(1, -2 * cw, 1, 1 + alpha, -2 * cw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::allPass(double sampleRate, double frequency, double q) {
    const double w = omega(sampleRate, frequency);
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(q, kMinimumQ));
    return normalize(1 - alpha, -2 * cw, 1 + alpha, 1 + alpha, -2 * cw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::peaking(double sampleRate, double frequency, double gainDb,
                                               double bandwidthOctaves) {
    if (gainDb == 0) {
        return identity();
    }
    const double w = omega(sampleRate, frequency);
    const double sw = std::sin(w);
    const double cw = std::cos(w);
    const double a = std::pow(10.0, gainDb / 40.0);
    // The w / sin(w) term keeps the digital bandwidth at the requested octaves despite the bilinear warping.
    const double alpha = sw * bandwidthSinh(w, bandwidthOctaves);
    return normalize(1 + alpha * a, -2 * cw, 1 - alpha * a, 1 + alpha / a, -2 * cw, 1 - alpha / a);
}

BiquadCoefficients BiquadCoefficients::lowShelf(double sampleRate, double frequency, double gainDb, double q) {
    if (gainDb == 0) {
        return identity();
    }
    const double w = omega(sampleRate, frequency);
    const double cw = std::cos(w);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double twoSqrtAAlpha = 2.0 * std::sqrt(a) * std::sin(w) / (2.0 * std::max(q, kMinimumQ));
    return normalize(a * ((a + 1) - (a - 1) * cw + twoSqrtAAlpha), 2 * a * ((a - 1) - (a + 1) * cw),
                     a * ((a + 1) - (a - 1) * cw - twoSqrtAAlpha), (a + 1) + (a - 1) * cw + twoSqrtAAlpha,
                     -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - twoSqrtAAlpha);
}

BiquadCoefficients BiquadCoefficients::highShelf(double sampleRate, double frequency, double gainDb, double q) {
    if (gainDb == 0) {
        return identity();
    }
    const double w = omega(sampleRate, frequency);
    const double cw = std::cos(w);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double twoSqrtAAlpha = 2.0 * std::sqrt(a) * std::sin(w) / (2.0 * std::max(q, kMinimumQ));
    return normalize(a * ((a + 1) + (a - 1) * cw + twoSqrtAAlpha), -2 * a * ((a - 1) + (a + 1) * cw),
                     a * ((a + 1) + (a - 1) * cw - twoSqrtAAlpha), (a + 1) - (a - 1) * cw + twoSqrtAAlpha,
                     2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - twoSqrtAAlpha);
}

double BiquadCoefficients::magnitudeAt(double frequency, double sampleRate) const {
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

double BiquadCoefficients::magnitudeDbAt(double frequency, double sampleRate) const {
    return 20.0 * std::log10(std::max(magnitudeAt(frequency, sampleRate), 1e-30));
}

} // namespace dsp
