#include "platform/audio/dsp/FeedbackDelayNetwork.h"

#include "platform/audio/dsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dsp {
namespace {

// Line lengths relative to the mean: spread over [-0.5, 0.5] with mutually unrelated ratios, so echoes of
// different lines never line up.
constexpr double kSpread[] = {-0.5, 0.43, -0.29, 0.17, -0.07, 0.31, -0.41, 0.5, -0.19, 0.05, 0.23, -0.37};
// Diffuser lengths as fractions of the mean line length.
constexpr double kDiffuserShare[] = {0.153, 0.097, 0.061};
constexpr int kDiffusers = 3;
constexpr double kQuietLevel = 1e-9; // -180 dB
// Far above any signal, far below overflow: a line value beyond it means something non-finite got in.
constexpr float kRunawayLevel = 1e18f;
// Corner of the in-loop DC blocker: below anything a room reflects.
constexpr double kDcCornerHz = 5.0;

unsigned ringSizeFor(double frames) {
    unsigned size = 1;
    while (size < frames) {
        size <<= 1;
    }
    return size;
}

// Sign of the Hadamard row `row` at column `column`.
float hadamard(unsigned row, unsigned column) {
    return (__builtin_popcount(row & column) & 1) ? -1.0f : 1.0f;
}

// The largest |x| of n samples, four at a time (wider vectors than the baseline processor's would be split into
// single compares). NaN counts as nothing. // real-time
float peakOf(const float* x, int n) noexcept {
    typedef float Four __attribute__((vector_size(16)));
    Four best = {};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Four v;
        std::memcpy(&v, x + i, sizeof v);
        v = v < 0 ? -v : v;
        best = v > best ? v : best;
    }
    float peak = std::max(std::max(best[0], best[1]), std::max(best[2], best[3]));
    for (; i < n; ++i) {
        peak = std::max(peak, std::abs(x[i]));
    }
    return peak;
}

#if defined(__x86_64__)
#define ORVO_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))

// The processor's gather loads, for the loop's clone made for processors that have them (where these inline); the
// other clone never calls them, as kHasGather is false wherever it runs.
const bool kHasGather = __builtin_cpu_supports("avx2");

__attribute__((target("avx2"))) inline void gather(const float* base, const void* indices, void* out, int lanes) {
    if (lanes == 8) {
        __m256i i;
        std::memcpy(&i, indices, sizeof i);
        const __m256 v = _mm256_i32gather_ps(base, i, 4);
        std::memcpy(out, &v, sizeof v);
    } else {
        __m128i i;
        std::memcpy(&i, indices, sizeof i);
        const __m128 v = _mm_i32gather_ps(base, i, 4);
        std::memcpy(out, &v, sizeof v);
    }
}
#else
#define ORVO_WIDE_CLONES
constexpr bool kHasGather = false;
inline void gather(const float*, const void*, void*, int) {}
#endif

constexpr int kMaxLines = FeedbackDelayNetwork::kMaximumLines;
constexpr int kChunk = FeedbackDelayNetwork::kChunk;
constexpr int kOutputRows = FeedbackDelayNetwork::kMaximumRows;

// What one run of the per-sample loop reads and updates: pointers into the network's state and the block's
// stack arrays, so that the loop itself can be compiled once per vector width and instruction set.
struct Loop {
    float* ring;
    unsigned mask;
    unsigned write;
    float maxOffset;
    float* length;
    const float* lengthStep;
    float* gain;
    const float* gainStep;
    float* damped;
    float* dc;
    const float* modCos;
    const float* modSin;
    const float* lfoSin;
    const float* lfoCos;
    float depth;
    float damping, dampingStep;
    float dcCoefficient;
    float householder;
    // Per group: the sign each line takes its signal with, 0 for other lines; line i takes group i mod groups.
    const float (*feedSigns)[kMaxLines];
    const float (*feeds)[kChunk];
    int groups;
    const float (*outSigns)[kMaxLines];
    float (*outputs)[kChunk];
    int rows;
    int lines; // lanes at or beyond it are unused: they read, hold and write zeros
    int first; // the frame of the chunk's arrays (feeds, lfo, outputs) the next run starts at
    int frames;
    float peak;
    bool runaway;
};

// Vectors of W floats, ints and unsigned ints.
template <int W> struct Vectors;
template <> struct Vectors<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef int I __attribute__((vector_size(16)));
    typedef unsigned U __attribute__((vector_size(16)));
};
template <> struct Vectors<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int I __attribute__((vector_size(32)));
    typedef unsigned U __attribute__((vector_size(32)));
};
template <> struct Vectors<16> {
    typedef float F __attribute__((vector_size(64)));
    typedef int I __attribute__((vector_size(64)));
    typedef unsigned U __attribute__((vector_size(64)));
};

// Adds all lanes of v into every lane, by halves.
template <int W, typename F, typename I> inline void sumAcross(F& v) noexcept {
    if constexpr (W == 16) {
        v += __builtin_shuffle(v, I{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7});
        v += __builtin_shuffle(v, I{4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11});
        v += __builtin_shuffle(v, I{2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13});
        v += __builtin_shuffle(v, I{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14});
    } else if constexpr (W == 8) {
        v += __builtin_shuffle(v, I{4, 5, 6, 7, 0, 1, 2, 3});
        v += __builtin_shuffle(v, I{2, 3, 0, 1, 6, 7, 4, 5});
        v += __builtin_shuffle(v, I{1, 0, 3, 2, 5, 4, 7, 6});
    } else {
        static_assert(W == 4);
        v += __builtin_shuffle(v, I{2, 3, 0, 1});
        v += __builtin_shuffle(v, I{1, 0, 3, 2});
    }
}

// The feedback loop, one frame at a time with every line in one vector of W lanes. Only the two interpolated reads
// per line are done lane by lane; there is no branch on the signal. Stereo: two input groups and two output rows,
// the reverb's usual case, unrolled. // real-time
template <int W, bool Stereo> inline __attribute__((always_inline)) void runLoop(Loop& p) noexcept {
    using F = typename Vectors<W>::F;
    using I = typename Vectors<W>::I;
    using U = typename Vectors<W>::U;
    constexpr std::size_t kBytes = sizeof(F);
    F length, lengthStep, gain, gainStep, damped, dc, modCos, modSin;
    std::memcpy(&length, p.length, kBytes);
    std::memcpy(&lengthStep, p.lengthStep, kBytes);
    std::memcpy(&gain, p.gain, kBytes);
    std::memcpy(&gainStep, p.gainStep, kBytes);
    std::memcpy(&damped, p.damped, kBytes);
    std::memcpy(&dc, p.dc, kBytes);
    std::memcpy(&modCos, p.modCos, kBytes);
    std::memcpy(&modSin, p.modSin, kBytes);
    const int groups = Stereo ? 2 : p.groups;
    const int rows = Stereo ? 2 : p.rows;
    F feedSigns[kMaxLines];
    for (int g = 0; g < groups; ++g) {
        std::memcpy(&feedSigns[g], p.feedSigns[g], kBytes);
    }
    F outSigns[kOutputRows];
    for (int r = 0; r < rows; ++r) {
        std::memcpy(&outSigns[r], p.outSigns[r], kBytes);
    }
    U laneBase; // where each line's ring starts
    for (int i = 0; i < W; ++i) {
        laneBase[i] = static_cast<unsigned>(i) * (p.mask + 1);
    }
    float* const ring = p.ring;
    const float(*const feeds)[kChunk] = p.feeds;
    float(*const outputs)[kChunk] = p.outputs;
    const float* const lfoSin = p.lfoSin;
    const float* const lfoCos = p.lfoCos;
    const unsigned mask = p.mask;
    const int first = p.first;
    const int end = p.first + p.frames;
    const F one = F{} + 1.0f;
    const F maxOffset = F{} + p.maxOffset;
    const F runawayLevel = F{} + kRunawayLevel;
    const float depth = p.depth;
    const float dcCoefficient = p.dcCoefficient;
    const float dcKeep = 1 - dcCoefficient;
    const float householder = p.householder;
    const float dampingStep = p.dampingStep;
    float damping = p.damping;
    unsigned write = p.write;
    F peak = {};
    I finite = I{} - 1;
    for (int n = first; n < end; ++n) {
        length += lengthStep;
        gain += gainStep;
        damping += dampingStep;
        F offset = length;
        if (depth != 0) {
            offset += depth * (lfoSin[n] * modCos + lfoCos[n] * modSin);
        }
        // At least one whole frame back, so truncation is the floor and no read reaches the frame being written.
        offset = offset < one ? one : offset;
        offset = offset > maxOffset ? maxOffset : offset;
        const I whole = __builtin_convertvector(offset, I);
        const F fraction = offset - __builtin_convertvector(whole, F);
        const U at = write - reinterpret_cast<const U&>(whole);
        const U newer = (at & mask) + laneBase;
        const U older = ((at - 1u) & mask) + laneBase;
        F a, b;
        if (W <= 8 && kHasGather) {
            gather(ring, &newer, &a, W);
            gather(ring, &older, &b, W);
        } else {
            for (int i = 0; i < W; ++i) {
                a[i] = ring[newer[i]];
                b[i] = ring[older[i]];
            }
        }
        const F read = a + fraction * (b - a);
        // Each filter's state passes through one multiply-add per frame, the chain the loop waits on.
        damped = damping * damped + (read - damping * read);
        dc = dcKeep * dc + dcCoefficient * damped;
        const F fed = damped - dc;
        F sum = fed;
        sumAcross<W, F, I>(sum);
        F feed;
        if constexpr (Stereo) {
            feed = feedSigns[0] * feeds[0][n] + feedSigns[1] * feeds[1][n];
        } else {
            feed = feedSigns[0] * feeds[0][n];
            for (int g = 1; g < groups; ++g) {
                feed += feedSigns[g] * feeds[g][n];
            }
        }
        const F v = feed + gain * (fed - householder * sum);
        float* const frame = ring + (write & mask);
        for (int i = 0; i < W; ++i) {
            frame[static_cast<std::size_t>(i) * (mask + 1)] = v[i];
        }
        // NaN fails every comparison, so it counts as a runaway too.
        const F magnitude = v < 0 ? -v : v;
        finite &= magnitude <= runawayLevel;
        peak = magnitude > peak ? magnitude : peak;
        for (int r = 0; r < rows; ++r) {
            F y = outSigns[r] * read;
            sumAcross<W, F, I>(y);
            outputs[r][n] = y[0];
        }
        ++write;
    }
    std::memcpy(p.length, &length, kBytes);
    std::memcpy(p.gain, &gain, kBytes);
    std::memcpy(p.damped, &damped, kBytes);
    std::memcpy(p.dc, &dc, kBytes);
    p.write = write;
    p.damping = damping;
    for (int i = 0; i < W; ++i) {
        p.peak = std::max(p.peak, peak[i]);
        p.runaway = p.runaway || finite[i] == 0;
    }
}

template <int W> inline __attribute__((always_inline)) void runLoopAny(Loop& p) noexcept {
    if (p.groups == 2 && p.rows == 2) {
        runLoop<W, true>(p);
    } else {
        runLoop<W, false>(p);
    }
}

// Transposes a tile of W vectors of W lanes in place: lane j of vector i goes to lane i of vector j.
inline __attribute__((always_inline)) void transpose(Vectors<4>::F (&v)[4]) noexcept {
    using I = Vectors<4>::I;
    const auto t0 = __builtin_shuffle(v[0], v[1], I{0, 4, 1, 5});
    const auto t1 = __builtin_shuffle(v[0], v[1], I{2, 6, 3, 7});
    const auto t2 = __builtin_shuffle(v[2], v[3], I{0, 4, 1, 5});
    const auto t3 = __builtin_shuffle(v[2], v[3], I{2, 6, 3, 7});
    v[0] = __builtin_shuffle(t0, t2, I{0, 1, 4, 5});
    v[1] = __builtin_shuffle(t0, t2, I{2, 3, 6, 7});
    v[2] = __builtin_shuffle(t1, t3, I{0, 1, 4, 5});
    v[3] = __builtin_shuffle(t1, t3, I{2, 3, 6, 7});
}

inline __attribute__((always_inline)) void transpose(Vectors<8>::F (&v)[8]) noexcept {
    using F = Vectors<8>::F;
    using I = Vectors<8>::I;
    // Pairs within each 128-bit half, then pairs of pairs, then the halves.
    F t[8], u[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shuffle(v[i], v[i + 1], I{0, 8, 1, 9, 4, 12, 5, 13});
        t[i + 1] = __builtin_shuffle(v[i], v[i + 1], I{2, 10, 3, 11, 6, 14, 7, 15});
    }
#pragma GCC unroll 2
    for (int h = 0; h < 8; h += 4) {
        u[h] = __builtin_shuffle(t[h], t[h + 2], I{0, 1, 8, 9, 4, 5, 12, 13});
        u[h + 1] = __builtin_shuffle(t[h], t[h + 2], I{2, 3, 10, 11, 6, 7, 14, 15});
        u[h + 2] = __builtin_shuffle(t[h + 1], t[h + 3], I{0, 1, 8, 9, 4, 5, 12, 13});
        u[h + 3] = __builtin_shuffle(t[h + 1], t[h + 3], I{2, 3, 10, 11, 6, 7, 14, 15});
    }
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        v[j] = __builtin_shuffle(u[j], u[j + 4], I{0, 1, 2, 3, 8, 9, 10, 11});
        v[j + 4] = __builtin_shuffle(u[j], u[j + 4], I{4, 5, 6, 7, 12, 13, 14, 15});
    }
}

// Frames (a multiple of eight, at most `frames`) that the loop can run as one block from p.first on: every line
// reads at least that far back, so no read needs a value the block itself writes. 0 when the lines are too short.
inline int blockable(const Loop& p, int frames) noexcept {
    float shortest = kRunawayLevel, longest = 0;
    for (int i = 0; i < p.lines; ++i) {
        const float a = p.length[i] + p.lengthStep[i];
        const float b = p.length[i] + static_cast<float>(frames) * p.lengthStep[i];
        shortest = std::min(shortest, std::min(a, b));
        longest = std::max(longest, std::max(a, b));
    }
    // The modulation swings a line by at most `depth`; one more frame covers rounding.
    const float swing = std::abs(p.depth) + 1;
    shortest -= swing;
    longest += swing;
    if (!(shortest >= 8) || !(longest < p.maxOffset)) {
        return 0;
    }
    return std::min(frames, static_cast<int>(shortest)) / 8 * 8;
}

// The feedback loop over p.frames frames (a multiple of eight, from blockable()). As no read reaches into the
// block, the three steps that the frame-by-frame loop interleaves run one after the other: each line's reads of the
// whole block, as runs of consecutive ring positions; the loop's two one-pole filters frame by frame with every
// line in one vector; then the mix, the feed, the writes and the outputs along time, eight frames of a line at a
// time. Nothing is loaded or stored lane by lane and nothing is summed across a vector. Same results as runLoop,
// up to the order of the sums. // real-time
template <int W> inline __attribute__((always_inline)) void runBlock(Loop& p) noexcept {
    using F = typename Vectors<W>::F;
    typedef float Eight __attribute__((vector_size(32)));
    typedef int EightI __attribute__((vector_size(32)));
    constexpr std::size_t kBytes = sizeof(F);
    constexpr std::size_t kEight = sizeof(Eight);
    const int first = p.first;
    const int frames = p.frames;
    const unsigned size = p.mask + 1;
    const unsigned mask = p.mask;
    const unsigned write = p.write;
    const Eight ramp = {1, 2, 3, 4, 5, 6, 7, 8};
    alignas(64) float reads[W][kChunk];
    alignas(64) float fed[W][kChunk];

    for (int i = 0; i < W; ++i) {
        float* r = reads[i];
        if (i >= p.lines) {
            std::fill(r, r + frames, 0.0f);
            continue;
        }
        const float* ring = p.ring + static_cast<std::size_t>(i) * size;
        const float length = p.length[i], lengthStep = p.lengthStep[i];
        const float modCos = p.modCos[i], modSin = p.modSin[i];
        if (p.depth == 0 && lengthStep == 0) {
            // A line standing still: one offset for the whole block.
            const auto whole = static_cast<int>(length);
            const float fraction = length - static_cast<float>(whole);
            const unsigned base = write - static_cast<unsigned>(whole); // frame 0's position
            const unsigned low = (base - 1u) & mask;
            if (low + static_cast<unsigned>(frames) + 1 <= size) {
                const float* at = ring + low + 1;
                for (int k = 0; k < frames; k += 8) {
                    Eight a, b;
                    std::memcpy(&a, at + k, kEight);
                    std::memcpy(&b, at + k - 1, kEight);
                    const Eight v = a + fraction * (b - a);
                    std::memcpy(r + k, &v, kEight);
                }
                continue;
            }
        }
        alignas(32) float fraction[kChunk];
        alignas(32) int whole[kChunk];
        EightI fewest = EightI{} + (1 << 30), most = EightI{};
        for (int k = 0; k < frames; k += 8) {
            Eight offset = length + lengthStep * (ramp + static_cast<float>(k));
            if (p.depth != 0) {
                Eight s, c;
                std::memcpy(&s, p.lfoSin + first + k, kEight);
                std::memcpy(&c, p.lfoCos + first + k, kEight);
                offset += p.depth * (s * modCos + c * modSin);
            }
            const EightI w = __builtin_convertvector(offset, EightI);
            const Eight f = offset - __builtin_convertvector(w, Eight);
            std::memcpy(whole + k, &w, kEight);
            std::memcpy(fraction + k, &f, kEight);
            fewest = w < fewest ? w : fewest;
            most = w > most ? w : most;
        }
        // Positions advance one per frame, but for the odd frame where the modulation carries a line across a whole
        // sample: loads at the neighbouring positions, picked frame by frame, cover a swing of one either way.
        const int start = whole[0];
        const unsigned base = write - static_cast<unsigned>(start); // frame 0's position
        const unsigned low = (base - 2u) & mask;
        bool runs = low + static_cast<unsigned>(frames) + 3 <= size;
        for (int l = 0; l < 8; ++l) {
            runs = runs && fewest[l] >= start - 1 && most[l] <= start + 1;
        }
        if (runs) {
            const float* at = ring + low + 2; // ring[base + k] for frame k
            for (int k = 0; k < frames; k += 8) {
                Eight before2, before, here, after, f;
                EightI w;
                std::memcpy(&before2, at + k - 2, kEight);
                std::memcpy(&before, at + k - 1, kEight);
                std::memcpy(&here, at + k, kEight);
                std::memcpy(&after, at + k + 1, kEight);
                std::memcpy(&w, whole + k, kEight);
                std::memcpy(&f, fraction + k, kEight);
                const EightI shift = start - w; // position of frame k is base + k + shift
                const Eight a = shift == 0 ? here : shift > 0 ? after : before;
                const Eight b = shift == 0 ? before : shift > 0 ? here : before2;
                const Eight v = a + f * (b - a);
                std::memcpy(r + k, &v, kEight);
            }
        } else {
            for (int k = 0; k < frames; ++k) {
                const unsigned at = write + static_cast<unsigned>(k) - static_cast<unsigned>(whole[k]);
                const float a = ring[at & mask], b = ring[(at - 1u) & mask];
                r[k] = a + fraction[k] * (b - a);
            }
        }
    }

    F damped, dc;
    std::memcpy(&damped, p.damped, kBytes);
    std::memcpy(&dc, p.dc, kBytes);
    const float dcCoefficient = p.dcCoefficient;
    const float dcKeep = 1 - dcCoefficient;
    const float dampingStep = p.dampingStep;
    float damping = p.damping;
    for (int k = 0; k < frames; k += W) {
        // The tile stays in registers only if every loop over it is unrolled.
        F tile[W];
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i) {
            std::memcpy(&tile[i], reads[i] + k, kBytes);
        }
        transpose(tile);
#pragma GCC unroll 8
        for (int j = 0; j < W; ++j) {
            damping += dampingStep;
            const F read = tile[j];
            damped = damping * damped + (read - damping * read);
            dc = dcKeep * dc + dcCoefficient * damped;
            tile[j] = damped - dc;
        }
        transpose(tile);
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i) {
            std::memcpy(fed[i] + k, &tile[i], kBytes);
        }
    }
    std::memcpy(p.damped, &damped, kBytes);
    std::memcpy(p.dc, &dc, kBytes);
    p.damping = damping;

    const float householder = p.householder;
    const int lines = p.lines, groups = p.groups, rows = p.rows;
    const unsigned head = write & mask;
    const bool wraps = head + static_cast<unsigned>(frames) > size;
    const Eight runawayLevel = Eight{} + kRunawayLevel;
    Eight peak = {};
    EightI finite = EightI{} - 1;
    // The reflection's sum across lines, and the outputs, first; then each line's feed and write with its
    // constants held in registers.
    alignas(32) float sums[kChunk];
    for (int k = 0; k < frames; k += 8) {
        Eight sum = {};
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i) {
            Eight v;
            std::memcpy(&v, fed[i] + k, kEight);
            sum += v;
        }
        sum *= householder;
        std::memcpy(sums + k, &sum, kEight);
    }
    for (int o = 0; o < rows; ++o) {
        for (int k = 0; k < frames; k += 8) {
            Eight y = {};
            for (int i = 0; i < lines; ++i) {
                Eight x;
                std::memcpy(&x, reads[i] + k, kEight);
                y += p.outSigns[o][i] * x;
            }
            std::memcpy(p.outputs[o] + first + k, &y, kEight);
        }
    }
    for (int i = 0, group = 0; i < lines; ++i, group = group + 1 == groups ? 0 : group + 1) {
        const float sign = p.feedSigns[group][i];
        const float* in = p.feeds[group] + first;
        const float* f = fed[i];
        const float gain = p.gain[i], gainStep = p.gainStep[i];
        float* ring = p.ring + static_cast<std::size_t>(i) * size;
        for (int k = 0; k < frames; k += 8) {
            Eight x, d, sum;
            std::memcpy(&x, in + k, kEight);
            std::memcpy(&d, f + k, kEight);
            std::memcpy(&sum, sums + k, kEight);
            const Eight g = gain + gainStep * (ramp + static_cast<float>(k));
            const Eight v = sign * x + g * (d - sum);
            if (!wraps) {
                std::memcpy(ring + head + k, &v, kEight);
            } else {
                for (int l = 0; l < 8; ++l) {
                    ring[(write + static_cast<unsigned>(k + l)) & mask] = v[l];
                }
            }
            // NaN fails every comparison, so it counts as a runaway too.
            const Eight magnitude = v < 0 ? -v : v;
            finite &= magnitude <= runawayLevel;
            peak = magnitude > peak ? magnitude : peak;
        }
    }
    for (int i = 0; i < W; ++i) {
        p.length[i] += static_cast<float>(frames) * p.lengthStep[i];
        p.gain[i] += static_cast<float>(frames) * p.gainStep[i];
    }
    p.write = write + static_cast<unsigned>(frames);
    for (int l = 0; l < 8; ++l) {
        p.peak = std::max(p.peak, peak[l]);
        p.runaway = p.runaway || finite[l] == 0;
    }
}

// Each way of running the loop is compiled on its own, for each instruction set: one function holding both would
// share registers between them and spill.
ORVO_WIDE_CLONES void runBlock4(Loop& p) noexcept {
    runBlock<4>(p);
}
ORVO_WIDE_CLONES void runBlock8(Loop& p) noexcept {
    runBlock<8>(p);
}
ORVO_WIDE_CLONES void runFrames4(Loop& p) noexcept {
    runLoopAny<4>(p);
}
ORVO_WIDE_CLONES void runFrames8(Loop& p) noexcept {
    runLoopAny<8>(p);
}
ORVO_WIDE_CLONES void runLoop16(Loop& p) noexcept {
    runLoopAny<16>(p);
}

// One chunk of the loop: blocks wherever the lines are long enough, frame by frame elsewhere.
template <int W> void runChunk(Loop& p) noexcept {
    const int frames = p.frames;
    int done = 0;
    while (done < frames) {
        p.first = done;
        const int block = blockable(p, frames - done);
        if (block > 0) {
            p.frames = block;
            W == 4 ? runBlock4(p) : runBlock8(p);
            done += block;
        } else {
            p.frames = frames - done;
            W == 4 ? runFrames4(p) : runFrames8(p);
            done = frames;
        }
    }
    p.frames = frames;
}

void runLoop4(Loop& p) noexcept {
    runChunk<4>(p);
}
void runLoop8(Loop& p) noexcept {
    runChunk<8>(p);
}

// One all-pass stage over `frames` frames that neither wrap the ring: y = delayed - d v with v = y + d delayed
// written at w, `delayed` read at r, the diffusion d gliding from `from` by `step` per frame. With `wide` (the
// stage's delay is eight frames or more, so a vector never reads what it writes) eight frames at a time.
// // real-time
ORVO_WIDE_CLONES void allPass(float* w, const float* r, float* y, int frames, bool wide, float from,
                              float step) noexcept {
    typedef float Eight __attribute__((vector_size(32)));
    int i = 0;
    if (wide) {
        Eight diffusion = from + step * Eight{1, 2, 3, 4, 5, 6, 7, 8};
        const float stride = 8 * step;
        for (; i + 8 <= frames; i += 8) {
            Eight delayed, input;
            std::memcpy(&delayed, r + i, sizeof delayed);
            std::memcpy(&input, y + i, sizeof input);
            const Eight v = input + diffusion * delayed;
            std::memcpy(w + i, &v, sizeof v);
            input = delayed - diffusion * v;
            std::memcpy(y + i, &input, sizeof input);
            diffusion += stride;
        }
    }
    for (; i < frames; ++i) {
        const float diffusion = from + step * static_cast<float>(i + 1);
        const float delayed = r[i];
        const float v = y[i] + diffusion * delayed;
        w[i] = v;
        y[i] = delayed - diffusion * v;
    }
}

int lanesFor(int lines) {
    return lines <= 4 ? 4 : lines <= 8 ? 8 : 16;
}

} // namespace

void FeedbackDelayNetwork::prepare(double sampleRate, int lines, double maxSizeSeconds) {
    sampleRate_ = sampleRate;
    const double longest = maxSizeSeconds * 1.5 * sampleRate + kMaximumModulationSeconds * sampleRate + 4;
    const unsigned size = ringSizeFor(longest);
    mask_ = size - 1;
    count_ = std::clamp(lines, 1, kMaximumLines);
    lanes_ = lanesFor(count_);
    lines_ = LineState{};
    buffers_.assign(static_cast<size_t>(size) * lanes_, 0.0f);
    const double pi = std::numbers::pi;
    for (int i = 0; i < count_; ++i) {
        const double phase = 2 * pi * static_cast<double>(i) / count_;
        lines_.modCos[i] = static_cast<float>(std::cos(phase));
        lines_.modSin[i] = static_cast<float>(std::sin(phase));
    }
    dcCoefficient_ = static_cast<float>(1.0 - std::exp(-2 * pi * kDcCornerHz / sampleRate));
    const unsigned diffuserSize = ringSizeFor(maxSizeSeconds * kDiffuserShare[0] * sampleRate + 2);
    diffuserMask_ = diffuserSize - 1;
    diffusers_.assign(kDiffusers, Diffuser{});
    for (auto& d : diffusers_) {
        d.buffer.assign(diffuserSize * static_cast<size_t>(count_), 0.0f);
    }
    write_ = 0;
    fresh_ = true;
    signGroups_ = signRows_ = -1;
    computeTargets();
    clear();
}

void FeedbackDelayNetwork::setShape(const Shape& shape) noexcept { // real-time
    if (shape == shape_) {
        return;
    }
    shape_ = shape;
    computeTargets();
}

void FeedbackDelayNetwork::restart(const Shape& shape) noexcept { // real-time
    shape_ = shape;
    computeTargets();
    clear();
    fresh_ = true;
}

void FeedbackDelayNetwork::computeTargets() noexcept {
    const double size = std::max(shape_.sizeSeconds, 1e-4);
    const double range = std::clamp(shape_.delayRange, 0.0, 1.0);
    const double density = std::clamp(shape_.density, 0.0, 1.0);
    // Energy kept per pass of a mean-length line; the per-line gain follows its length so that every line decays
    // at the same rate.
    const double passGain = 0.4 + 0.55 * density;
    const double maxLength = static_cast<double>(mask_) - kMaximumModulationSeconds * sampleRate_ - 2;
    for (int i = 0; i < count_; ++i) {
        const double spread = kSpread[static_cast<size_t>(i) % (sizeof(kSpread) / sizeof(kSpread[0]))];
        const double target = std::clamp(size * (1 + range * spread) * sampleRate_, 2.0, maxLength);
        lines_.target[i] = static_cast<float>(target);
        lines_.targetGain[i] = static_cast<float>(std::pow(passGain, target / (size * sampleRate_)));
    }
    targetDamping_ = (1.0 - std::clamp(shape_.brightness, 0.1, 1.0)) * 0.85;
    targetDiffusion_ = 0.3 + 0.4 * density;
    // Keeps the wet level near the input's whatever the decay: the energy of a tail grows as 1 / (1 - g^2).
    const double lineCount = count_;
    targetOutputScale_ = std::sqrt((1 - passGain * passGain) / lineCount) * (1.0 + 0.1 * lineCount);
    for (size_t k = 0; k < diffusers_.size(); ++k) {
        diffusers_[k].length =
            std::clamp(static_cast<int>(size * kDiffuserShare[k] * sampleRate_), 1, static_cast<int>(diffuserMask_));
    }
}

double FeedbackDelayNetwork::decaySecondsFor(double sizeSeconds, double density) {
    const double passGain = 0.4 + 0.55 * std::clamp(density, 0.0, 1.0);
    return 3.0 * std::max(sizeSeconds, 1e-4) / -std::log10(passGain);
}

void FeedbackDelayNetwork::clear() noexcept {
    std::fill(buffers_.begin(), buffers_.end(), 0.0f);
    std::fill(std::begin(lines_.damped), std::end(lines_.damped), 0.0f);
    std::fill(std::begin(lines_.dc), std::end(lines_.dc), 0.0f);
    for (auto& d : diffusers_) {
        std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
    }
    quietFrames_ = 0;
    silent_ = true;
}

void FeedbackDelayNetwork::process(const float* const* in, int inChannels, float* const* out, int outChannels,
                                   int frames, double gainFrom, double gainTo) noexcept { // real-time
    switch (lanes_) {
    case 4:
        run<4>(in, inChannels, out, outChannels, frames, gainFrom, gainTo);
        break;
    case 8:
        run<8>(in, inChannels, out, outChannels, frames, gainFrom, gainTo);
        break;
    default:
        run<16>(in, inChannels, out, outChannels, frames, gainFrom, gainTo);
        break;
    }
}

void FeedbackDelayNetwork::diffuse(const float* const* in, int inChannels, int groups, int offset, int frames,
                                   double diffusionFrom, double diffusionStep,
                                   float (*feeds)[kChunk]) noexcept { // real-time
    const unsigned ringSize = diffuserMask_ + 1;
    const auto from = static_cast<float>(diffusionFrom);
    const auto step = static_cast<float>(diffusionStep);
    for (int g = 0; g < groups; ++g) {
        float* x = feeds[g];
        int shared = 1;
        std::memcpy(x, in[g] + offset, static_cast<size_t>(frames) * sizeof(float));
        for (int c = g + count_; c < inChannels; c += count_, ++shared) {
            for (int n = 0; n < frames; ++n) {
                x[n] += in[c][offset + n];
            }
        }
        if (shared > 1) {
            const float share = 1.0f / static_cast<float>(shared);
            for (int n = 0; n < frames; ++n) {
                x[n] *= share;
            }
        }
        // Each all-pass stage over the whole piece: a stage's output only depends on its own input `length` frames
        // back, so with a length of eight or more, eight frames run as one vector.
        for (int k = 0; k < kDiffusers; ++k) {
            Diffuser& d = diffusers_[static_cast<size_t>(k)];
            float* ring = d.buffer.data() + static_cast<size_t>(g) * ringSize;
            const auto length = static_cast<unsigned>(d.length);
            int n = 0;
            while (n < frames) {
                // A run of frames in which neither the write nor the read position wraps around the ring.
                const unsigned at = (write_ + static_cast<unsigned>(n)) & diffuserMask_;
                const unsigned back = (write_ + static_cast<unsigned>(n) - length) & diffuserMask_;
                const int run =
                    static_cast<int>(std::min({static_cast<unsigned>(frames - n), ringSize - at, ringSize - back}));
                allPass(ring + at, ring + back, x + n, run, length >= 8, from + step * static_cast<float>(n), step);
                n += run;
            }
        }
    }
}

template <int Lanes>
void FeedbackDelayNetwork::run(const float* const* in, int inChannels, float* const* out, int outChannels, int frames,
                               double gainFrom, double gainTo) noexcept { // real-time
    if (frames <= 0 || inChannels <= 0) {
        return;
    }
    LineState& L = lines_;
    const int count = count_;
    if (fresh_) {
        std::copy(std::begin(L.target), std::end(L.target), std::begin(L.length));
        std::copy(std::begin(L.targetGain), std::end(L.targetGain), std::begin(L.gain));
        damping_ = targetDamping_;
        diffusion_ = targetDiffusion_;
        outputScale_ = targetOutputScale_;
        fresh_ = false;
    }
    float inputPeak = 0;
    for (int c = 0; c < inChannels; ++c) {
        inputPeak = std::max(inputPeak, peakOf(in[c], frames));
    }
    if (silent_ && !(inputPeak > 0)) {
        return; // nothing in, nothing stored: nothing out
    }
    silent_ = false;

    const double step = 1.0 / frames;
    const float depth =
        static_cast<float>(std::clamp(shape_.modulationDepth, 0.0, 1.0) * kMaximumModulationSeconds * sampleRate_);
    const double rotation = 2 * std::numbers::pi * std::max(shape_.modulationRate, 0.0) / sampleRate_;
    if (rotation != lfoRotation_) {
        // The oscillator's turns from the start of a chunk, so that each frame's phase is one rotation away from
        // the chunk's rather than a chain of them.
        lfoRotation_ = rotation;
        const double rotCos = std::cos(rotation), rotSin = std::sin(rotation);
        double c = 1, s = 0;
        for (int n = 0; n < kChunk; ++n) {
            const double next = c * rotCos - s * rotSin;
            s = s * rotCos + c * rotSin;
            c = next;
            lfoTurnCos_[n] = c;
            lfoTurnSin_[n] = s;
        }
    }
    const double dampStep = (targetDamping_ - damping_) * step;
    const double diffStep = (targetDiffusion_ - diffusion_) * step;
    const double scaleStep = (targetOutputScale_ - outputScale_) * step;
    const double gainStep = (gainTo - gainFrom) * step;
    alignas(64) float lengthStep[kMaximumLines] = {};
    alignas(64) float gainPassStep[kMaximumLines] = {};
    for (int i = 0; i < count; ++i) {
        lengthStep[i] = static_cast<float>((L.target[i] - L.length[i]) * step);
        gainPassStep[i] = static_cast<float>((L.targetGain[i] - L.gain[i]) * step);
    }
    // Inputs: G = min(C, N) groups (channel g, or the mean of the channels g, g + N, ...), each diffused; line i
    // takes group i mod G. The signs of the lines that share a group are chosen so that the stereo output rows (1
    // and 2) add them to zero: row 4 does that for eight lines and more, row 3 for four lines of one group, and
    // equal signs for four lines of two groups (where only channels fed alike cancel). The direct path then
    // carries no DC, and the loop's DC blocker keeps any from building up.
    const int groups = std::min(inChannels, count);
    const int rows = std::min(outChannels, kOutputRows);
    if (groups != signGroups_ || rows != signRows_) {
        signGroups_ = groups;
        signRows_ = rows;
        for (auto& row : feedSigns_) {
            std::fill(std::begin(row), std::end(row), 0.0f);
        }
        for (int i = 0; i < count; ++i) {
            const auto line = static_cast<unsigned>(i);
            feedSigns_[i % groups][i] = count >= 8 ? hadamard(4, line) : groups == 1 ? hadamard(3, line) : 1.0f;
        }
        // Outputs: channel c hears the lines through row c + 1 of a Hadamard pattern, so channels are
        // decorrelated.
        for (auto& row : outSigns_) {
            std::fill(std::begin(row), std::end(row), 0.0f);
        }
        for (int c = 0; c < rows; ++c) {
            for (int i = 0; i < count; ++i) {
                outSigns_[c][i] =
                    hadamard(static_cast<unsigned>(c % (count - 1 > 0 ? count - 1 : 1) + 1), static_cast<unsigned>(i));
            }
        }
    }
    float feeds[kMaximumLines][kChunk];
    float outputs[kOutputRows][kChunk];
    float lfoSin[kChunk], lfoCos[kChunk];
    Loop loop{};
    loop.ring = buffers_.data();
    loop.mask = mask_;
    loop.maxOffset = static_cast<float>(mask_ - 2);
    loop.length = L.length;
    loop.lengthStep = lengthStep;
    loop.gain = L.gain;
    loop.gainStep = gainPassStep;
    loop.damped = L.damped;
    loop.dc = L.dc;
    loop.modCos = L.modCos;
    loop.modSin = L.modSin;
    loop.lfoSin = lfoSin;
    loop.lfoCos = lfoCos;
    loop.depth = depth;
    loop.dampingStep = static_cast<float>(dampStep);
    loop.dcCoefficient = dcCoefficient_;
    loop.householder = 2.0f / static_cast<float>(count);
    loop.feedSigns = feedSigns_;
    loop.feeds = feeds;
    loop.groups = groups;
    loop.outSigns = outSigns_;
    loop.outputs = outputs;
    loop.rows = rows;
    loop.lines = count;
    for (int offset = 0; offset < frames; offset += kChunk) {
        const int length = std::min(kChunk, frames - offset);
        diffuse(in, inChannels, groups, offset, length, diffusion_ + diffStep * offset, diffStep, feeds);
        if (depth != 0) {
            for (int n = 0; n < length; ++n) {
                lfoSin[n] = static_cast<float>(phaseSin_ * lfoTurnCos_[n] + phaseCos_ * lfoTurnSin_[n]);
                lfoCos[n] = static_cast<float>(phaseCos_ * lfoTurnCos_[n] - phaseSin_ * lfoTurnSin_[n]);
            }
        }
        // Unmodulated, the oscillator still runs, to be where it would be once modulation returns.
        const double turnCos = lfoTurnCos_[length - 1], turnSin = lfoTurnSin_[length - 1];
        const double next = phaseCos_ * turnCos - phaseSin_ * turnSin;
        phaseSin_ = phaseSin_ * turnCos + phaseCos_ * turnSin;
        phaseCos_ = next;
        loop.write = write_;
        loop.damping = static_cast<float>(damping_ + dampStep * offset);
        loop.frames = length;
        if constexpr (Lanes == 4) {
            runLoop4(loop);
        } else if constexpr (Lanes == 8) {
            runLoop8(loop);
        } else {
            runLoop16(loop);
        }
        write_ = loop.write;
        if (gainStep == 0 && scaleStep == 0) {
            const auto wet = static_cast<float>(gainFrom * outputScale_);
            for (int c = 0; c < outChannels; ++c) {
                addRamped(outputs[c % kOutputRows], wet, 0.0f, out[c] + offset, static_cast<std::size_t>(length));
            }
        } else {
            float wet[kChunk];
            for (int n = 0; n < length; ++n) {
                const double t = offset + n + 1;
                wet[n] = static_cast<float>((gainFrom + gainStep * t) * (outputScale_ + scaleStep * t));
            }
            for (int c = 0; c < outChannels; ++c) {
                const float* y = outputs[c % kOutputRows];
                float* o = out[c] + offset;
                for (int n = 0; n < length; ++n) {
                    o[n] += y[n] * wet[n];
                }
            }
        }
    }
    const bool runaway = loop.runaway;
    const float blockPeak = loop.peak;
    for (int i = 0; i < count; ++i) {
        L.length[i] = L.target[i];
        L.gain[i] = L.targetGain[i];
        if (!(std::abs(L.damped[i]) >= kQuietLevel)) {
            L.damped[i] = 0;
        }
        // The DC estimate only clears far below the quiet level: clearing it takes a step out of the loop's
        // feedback, which would ring on at the level of the step.
        if (!(std::abs(L.dc[i]) >= 1e-15f)) {
            L.dc[i] = 0;
        }
    }
    damping_ = targetDamping_;
    diffusion_ = targetDiffusion_;
    outputScale_ = targetOutputScale_;
    const double norm = std::sqrt(phaseCos_ * phaseCos_ + phaseSin_ * phaseSin_);
    phaseCos_ /= norm;
    phaseSin_ /= norm;
    // Once everything stored has stayed inaudible for a whole ring, clear it: the tail ends in exact zeros and
    // the section sleeps until input returns.
    if (runaway) {
        clear(); // a non-finite value must not circulate forever
    } else if (blockPeak < kQuietLevel && inputPeak < kQuietLevel) {
        quietFrames_ += frames;
        if (quietFrames_ > static_cast<double>(mask_ + 1 + diffuserMask_ + 1)) {
            clear();
        }
    } else {
        quietFrames_ = 0;
    }
}

} // namespace dsp
