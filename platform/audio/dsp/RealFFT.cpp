#include "platform/audio/dsp/RealFFT.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace dsp {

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
    const std::size_t quarter = half_ / 2;
    cosTable_.resize(quarter);
    sinTable_.resize(quarter);
    for (std::size_t j = 0; j < quarter; ++j) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(half_);
        cosTable_[j] = std::cos(angle);
        sinTable_[j] = std::sin(angle);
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

// Iterative radix-2 decimation in time on split arrays: forward uses e^(-i...), inverse e^(+i...), no scaling.
void RealFFT::complexTransform(float* re, float* im, bool inverse) const noexcept { // real-time
    const std::size_t m = half_;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = bitReverse_[i];
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t span = 1; span < m; span <<= 1) {
        const std::size_t step = m / (2 * span); // twiddle index stride
        for (std::size_t start = 0; start < m; start += 2 * span) {
            for (std::size_t k = 0; k < span; ++k) {
                const double wr = cosTable_[k * step];
                const double wi = sign * sinTable_[k * step];
                const std::size_t a = start + k;
                const std::size_t b = a + span;
                const double br = re[b];
                const double bi = im[b];
                const double tr = br * wr - bi * wi;
                const double ti = br * wi + bi * wr;
                const double ar = re[a];
                const double ai = im[a];
                re[a] = static_cast<float>(ar + tr);
                im[a] = static_cast<float>(ai + ti);
                re[b] = static_cast<float>(ar - tr);
                im[b] = static_cast<float>(ai - ti);
            }
        }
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
        for (std::size_t k = 1; k <= m / 2; ++k) {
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
    for (std::size_t k = 1; k <= m / 2; ++k) {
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
