/*
 * Checks the vector routines against small results worked out by hand and against their scalar
 * formulas. The lengths, strides and positions of bad values are picked to reach the vector loops,
 * the scalar tails and the indexed loops.
 */
#include "platform/audio/dsp/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(VectorOps, MaximumHonoursStrideAndIsNegativeInfinityWhenEmpty) {
    const std::vector<float> a{-3.0f, 9.0f, -1.0f, 4.0f, -0.5f, 8.0f};
    EXPECT_EQ(dsp::maximum(a.data(), 1, a.size()), 9.0f);
    EXPECT_EQ(dsp::maximum(a.data(), 2, 3), -0.5f); // -3, -1, -0.5
    EXPECT_EQ(dsp::maximum(a.data(), 1, 0), -std::numeric_limits<float>::infinity());
    // A search that started from 0 would return 0 here.
    const std::vector<float> negatives{-5.0f, -2.0f};
    EXPECT_EQ(dsp::maximum(negatives.data(), 1, 2), -2.0f);
}

TEST(VectorOps, MultiplyAddAndCopy) {
    const std::vector<float> a{1, 2, 3, 4};
    const std::vector<float> b{10, 20, 30, 40};
    std::vector<float> out(4, 0.0f);

    dsp::multiply(a.data(), 1, 0.5f, out.data(), 1, 4);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f}));

    dsp::add(a.data(), 1, b.data(), 1, out.data(), 1, 4);
    EXPECT_EQ(out, (std::vector<float>{11, 22, 33, 44}));

    std::vector<float> strided(4, 0.0f);
    // Reads a[0] and a[2] and writes elements 0 and 2; the zeros between them show that skipped
    // elements stay untouched.
    dsp::multiply(a.data(), 2, 3.0f, strided.data(), 2, 2);
    EXPECT_EQ(strided, (std::vector<float>{3, 0, 9, 0}));

    std::vector<float> overlap{1, 2, 3, 4, 5};
    // A plain forward loop would read values it had already overwritten and fill the vector with
    // ones.
    dsp::copy(overlap.data(), overlap.data() + 1, 4);
    EXPECT_EQ(overlap, (std::vector<float>{1, 1, 2, 3, 4}));
}

// Lengths around the eight-wide vector body, so that both the body and the scalar tail are checked against the
// one-by-one definition.
TEST(VectorOps, WholeVectorRoutinesMatchTheirDefinitionAtEveryLength) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0 is the empty case, 1 and 7 use only the eight-wide routines' tail, 8 and 16 only their
    // body, and 9 and 23 both. For the four-wide copyFinite, 7 is one block and three leftovers.
    for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 16u, 23u}) {
        std::vector<float> a(n), b(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Multiples of a quarter this small are exact in float, which allows the sums and
            // products below to be compared for equality.
            a[i] = 0.25f * static_cast<float>(i) - 1.0f;
            b[i] = 3.0f - 0.5f * static_cast<float>(i);
        }
        std::vector<float> sum(n), scaled(n);
        dsp::add(a.data(), 1, b.data(), 1, sum.data(), 1, n);
        dsp::multiply(a.data(), 1, -2.0f, scaled.data(), 1, n);
        // addRamped accumulates, so its output starts as b, while multiplyRamped overwrites its
        // own input.
        std::vector<float> added = b, ramped = a;
        dsp::addRamped(a.data(), 0.5f, 0.125f, added.data(), n);
        dsp::multiplyRamped(ramped.data(), 0.5f, 0.125f, n);
        for (std::size_t i = 0; i < n; ++i) {
            const float gain = 0.5f + 0.125f * static_cast<float>(i + 1);
            EXPECT_EQ(sum[i], a[i] + b[i]) << n << " at " << i;
            EXPECT_EQ(scaled[i], -2.0f * a[i]) << n << " at " << i;
            // The ramped results get a few units of rounding tolerance, since a multiply and add
            // may be fused in one path and not in another.
            EXPECT_FLOAT_EQ(added[i], b[i] + a[i] * gain) << n << " at " << i;
            EXPECT_FLOAT_EQ(ramped[i], a[i] * gain) << n << " at " << i;
        }
        // One non-finite value anywhere, in the body or the tail, is found and zeroed; the rest is copied.
        for (std::size_t bad = 0; bad < n; ++bad) {
            // The 7 occurs nowhere in a, so an element left unwritten would show.
            std::vector<float> x = a, out(n, 7.0f);
            // Alternates NaN with negative infinity, which also checks that the sign bit is
            // ignored.
            x[bad] = bad % 2 ? nan : -inf;
            EXPECT_TRUE(dsp::copyFinite(x.data(), out.data(), n)) << n << " at " << bad;
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(out[i], i == bad ? 0.0f : a[i]) << n << " at " << i;
            }
        }
        std::vector<float> clean = a;
        // Clean input must report false and come back unchanged.
        EXPECT_FALSE(dsp::zeroNonFinite(clean.data(), n)) << n;
        EXPECT_EQ(clean, a) << n;
    }
}

TEST(VectorOps, SplitFromInterleavedAndMagnitudes) {
    // The pairs are 3+4i, 1, -2i and 5+12i, chosen for their whole magnitudes 5, 1, 2 and 13.
    const std::vector<float> interleaved{3, 4, 1, 0, 0, -2, 5, 12};
    std::vector<float> re(4), im(4), mags(4);
    dsp::splitFromInterleaved(interleaved.data(), 2, {re.data(), im.data()}, 1, 4);
    EXPECT_EQ(re, (std::vector<float>{3, 1, 0, 5}));
    EXPECT_EQ(im, (std::vector<float>{4, 0, -2, 12}));

    dsp::magnitudes({re.data(), im.data()}, 1, mags.data(), 1, 4);
    EXPECT_EQ(mags, (std::vector<float>{5, 1, 2, 13}));

    // A stride of 4 floats takes every other complex value.
    std::vector<float> re2(2), im2(2);
    dsp::splitFromInterleaved(interleaved.data(), 4, {re2.data(), im2.data()}, 1, 2);
    EXPECT_EQ(re2, (std::vector<float>{3, 0}));
    EXPECT_EQ(im2, (std::vector<float>{4, -2}));
}

} // namespace
