#include "platform/audio/dsp/RealFFT.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace dsp {

namespace {

// The stages also come as a clone for processors with 256-bit registers, picked at load time.
#if defined(__x86_64__)
#define ORVO_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORVO_WIDE_CLONES
#endif

// Stages of span 1 and 2 over groups of four values in bit-reversed order: the twiddles are 1 and sign * i.
void firstTwoStages(float* re, float* im, std::size_t m, double sign) noexcept { // real-time
    for (std::size_t s = 0; s < m; s += 4) {
        const double t0r = double(re[s]) + re[s + 1], t0i = double(im[s]) + im[s + 1];
        const double t1r = double(re[s]) - re[s + 1], t1i = double(im[s]) - im[s + 1];
        const double t2r = double(re[s + 2]) + re[s + 3], t2i = double(im[s + 2]) + im[s + 3];
        const double t3r = double(re[s + 2]) - re[s + 3], t3i = double(im[s + 2]) - im[s + 3];
        // (sign i) t3 = -sign t3i + i sign t3r
        const double ur = -sign * t3i, ui = sign * t3r;
        re[s] = static_cast<float>(t0r + t2r);
        im[s] = static_cast<float>(t0i + t2i);
        re[s + 2] = static_cast<float>(t0r - t2r);
        im[s + 2] = static_cast<float>(t0i - t2i);
        re[s + 1] = static_cast<float>(t1r + ur);
        im[s + 1] = static_cast<float>(t1i + ui);
        re[s + 3] = static_cast<float>(t1r - ur);
        im[s + 3] = static_cast<float>(t1i - ui);
    }
}

// One stage of span >= 4 (a multiple of four): twiddle k is c[k] + i sign s[k]. // real-time
ORVO_WIDE_CLONES void radix2Stage(float* re, float* im, std::size_t m, std::size_t span, const double* c,
                                  const double* s, double sign) noexcept {
    typedef float Floats __attribute__((vector_size(16)));
    typedef double Doubles __attribute__((vector_size(32)));
    const Doubles signs = {sign, sign, sign, sign};
    for (std::size_t start = 0; start < m; start += 2 * span) {
        float* ar = re + start;
        float* ai = im + start;
        float* br = ar + span;
        float* bi = ai + span;
        for (std::size_t k = 0; k < span; k += 4) {
            Floats f;
            Doubles wr, wi;
            std::memcpy(&wr, c + k, sizeof wr);
            std::memcpy(&wi, s + k, sizeof wi);
            wi *= signs;
            std::memcpy(&f, br + k, sizeof f);
            const Doubles xbr = __builtin_convertvector(f, Doubles);
            std::memcpy(&f, bi + k, sizeof f);
            const Doubles xbi = __builtin_convertvector(f, Doubles);
            std::memcpy(&f, ar + k, sizeof f);
            const Doubles xar = __builtin_convertvector(f, Doubles);
            std::memcpy(&f, ai + k, sizeof f);
            const Doubles xai = __builtin_convertvector(f, Doubles);
            const Doubles tr = xbr * wr - xbi * wi;
            const Doubles ti = xbr * wi + xbi * wr;
            f = __builtin_convertvector(xar + tr, Floats);
            std::memcpy(ar + k, &f, sizeof f);
            f = __builtin_convertvector(xai + ti, Floats);
            std::memcpy(ai + k, &f, sizeof f);
            f = __builtin_convertvector(xar - tr, Floats);
            std::memcpy(br + k, &f, sizeof f);
            f = __builtin_convertvector(xai - ti, Floats);
            std::memcpy(bi + k, &f, sizeof f);
        }
    }
}

// The untangling of the real spectrum, four bins k and their mirrors m - k at a time, for k from 1 while the two
// runs of four stay apart; returns the first k left for the scalar loop. Forward: out[k] = E + (c D.i - s D.r)
// - i (s D.i + c D.r); inverse: out[k] = E - (c D.i + s D.r) + i (c D.r - s D.i), with E = Z[k] + conj Z[j] and
// D = Z[k] - conj Z[j], c and s the table's values at the bin written. // real-time
template <bool Forward>
ORVO_WIDE_CLONES std::size_t untangle(float* re, float* im, std::size_t m, const double* cosT,
                                      const double* sinT) noexcept {
    typedef float Floats __attribute__((vector_size(16)));
    typedef int32_t Ints __attribute__((vector_size(16)));
    typedef double Doubles __attribute__((vector_size(32)));
    typedef int64_t Longs __attribute__((vector_size(32)));
    const Ints flipF = {3, 2, 1, 0};
    const Longs flipD = {3, 2, 1, 0};
    // Loads and stores go through references: vectors by value would change the calling convention per clone.
    const auto load = [](const float* p, Doubles& v) {
        Floats f;
        std::memcpy(&f, p, sizeof f);
        v = __builtin_convertvector(f, Doubles);
    };
    const auto loadReversed = [&](const float* p, Doubles& v) {
        Floats f;
        std::memcpy(&f, p, sizeof f);
        v = __builtin_convertvector(__builtin_shuffle(f, flipF), Doubles);
    };
    const auto store = [](float* p, const Doubles& v) {
        const Floats f = __builtin_convertvector(v, Floats);
        std::memcpy(p, &f, sizeof f);
    };
    const auto storeReversed = [&](float* p, const Doubles& v) {
        const Floats f = __builtin_shuffle(__builtin_convertvector(v, Floats), flipF);
        std::memcpy(p, &f, sizeof f);
    };
    std::size_t k = 1;
    for (; 2 * k + 6 < m; k += 4) {
        const std::size_t j = m - k - 3; // the mirrors of k + 3 ... k, in ascending order
        Doubles ar, ai, br, bi, ck, sk, cj, sj;
        load(re + k, ar);
        load(im + k, ai);
        loadReversed(re + j, br);
        loadReversed(im + j, bi);
        std::memcpy(&ck, cosT + k, sizeof ck);
        std::memcpy(&sk, sinT + k, sizeof sk);
        std::memcpy(&cj, cosT + j, sizeof cj);
        std::memcpy(&sj, sinT + j, sizeof sj);
        cj = __builtin_shuffle(cj, flipD);
        sj = __builtin_shuffle(sj, flipD);
        const Doubles er = ar + br, ei = ai - bi, dr = ar - br, di = ai + bi;
        const Doubles fr = br + ar, fi = bi - ai, gr = br - ar, gi = bi + ai; // the same seen from the mirror
        if constexpr (Forward) {
            store(re + k, er + (ck * di - sk * dr));
            store(im + k, ei - (sk * di + ck * dr));
            storeReversed(re + j, fr + (cj * gi - sj * gr));
            storeReversed(im + j, fi - (sj * gi + cj * gr));
        } else {
            store(re + k, er - (ck * di + sk * dr));
            store(im + k, ei + (ck * dr - sk * di));
            storeReversed(re + j, fr - (cj * gi + sj * gr));
            storeReversed(im + j, fi + (cj * gr - sj * gi));
        }
    }
    return k;
}

} // namespace

RealFFT::RealFFT(int log2Size) : log2Size_(log2Size) {
    if (log2Size < 1 || log2Size > 24) {
        throw std::invalid_argument("RealFFT: log2Size out of range");
    }
    half_ = std::size_t{1} << (log2Size - 1);
    const int bits = log2Size - 1;
    bitReverse_.resize(half_);
    for (std::size_t i = 0; i < half_; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < bits; ++b) {
            r |= ((static_cast<uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
        }
        bitReverse_[i] = r;
    }
    // Stage of span s (4, 8, ... m/2) keeps cos and sin of pi k / s, k < s, from index s on.
    stageCos_.assign(half_, 0.0);
    stageSin_.assign(half_, 0.0);
    for (std::size_t span = 4; span < half_; span <<= 1) {
        for (std::size_t k = 0; k < span; ++k) {
            const double angle = std::numbers::pi * static_cast<double>(k) / static_cast<double>(span);
            stageCos_[span + k] = std::cos(angle);
            stageSin_[span + k] = std::sin(angle);
        }
    }
    const std::size_t n = size();
    realCos_.resize(half_);
    realSin_.resize(half_);
    for (std::size_t k = 0; k < half_; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        realCos_[k] = std::cos(angle);
        realSin_[k] = std::sin(angle);
    }
}

// Iterative radix-2 decimation in time on split arrays: forward uses e^(-i...), inverse e^(+i...), no scaling. The
// first two stages, whose twiddles are 1 and +-i, run as one radix-4 pass; every later stage reads its twiddles
// from a table of its own, in order, so that four butterflies run side by side. Butterflies work in double and the
// values are stored as floats between stages.
void RealFFT::complexTransform(float* re, float* im, bool inverse) const noexcept { // real-time
    const std::size_t m = half_;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = bitReverse_[i];
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    if (m < 2) {
        return;
    }
    if (m == 2) {
        const double ar = re[0], ai = im[0], br = re[1], bi = im[1];
        re[0] = static_cast<float>(ar + br);
        im[0] = static_cast<float>(ai + bi);
        re[1] = static_cast<float>(ar - br);
        im[1] = static_cast<float>(ai - bi);
        return;
    }
    const double sign = inverse ? 1.0 : -1.0;
    firstTwoStages(re, im, m, sign);
    for (std::size_t span = 4; span < m; span <<= 1) {
        radix2Stage(re, im, m, span, stageCos_.data() + span, stageSin_.data() + span, sign);
    }
}

void RealFFT::transform(SplitComplex data, Direction direction) const noexcept { // real-time
    float* re = data.realp;
    float* im = data.imagp;
    const std::size_t m = half_;
    if (direction == Direction::Forward) {
        // Z = FFT of z[n] = x[2n] + i x[2n+1]; then 2X[k] = (Z[k] + conj Z[m-k]) - i W^k (Z[k] - conj Z[m-k])
        // with W = e^(-2 pi i / N).
        complexTransform(re, im, false);
        const double z0r = re[0];
        const double z0i = im[0];
        re[0] = static_cast<float>(2.0 * (z0r + z0i));
        im[0] = static_cast<float>(2.0 * (z0r - z0i));
        for (std::size_t k = untangle<true>(re, im, m, realCos_.data(), realSin_.data()); k <= m / 2; ++k) {
            const std::size_t j = m - k;
            const double ar = re[k], ai = im[k], br = re[j], bi = im[j];
            {
                const double er = ar + br, ei = ai - bi; // Z[k] + conj Z[j]
                const double dr = ar - br, di = ai + bi; // Z[k] - conj Z[j]
                const double c = realCos_[k], s = realSin_[k];
                // -i W^k D = (c di - s dr) - i (s di + c dr)
                re[k] = static_cast<float>(er + (c * di - s * dr));
                im[k] = static_cast<float>(ei - (s * di + c * dr));
            }
            if (j != k) {
                const double er = br + ar, ei = bi - ai;
                const double dr = br - ar, di = bi + ai;
                const double c = realCos_[j], s = realSin_[j];
                re[j] = static_cast<float>(er + (c * di - s * dr));
                im[j] = static_cast<float>(ei - (s * di + c * dr));
            }
        }
        return;
    }
    // Inverse: Z'[k] = (Y[k] + conj Y[m-k]) + i W^-k (Y[k] - conj Y[m-k]); z' = unscaled inverse FFT of Z'.
    const double y0 = re[0];
    const double yNyquist = im[0];
    re[0] = static_cast<float>(y0 + yNyquist);
    im[0] = static_cast<float>(y0 - yNyquist);
    for (std::size_t k = untangle<false>(re, im, m, realCos_.data(), realSin_.data()); k <= m / 2; ++k) {
        const std::size_t j = m - k;
        const double ar = re[k], ai = im[k], br = re[j], bi = im[j];
        {
            const double er = ar + br, ei = ai - bi; // Y[k] + conj Y[j]
            const double dr = ar - br, di = ai + bi; // Y[k] - conj Y[j]
            const double c = realCos_[k], s = realSin_[k];
            // i W^-k D = i (c + i s)(dr + i di) = -(c di + s dr) + i (c dr - s di)
            re[k] = static_cast<float>(er - (c * di + s * dr));
            im[k] = static_cast<float>(ei + (c * dr - s * di));
        }
        if (j != k) {
            const double er = br + ar, ei = bi - ai;
            const double dr = br - ar, di = bi + ai;
            const double c = realCos_[j], s = realSin_[j];
            re[j] = static_cast<float>(er - (c * di + s * dr));
            im[j] = static_cast<float>(ei + (c * dr - s * di));
        }
    }
    complexTransform(re, im, true);
}

} // namespace dsp
