#pragma once

#include "platform/audio/dsp/SplitComplex.h"

#include <cstddef>

// Small vector routines with the exact semantics the engine's render-time code relies on. Strides count elements
// of the array they belong to (floats, or complex values for split-complex arrays), except where noted. All are
// real-time safe.
namespace dsp {

// The largest of n values read every `stride` floats; negative infinity when n is 0.
float maximum(const float* a, std::ptrdiff_t stride, std::size_t n) noexcept;

// out[i] = a[i] * scalar.
void multiply(const float* a, std::ptrdiff_t strideA, float scalar, float* out, std::ptrdiff_t strideOut,
              std::size_t n) noexcept;

// out[i] = a[i] + b[i].
void add(const float* a, std::ptrdiff_t strideA, const float* b, std::ptrdiff_t strideB, float* out,
         std::ptrdiff_t strideOut, std::size_t n) noexcept;

// Copies n floats; the ranges may overlap.
void copy(const float* from, float* to, std::size_t n) noexcept;

// Replaces each NaN or infinity among n floats by zero; true when there was any. Render code calls it on input that
// feeds long memory (delay lines, convolution history), which one non-finite sample would otherwise poison for as
// long as the memory reaches.
bool zeroNonFinite(float* a, std::size_t n) noexcept;

// The same while copying: out[i] = a[i] when finite, else 0. The ranges may be the same but must not partly overlap.
bool copyFinite(const float* a, float* out, std::size_t n) noexcept;

// out[i] += a[i] * (from + step * (i + 1)): a gain gliding from `from` by `step` per sample, landing on its target at
// the last sample of a block when step is (target - from) / n.
void addRamped(const float* a, float from, float step, float* out, std::size_t n) noexcept;

// a[i] *= from + step * (i + 1), the same glide in place.
void multiplyRamped(float* a, float from, float step, std::size_t n) noexcept;

// Splits n interleaved complex values (real, imaginary, real, ...) into split form. strideIn counts floats and is
// even (2 reads consecutive pairs), so a real signal of 2n samples becomes n values with the even samples as real
// parts and the odd samples as imaginary parts.
void splitFromInterleaved(const float* interleaved, std::ptrdiff_t strideIn, SplitComplex out, std::ptrdiff_t strideOut,
                          std::size_t n) noexcept;

// out[i] = |in[i]|, the magnitude of each of n split-complex values.
void magnitudes(SplitComplex in, std::ptrdiff_t strideIn, float* out, std::ptrdiff_t strideOut, std::size_t n) noexcept;

} // namespace dsp
