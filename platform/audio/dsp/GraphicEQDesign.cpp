#include "platform/audio/dsp/GraphicEQDesign.h"

#include "platform/audio/dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {
namespace {

// The bells are measured at this gain to build the interaction matrix.
constexpr double kPrototypeGainDb = 12.0;
// Fitted section gains beyond this are not useful and would only sharpen ripple.
constexpr double kMaximumSectionGainDb = 40.0;
// Keeps the normal equations well conditioned when bands near Nyquist barely differ.
constexpr double kRidge = 1e-6;

} // namespace

const std::array<double, GraphicEQDesign::kBands>& GraphicEQDesign::centres() {
    static const std::array<double, kBands> values{20,   25,   31.5, 40,   50,   63,    80,    100,   125,  160,  200,
                                                   250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                                                   3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    return values;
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

    pointCos_.assign(static_cast<size_t>(points_), 0.0);
    pointCos2_.assign(static_cast<size_t>(points_), 0.0);
    for (int m = 0; m < points_; ++m) {
        const double w = 2.0 * std::numbers::pi * pointFrequencies_[m] / sampleRate;
        pointCos_[m] = std::cos(w);
        pointCos2_[m] = std::cos(2.0 * w);
    }
    targets_.assign(static_cast<size_t>(points_), 0.0);
    fitted_.assign(kBands, 0.0);
    matrix_.assign(static_cast<size_t>(points_ * n), 0.0);
    normal_.assign(static_cast<size_t>(n * n), 0.0);
    rhs_.assign(static_cast<size_t>(n), 0.0);
    prototypeInverse_.assign(static_cast<size_t>(n * points_), 0.0);
    if (n == 0) {
        return;
    }
    // Least-squares inverse at the prototype gain: column m of the result answers a unit target at point m.
    for (int m = 0; m < points_; ++m) {
        for (int k = 0; k < n; ++k) {
            matrix_[m * n + k] = bellDb(k, kPrototypeGainDb, m) / kPrototypeGainDb;
        }
    }
    std::vector<double> unit(static_cast<size_t>(points_), 0.0);
    std::vector<double> column(static_cast<size_t>(n), 0.0);
    for (int m = 0; m < points_; ++m) {
        std::fill(unit.begin(), unit.end(), 0.0);
        unit[m] = 1.0;
        solveNormalEquations(matrix_.data(), unit.data(), column.data());
        for (int k = 0; k < n; ++k) {
            prototypeInverse_[k * points_ + m] = column[k];
        }
    }
}

double GraphicEQDesign::bellDb(int band, double gainDb, int point) const noexcept {
    return BiquadCoefficients::peaking(sampleRate_, centres()[band], gainDb, kBandwidthOctaves)
        .magnitudeDbAt(pointFrequencies_[point], sampleRate_);
}

// Solves (A^T A + ridge) x = A^T t by Cholesky; A is points_ x activeBands_.
void GraphicEQDesign::solveNormalEquations(const double* a, const double* t, double* x) noexcept {
    const int n = activeBands_;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = 0;
            for (int m = 0; m < points_; ++m) {
                sum += a[m * n + i] * a[m * n + j];
            }
            normal_[i * n + j] = sum + (i == j ? kRidge : 0.0);
        }
        double sum = 0;
        for (int m = 0; m < points_; ++m) {
            sum += a[m * n + i] * t[m];
        }
        rhs_[i] = sum;
    }
    // In-place Cholesky on the lower triangle.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = normal_[i * n + j];
            for (int k = 0; k < j; ++k) {
                sum -= normal_[i * n + k] * normal_[j * n + k];
            }
            normal_[i * n + j] = i == j ? std::sqrt(std::max(sum, 1e-12)) : sum / normal_[j * n + j];
        }
    }
    for (int i = 0; i < n; ++i) {
        double sum = rhs_[i];
        for (int k = 0; k < i; ++k) {
            sum -= normal_[i * n + k] * x[k];
        }
        x[i] = sum / normal_[i * n + i];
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
        double sum = 0;
        for (int m = 0; m < points_; ++m) {
            sum += prototypeInverse_[k * points_ + m] * targets_[m];
        }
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
        for (int m = 0; m < points_; ++m) {
            const double cw = pointCos_[m], c2w = pointCos2_[m];
            const double power = (n0 + n1 * cw + n2 * c2w) / (d0 + d1 * cw + d2 * c2w);
            matrix_[m * n + k] = 3.010299956639812 * fastLog2(power) / g; // 10 log10(power) / g
        }
    }
    solveNormalEquations(matrix_.data(), targets_.data(), fitted_.data());
    for (int k = 0; k < n; ++k) {
        const double g = std::clamp(fitted_[k], -kMaximumSectionGainDb, kMaximumSectionGainDb);
        sections[k] = BiquadCoefficients::peaking(sampleRate_, centres()[k], g, kBandwidthOctaves);
    }
}

} // namespace dsp
