#pragma once

#include "platform/audio/dsp/SplitComplex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp {

// In-place FFT of a real signal of N = 2^log2Size samples held as N/2 split-complex values (even samples in the real
// parts, odd samples in the imaginary parts; see splitFromInterleaved).
//
// Packing and scaling are those the band analysers' thresholds were tuned for:
// - forward: the result is TWICE the DFT X[k] = sum x[n] e^(-2 pi i k n / N). realp[0] holds 2 X[0] (DC) and
//   imagp[0] holds 2 X[N/2] (Nyquist), both real; for 1 <= k < N/2, realp[k] + i imagp[k] = 2 X[k].
// - inverse: takes the same packing and returns sum_k Y[k] e^(+2 pi i k n / N) over the conjugate-symmetric
//   spectrum that the packing describes, so inverse(forward(x)) = 2 N x.
//
// Construction allocates the twiddle and permutation tables; transform() is real-time safe.
class RealFFT {
public:
    enum class Direction { Forward, Inverse };

    // log2Size from 1 to 24.
    explicit RealFFT(int log2Size);

    int log2Size() const { return log2Size_; }
    std::size_t size() const { return std::size_t{1} << log2Size_; }

    void transform(SplitComplex data, Direction direction) const noexcept;

private:
    void complexTransform(float* re, float* im, bool inverse) const noexcept;

    int log2Size_;
    std::size_t half_;                 // N/2, the length of the complex transform
    std::vector<uint32_t> bitReverse_; // permutation of the N/2-point transform
    std::vector<double> stageCos_;     // per stage of span s >= 4: cos(pi k / s) at s + k, k < s
    std::vector<double> stageSin_;
    std::vector<double> realCos_; // cos(2 pi k / N), k < N/2: untangling of the real spectrum
    std::vector<double> realSin_;
};

} // namespace dsp
