#include "platform/audio/dsp/GraphicEQDesign.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace dsp {
namespace {

// The bells are measured at this gain to build the interaction matrix.
constexpr double kPrototypeGainDb = 12.0;
// Fitted section gains beyond this are not useful and would only sharpen ripple.
constexpr double kMaximumSectionGainDb = 40.0;
// Keeps the normal equations well conditioned when bands near Nyquist barely differ.
constexpr double kRidge = 1e-6;

typedef double Doubles __attribute__((vector_size(32)));
typedef long long Longs __attribute__((vector_size(32)));

#if defined(__x86_64__)
#define ORVO_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORVO_WIDE_CLONES
#endif

} // namespace

const std::array<double, GraphicEQDesign::kBands>& GraphicEQDesign::centres() {
    static const std::array<double, kBands> values{20,   25,   31.5, 40,   50,   63,    80,    100,   125,  160,  200,
                                                   250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                                                   3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    return values;
}

// Eight running sums, so that the additions do not wait on one another as one sum's would.
ORVO_WIDE_CLONES double GraphicEQDesign::dot(const double* a, const double* b, int n) noexcept {
    Doubles low{}, high{};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        Doubles a0, a1, b0, b1;
        std::memcpy(&a0, a + i, sizeof a0);
        std::memcpy(&a1, a + i + 4, sizeof a1);
        std::memcpy(&b0, b + i, sizeof b0);
        std::memcpy(&b1, b + i + 4, sizeof b1);
        low += a0 * b0;
        high += a1 * b1;
    }
    double rest = 0;
    for (; i < n; ++i) {
        rest += a[i] * b[i];
    }
    const Doubles sum = low + high;
    return ((sum[0] + sum[1]) + (sum[2] + sum[3])) + rest;
}

// The fast base-2 logarithm of FastMath.h, four points at a time.
ORVO_WIDE_CLONES void GraphicEQDesign::fillLogRatio(const double (&numerator)[3], const double (&denominator)[3],
                                                    double scale, const double* cosines, const double* cosines2,
                                                    double* out, int count) noexcept {
    for (int m = 0; m + 4 <= count; m += 4) {
        Doubles cw, c2w;
        std::memcpy(&cw, cosines + m, sizeof cw);
        std::memcpy(&c2w, cosines2 + m, sizeof c2w);
        const Doubles power = (numerator[0] + numerator[1] * cw + numerator[2] * c2w) /
                              (denominator[0] + denominator[1] * cw + denominator[2] * c2w);
        Longs bits = (Longs)power;
        Longs exponent = ((bits >> 52) & 0x7ff) - 1023;
        bits = (bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL; // mantissa in [1, 2)
        Doubles mantissa = (Doubles)bits;
        // Folded into [sqrt(1/2), sqrt(2)) so that the series converges fast.
        const Longs fold = mantissa > 1.4142135623730951;
        mantissa = fold ? mantissa * 0.5 : mantissa;
        exponent -= fold; // true is -1
        const Doubles t = (mantissa - 1.0) / (mantissa + 1.0);
        const Doubles t2 = t * t;
        const Doubles series =
            t * (2.0 + t2 * (2.0 / 3 + t2 * (2.0 / 5 + t2 * (2.0 / 7 + t2 * (2.0 / 9 + t2 * (2.0 / 11))))));
        // A small integer as a double: added to the bits of 1.5 * 2^52 (whose last bit weighs 1, either sign
        // staying in its binade), then that taken off.
        const Doubles whole = (Doubles)(exponent + 0x4338000000000000LL) - 6755399441055744.0;
        const Doubles result = scale * (whole + series * 1.4426950408889634);
        std::memcpy(out + m, &result, sizeof result);
    }
}

void GraphicEQDesign::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    const auto& f = centres();
    activeBands_ = 0;
    while (activeBands_ < kBands && f[activeBands_] < 0.95 * 0.5 * sampleRate) {
        ++activeBands_;
    }
    const int n = activeBands_;
    // Band centres and the points midway between them.
    points_ = std::max(2 * n - 1, 0);
    pointFrequencies_.assign(static_cast<size_t>(points_), 0.0);
    for (int k = 0; k < n; ++k) {
        pointFrequencies_[2 * k] = f[k];
        if (k + 1 < n) {
            pointFrequencies_[2 * k + 1] = std::sqrt(f[k] * f[k + 1]);
        }
    }

    stride_ = (points_ + 7) / 8 * 8;
    // Padded with cos 0: finite responses, cleared after each use.
    pointCos_.assign(static_cast<size_t>(stride_), 1.0);
    pointCos2_.assign(static_cast<size_t>(stride_), 1.0);
    for (int m = 0; m < points_; ++m) {
        const double w = 2.0 * std::numbers::pi * pointFrequencies_[m] / sampleRate;
        pointCos_[m] = std::cos(w);
        pointCos2_[m] = std::cos(2.0 * w);
    }
    targets_.assign(static_cast<size_t>(stride_), 0.0);
    fitted_.assign(kBands, 0.0);
    matrix_.assign(static_cast<size_t>(n * stride_), 0.0);
    normal_.assign(static_cast<size_t>(n * n), 0.0);
    rhs_.assign(static_cast<size_t>(n), 0.0);
    prototypeInverse_.assign(static_cast<size_t>(n * stride_), 0.0);
    if (n == 0) {
        return;
    }
    // Least-squares inverse at the prototype gain: column m of the result answers a unit target at point m.
    for (int k = 0; k < n; ++k) {
        for (int m = 0; m < points_; ++m) {
            matrix_[k * stride_ + m] = bellDb(k, kPrototypeGainDb, m) / kPrototypeGainDb;
        }
    }
    std::vector<double> unit(static_cast<size_t>(stride_), 0.0);
    std::vector<double> column(static_cast<size_t>(n), 0.0);
    for (int m = 0; m < points_; ++m) {
        std::fill(unit.begin(), unit.end(), 0.0);
        unit[m] = 1.0;
        solveNormalEquations(matrix_.data(), unit.data(), column.data());
        for (int k = 0; k < n; ++k) {
            prototypeInverse_[k * stride_ + m] = column[k];
        }
    }
}

double GraphicEQDesign::bellDb(int band, double gainDb, int point) const noexcept {
    return BiquadCoefficients::peaking(sampleRate_, centres()[band], gainDb, kBandwidthOctaves)
        .magnitudeDbAt(pointFrequencies_[point], sampleRate_);
}

// Solves (A^T A + ridge) x = A^T t by Cholesky; A is points_ x activeBands_, stored band by band (a row of
// `stride_` per band), t has `stride_` entries.
void GraphicEQDesign::solveNormalEquations(const double* a, const double* t, double* x) noexcept {
    const int n = activeBands_;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            normal_[i * n + j] = dot(a + i * stride_, a + j * stride_, stride_) + (i == j ? kRidge : 0.0);
        }
        rhs_[i] = dot(a + i * stride_, t, stride_);
    }
    // In-place Cholesky on the lower triangle.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            const double sum = normal_[i * n + j] - dot(normal_.data() + i * n, normal_.data() + j * n, j);
            normal_[i * n + j] = i == j ? std::sqrt(std::max(sum, 1e-12)) : sum / normal_[j * n + j];
        }
    }
    for (int i = 0; i < n; ++i) {
        x[i] = (rhs_[i] - dot(normal_.data() + i * n, x, i)) / normal_[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = x[i];
        for (int k = i + 1; k < n; ++k) {
            sum -= normal_[k * n + i] * x[k];
        }
        x[i] = sum / normal_[i * n + i];
    }
}

void GraphicEQDesign::design(const float* gainsDb, BiquadCoefficients* sections) noexcept { // real-time
    const int n = activeBands_;
    bool flat = true;
    for (int k = 0; k < n; ++k) {
        flat = flat && gainsDb[k] == 0.0f;
    }
    for (int k = 0; k < kBands; ++k) {
        sections[k] = BiquadCoefficients::identity();
    }
    if (flat || n == 0) {
        return;
    }
    for (int k = 0; k < n; ++k) {
        targets_[2 * k] = gainsDb[k];
        if (k + 1 < n) {
            targets_[2 * k + 1] = 0.5 * (static_cast<double>(gainsDb[k]) + gainsDb[k + 1]);
        }
    }
    for (int k = 0; k < n; ++k) {
        const double sum = dot(prototypeInverse_.data() + k * stride_, targets_.data(), stride_);
        fitted_[k] = std::clamp(sum, -kMaximumSectionGainDb, kMaximumSectionGainDb);
    }
    // Refinement: the interaction of each bell measured at its fitted gain. |H|^2 of a section at a point is a
    // ratio of two cosine polynomials, evaluated with the point's cosines kept from prepare().
    for (int k = 0; k < n; ++k) {
        const double g = std::abs(fitted_[k]) < 0.1 ? (fitted_[k] < 0 ? -0.1 : 0.1) : fitted_[k];
        const BiquadCoefficients c = BiquadCoefficients::peaking(sampleRate_, centres()[k], g, kBandwidthOctaves);
        const double n0 = c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2, n1 = 2 * (c.b0 * c.b1 + c.b1 * c.b2),
                     n2 = 2 * c.b0 * c.b2;
        const double d0 = 1 + c.a1 * c.a1 + c.a2 * c.a2, d1 = 2 * (c.a1 + c.a1 * c.a2), d2 = 2 * c.a2;
        double* row = matrix_.data() + k * stride_;
        fillLogRatio({n0, n1, n2}, {d0, d1, d2}, 3.010299956639812 / g, pointCos_.data(), pointCos2_.data(), row,
                     stride_); // 10 log10(power) / g
        std::fill(row + points_, row + stride_, 0.0);
    }
    solveNormalEquations(matrix_.data(), targets_.data(), fitted_.data());
    for (int k = 0; k < n; ++k) {
        const double g = std::clamp(fitted_[k], -kMaximumSectionGainDb, kMaximumSectionGainDb);
        sections[k] = BiquadCoefficients::peaking(sampleRate_, centres()[k], g, kBandwidthOctaves);
    }
}

} // namespace dsp
