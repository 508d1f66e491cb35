#pragma once

#include <cstdint>
#include <cstring>

// Logarithm and power of two for per-sample level and gain work, within 1e-9 (relative) of the library functions
// at a fraction of their cost. Finite positive input only for fastLog2; fastExp2 saturates outside [-1000, 1000].
namespace dsp {

inline double fastLog2(double x) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull; // mantissa in [1, 2)
    double m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > 1.4142135623730951) { // fold into [sqrt(1/2), sqrt(2)) so the series converges fast
        m *= 0.5;
        ++exponent;
    }
    // log(m) = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double series =
        t * (2.0 + t2 * (2.0 / 3 + t2 * (2.0 / 5 + t2 * (2.0 / 7 + t2 * (2.0 / 9 + t2 * (2.0 / 11))))));
    return exponent + series * 1.4426950408889634;
}

inline double fastExp2(double y) noexcept {
    if (y < -1000.0) {
        return 0.0;
    }
    if (y > 1000.0) {
        y = 1000.0;
    }
    const double whole = static_cast<double>(static_cast<int64_t>(y < 0 ? y - 0.5 : y + 0.5));
    const double f = (y - whole) * 0.6931471805599453; // |f| <= ln 2 / 2
    const double p =
        1.0 +
        f * (1.0 + f * (0.5 + f * (1.0 / 6 +
                                   f * (1.0 / 24 + f * (1.0 / 120 + f * (1.0 / 720 + f * (1.0 / 5040 + f / 40320)))))));
    const uint64_t scale = static_cast<uint64_t>(static_cast<int64_t>(whole) + 1023) << 52;
    double s;
    std::memcpy(&s, &scale, sizeof s);
    return p * s;
}

// 20 log10(x) and 10^(db / 20) on the two functions above.
inline double fastLinearToDb(double x) noexcept {
    return 6.020599913279624 * fastLog2(x);
}
inline double fastDbToLinear(double db) noexcept {
    return fastExp2(db * 0.16609640474436813);
}

} // namespace dsp
