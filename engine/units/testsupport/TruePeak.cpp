/*
 * Measures peaks between samples by direct convolution: it takes the sample peak, keeps the
 * largest magnitude at each in-between position over the whole signal, then folds those into three
 * nested grids. The weight table is built on first use and shared by later calls.
 */
#include "engine/units/testsupport/TruePeak.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace enginetest {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kHalf = 64;
constexpr int kPoints = 32;
constexpr double kBeta = 9.0;

// Per point between two samples, the weights on the 2 kHalf samples around it.
using Kernels = std::array<std::array<double, 2 * kHalf>, kPoints>;

const Kernels& kernels() {
    static const Kernels table = [] {
        Kernels k{};
        // Position 0 is the sample itself; computing it would divide 0 by 0 at j = kHalf - 1,
        // where t is 0.
        for (int p = 1; p < kPoints; ++p) {
            const double fraction = double(p) / kPoints;
            for (int j = 0; j < 2 * kHalf; ++j) {
                // Runs from -63 - fraction to 64 - fraction, so dividing by 64.5 keeps r inside -1
                // to 1 and the square root real.
                const double t = (j - kHalf + 1) - fraction;
                const double r = t / (kHalf + 0.5);
                const double window =
                    std::cyl_bessel_i(0.0, kBeta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, kBeta);
                k[p][j] = std::sin(kPi * t) / (kPi * t) * window;
            }
        }
        return k;
    }();
    return table;
}

} // namespace

TruePeak TruePeak::of(const std::vector<float>& x) {
    double peak = 0;
    for (float v : x) {
        peak = std::max(peak, double(std::fabs(v)));
    }
    std::array<double, kPoints> points{};
    const Kernels& k = kernels();
    // The first full kernel sits at n = 63, so a signal under 128 samples skips the loop and
    // reports its sample peak.
    for (size_t n = kHalf - 1; n + kHalf < x.size(); ++n) {
        const float* around = x.data() + n - (kHalf - 1);
        for (int p = 1; p < kPoints; ++p) {
            double v = 0;
            for (int j = 0; j < 2 * kHalf; ++j) {
                v += around[j] * k[p][j];
            }
            points[p] = std::max(points[p], std::fabs(v));
        }
    }
    TruePeak result;
    double at4 = peak, at8 = peak, at32 = peak;
    for (int p = 1; p < kPoints; ++p) {
        at32 = std::max(at32, points[p]);
        // Multiples of 4 among the 32 positions form the 8-point grid, and 8, 16 and 24 the
        // 4-point one, so at4x <= at8x <= at32x.
        if (p % 4 == 0) {
            at8 = std::max(at8, points[p]);
        }
        if (p % 8 == 0) {
            at4 = std::max(at4, points[p]);
        }
    }
    result.at4x = float(at4);
    result.at8x = float(at8);
    result.at32x = float(at32);
    return result;
}

} // namespace enginetest
