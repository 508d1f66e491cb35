#pragma once

// The best-fitting sine of one frequency in a signal, by least squares: its amplitude, and what is left once it is
// taken out (a resampler's error and alias products). Shared by the capture tests and the capture benchmark.

#include <cmath>
#include <cstddef>
#include <functional>

namespace capture_testsupport {

struct ToneFit {
    double amplitude = 0;
    // Power of the residual relative to the fitted tone's, in dB.
    double residualDb = 0;
};

// `sample(i)` for i in [from, to); `w` is the tone's angular frequency in radians per frame.
inline ToneFit fitTone(const std::function<double(size_t)>& sample, size_t from, size_t to, double w) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t k = from; k < to; ++k) {
        const double s = std::sin(w * double(k));
        const double c = std::cos(w * double(k));
        const double y = sample(k);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double residual = 0;
    double tone = 0;
    for (size_t k = from; k < to; ++k) {
        const double fit = a * std::sin(w * double(k)) + b * std::cos(w * double(k));
        const double e = sample(k) - fit;
        residual += e * e;
        tone += fit * fit;
    }
    return {std::hypot(a, b), 10 * std::log10(residual / tone)};
}

} // namespace capture_testsupport
