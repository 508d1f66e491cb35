/*
 * Element-by-element float loops for render code, none of which allocates or keeps state. Where
 * contiguous data is worth a faster path, whole vectors are handled first and a scalar loop
 * finishes the remainder with the same formula, so a length need not be a multiple of the vector
 * width. Cleaning in place and cleaning while copying share one routine.
 */
#include "platform/audio/dsp/VectorOps.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dsp {

// The whole-vector routines also come as a clone for processors with 256-bit registers, picked at load time.
#if defined(__x86_64__)
#define ORVO_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORVO_WIDE_CLONES
#endif

float maximum(const float* a, std::ptrdiff_t stride, std::size_t n) noexcept { // real-time
    // Starting from negative infinity lets an all-negative input give its true maximum. A NaN
    // fails the comparison and is passed over.
    float best = -std::numeric_limits<float>::infinity();
    if (stride == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            best = a[i] > best ? a[i] : best;
        }
        return best;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float v = a[static_cast<std::ptrdiff_t>(i) * stride];
        best = v > best ? v : best;
    }
    return best;
}

ORVO_WIDE_CLONES void multiply(const float* a, std::ptrdiff_t strideA, float scalar, float* out,
                               std::ptrdiff_t strideOut,
                               std::size_t n) noexcept { // real-time
    // Only contiguous data can be loaded as whole vectors; any other stride takes the indexed loop
    // at the end.
    if (strideA == 1 && strideOut == 1) {
        typedef float Eight __attribute__((vector_size(32)));
        std::size_t i = 0;
        // With n = 23 this handles elements 0 to 15 and leaves 16 to 22 to the scalar loop.
        // Testing i + 8 <= n, not n - 8, avoids unsigned wraparound for short inputs.
        for (; i + 8 <= n; i += 8) {
            Eight x;
            // memcpy lets the pointers have any float alignment; dereferencing them as a 32-byte
            // vector would demand more. All eight values are read before any is written, so out
            // may equal a.
            std::memcpy(&x, a + i, sizeof x);
            x *= scalar;
            std::memcpy(out + i, &x, sizeof x);
        }
        for (; i < n; ++i) {
            out[i] = a[i] * scalar;
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The signed index keeps the product with a stride signed, so a negative stride walks
        // backwards from the pointer.
        const auto k = static_cast<std::ptrdiff_t>(i);
        out[k * strideOut] = a[k * strideA] * scalar;
    }
}

ORVO_WIDE_CLONES void add(const float* a, std::ptrdiff_t strideA, const float* b, std::ptrdiff_t strideB, float* out,
                          std::ptrdiff_t strideOut, std::size_t n) noexcept { // real-time
    // All three arrays must be contiguous; a single other stride sends the whole call to the
    // indexed loop.
    if (strideA == 1 && strideB == 1 && strideOut == 1) {
        typedef float Eight __attribute__((vector_size(32)));
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            Eight x, y;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            x += y;
            std::memcpy(out + i, &x, sizeof x);
        }
        for (; i < n; ++i) {
            out[i] = a[i] + b[i];
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::ptrdiff_t>(i);
        out[k * strideOut] = a[k * strideA] + b[k * strideB];
    }
}

void copy(const float* from, float* to, std::size_t n) noexcept { // real-time
    // The length test keeps null pointers of an empty range away from memmove, which does not
    // accept them even for zero bytes.
    if (n > 0 && from != to) {
        std::memmove(to, from, n * sizeof(float));
    }
}

namespace {

// Exponent bits all ones: infinity or NaN. Integer compares keep the loop vectorized under any math flags.
inline bool nonFinite(uint32_t bits) noexcept {
    // The mask drops the sign, so both infinities match: 0xff800000 becomes 0x7f800000. The
    // largest finite float, 0x7f7fffff, has its lowest exponent bit clear and does not.
    return (bits & 0x7f800000u) == 0x7f800000u;
}

} // namespace

ORVO_WIDE_CLONES bool copyFinite(const float* a, float* out, std::size_t n) noexcept { // real-time
    // Four at a time as whole vectors: at -O2 the compiler leaves a loop of unknown length scalar, and it splits
    // a compare of wider vectors than the baseline processor has into single values.
    typedef uint32_t Bits __attribute__((vector_size(16)));
    typedef int32_t Mask __attribute__((vector_size(16)));
    // Adding a scalar to a zero vector spreads it over all four lanes.
    const Bits exponent = Bits{} + 0x7f800000u;
    Mask anyBad = {};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Bits bits;
        std::memcpy(&bits, a + i, sizeof bits);
        // A vector compare yields all ones in each matching lane and zero elsewhere. The
        // complement below therefore clears bad lanes to +0 and leaves the others bit for bit,
        // including -0.
        const Mask bad = (bits & exponent) == exponent;
        anyBad |= bad;
        bits &= ~(Bits)bad;
        std::memcpy(out + i, &bits, sizeof bits);
    }
    // Folds the four lanes into one word, which the tail keeps adding to; the findings are
    // gathered without a branch per block.
    uint32_t any = static_cast<uint32_t>(anyBad[0] | anyBad[1] | anyBad[2] | anyBad[3]);
    for (; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, a + i, sizeof bits);
        const uint32_t bad = nonFinite(bits) ? 0xffffffffu : 0u;
        any |= bad;
        bits &= ~bad;
        std::memcpy(out + i, &bits, sizeof bits);
    }
    return any != 0;
}

ORVO_WIDE_CLONES void addRamped(const float* a, float from, float step, float* out,
                                std::size_t n) noexcept { // real-time
    typedef float Eight __attribute__((vector_size(32)));
    // Counting starts at 1 because the first sample already takes one step.
    const Eight ramp = {1, 2, 3, 4, 5, 6, 7, 8};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Eight x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, out + i, sizeof y);
        // The gain is computed from the index, not accumulated, so rounding errors do not build
        // up. With from = 0.5 and step = 0.125, the block at i = 8 uses gains 1.625 to 2.5. A step
        // of 0 gives a plain mix at constant gain.
        y += x * (from + step * (ramp + static_cast<float>(i)));
        std::memcpy(out + i, &y, sizeof y);
    }
    for (; i < n; ++i) {
        out[i] += a[i] * (from + step * static_cast<float>(i + 1));
    }
}

ORVO_WIDE_CLONES void multiplyRamped(float* a, float from, float step, std::size_t n) noexcept { // real-time
    typedef float Eight __attribute__((vector_size(32)));
    const Eight ramp = {1, 2, 3, 4, 5, 6, 7, 8};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Eight x;
        std::memcpy(&x, a + i, sizeof x);
        // Must stay the same formula as the tail's, i + 1 steps at element i, or the glide would
        // jump where the vectors end.
        x *= from + step * (ramp + static_cast<float>(i));
        std::memcpy(a + i, &x, sizeof x);
    }
    for (; i < n; ++i) {
        a[i] *= from + step * static_cast<float>(i + 1);
    }
}

bool zeroNonFinite(float* a, std::size_t n) noexcept { // real-time
    return copyFinite(a, a, n);
}

void splitFromInterleaved(const float* interleaved, std::ptrdiff_t strideIn, SplitComplex out, std::ptrdiff_t strideOut,
                          std::size_t n) noexcept { // real-time
    for (std::size_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::ptrdiff_t>(i);
        // strideIn counts floats, not pairs: with 4, the second value is read from floats 4 and 5.
        const float* pair = interleaved + k * strideIn;
        out.realp[k * strideOut] = pair[0];
        out.imagp[k * strideOut] = pair[1];
    }
}

void magnitudes(SplitComplex in, std::ptrdiff_t strideIn, float* out, std::ptrdiff_t strideOut,
                std::size_t n) noexcept { // real-time
    for (std::size_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::ptrdiff_t>(i);
        const float re = in.realp[k * strideIn];
        const float im = in.imagp[k * strideIn];
        // The squares are formed in float, so parts beyond about 1.8e19 give infinity.
        out[k * strideOut] = std::sqrt(re * re + im * im);
    }
}

} // namespace dsp
