#include "platform/audio/dsp/BiquadCascade.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace dsp {
namespace {

// Memory below this is inaudible (-300 dB) and is cleared so that silence decays to exact zeros.
constexpr double kStateFloor = 1e-15;

using Group = BiquadCascade::Group;

template <int W> struct Wide {
    typedef double V __attribute__((vector_size(16 * W)));
    typedef long long Mask __attribute__((vector_size(16 * W)));
};
typedef double Pair __attribute__((vector_size(16)));
typedef float Floats __attribute__((vector_size(16)));
typedef double Doubles __attribute__((vector_size(32)));

// One group of S = W * G sections run as a wavefront over the block. Register p holds sections p, p + G, p + 2G,
// ... (two channels each), so a register's input is the previous register's output in the same lanes, except for
// register 0, whose first section takes the signal and whose other sections take register G - 1's outputs one slot
// lower. At step t section c works on sample t - c; with the outputs Y(t-1), Y(t-2), Y(t-3) of every register,
//   Y_p(t) = b0 Y_{p-1}(t-1) + b1 Y_{p-1}(t-2) + b2 Y_{p-1}(t-3) - a1 Y_p(t-1) - a2 Y_p(t-2):
// a section's input memory is the previous section's output memory, and only the terms of the two last outputs
// wait on the step before. The first and last S - 1 steps hold the lanes whose sample lies outside the block, so
// the group starts and ends with every section's memory at the block's edge, as running section after section
// would. A ramp moves each lane's coefficients with that lane's own sample. With b1 = a1 (every peaking section)
// the two terms share one multiply: b1 (x1 - y1), an addition instead.
// Nothing here is a call: no vector crosses a function boundary built for another instruction set.
template <int W, int G, bool Ramp, bool Shared>
__attribute__((always_inline)) inline void runWavefront(Group& g, double* signal, int frames) noexcept {
    typedef typename Wide<W>::V V;
    typedef typename Wide<W>::Mask Mask;
    constexpr int kSections = W * G;
    constexpr int kLanes = 2 * W;
    static_assert(G <= BiquadCascade::kMostRegisters && kLanes <= BiquadCascade::kWidestLanes);

    V y1[G], y2[G], y3[G];
#pragma GCC unroll 4
    for (int p = 0; p < G; ++p) {
        std::memcpy(&y1[p], g.y1[p], sizeof(V));
        std::memcpy(&y2[p], g.y2[p], sizeof(V));
        y3[p] = V{}; // never read before the section has moved once
    }
    V x1, x2;
    std::memcpy(&x1, g.x1, sizeof(V));
    std::memcpy(&x2, g.x2, sizeof(V));
    // What the loop reads lives in locals: the signal is written through a pointer the compiler cannot tell apart
    // from the group's arrays.
    V from[5][G], delta[5][G], position[G];
#pragma GCC unroll 4
    for (int p = 0; p < G; ++p) {
        std::memcpy(&position[p], g.position[p], sizeof(V));
#pragma GCC unroll 5
        for (int k = 0; k < 5; ++k) {
            std::memcpy(&from[k][p], g.from[k][p], sizeof(V));
            std::memcpy(&delta[k][p], g.delta[k][p], sizeof(V));
        }
    }
    Pair* const samples = reinterpret_cast<Pair*>(signal);
    const double length = frames;

    auto step = [&](int t, auto masked) __attribute__((always_inline)) {
        constexpr bool kMasked = decltype(masked)::value;
        // The signal enters the first section of register 0; the others of register 0 take the last register's
        // outputs, one slot lower.
        V x0;
        if constexpr (W == 1) {
            x0 = kMasked && t >= frames ? V{} : samples[t];
        } else {
            // A whole register's load from the frame on (the buffer is padded for it); only its first pair counts.
            V in{};
            if (!kMasked || t < frames) {
                std::memcpy(&in, samples + t, sizeof in);
            }
            x0 = __builtin_shufflevector(in, y1[G - 1], 0, 1, 4, 5);
        }
        const double now = t;
        V y[G];
#pragma GCC unroll 4
        for (int p = 0; p < G; ++p) {
            V c[5];
#pragma GCC unroll 5
            for (int k = 0; k < 5; ++k) {
                c[k] = from[k][p];
            }
            if constexpr (Ramp) {
                const V reached = (now + 1.0) - position[p]; // steps of the ramp taken, this sample's included
#pragma GCC unroll 5
                for (int k = 0; k < 5; ++k) {
                    c[k] += reached * delta[k][p];
                }
            }
            const V i0 = p == 0 ? x0 : y1[p - 1];
            const V i1 = p == 0 ? x1 : y2[p - 1];
            const V i2 = p == 0 ? x2 : y3[p - 1];
            if constexpr (Shared) {
                y[p] = ((c[2] * i2 - c[4] * y2[p]) + c[0] * i0) + c[1] * (i1 - y1[p]);
            } else {
                y[p] = ((c[1] * i1 + c[2] * i2) - c[4] * y2[p]) - c[3] * y1[p] + c[0] * i0;
            }
        }
        if constexpr (kMasked) {
#pragma GCC unroll 4
            for (int p = 0; p < G; ++p) {
                const Mask on = (position[p] <= now) & (position[p] > now - length);
                if (p == 0) {
                    x2 = on ? x1 : x2;
                    x1 = on ? x0 : x1;
                }
                y3[p] = on ? y2[p] : y3[p];
                y2[p] = on ? y1[p] : y2[p];
                y1[p] = on ? y[p] : y1[p];
            }
        } else {
            x2 = x1;
            x1 = x0;
#pragma GCC unroll 4
            for (int p = 0; p < G; ++p) {
                y3[p] = y2[p];
                y2[p] = y1[p];
                y1[p] = y[p];
            }
        }
        const int out = t - (kSections - 1);
        if (!kMasked || (out >= 0 && out < frames)) {
            samples[out] = __builtin_shufflevector(y[G - 1], y[G - 1], kLanes - 2, kLanes - 1);
        }
    };

    // The edges, one step at a time: unrolling them only makes the code long.
    const int steps = frames + kSections - 1;
    int t = 0;
    if (frames > kSections - 1) {
#pragma GCC unroll 1
        for (; t < kSections - 1; ++t) {
            step(t, std::true_type{});
        }
        for (; t < frames; ++t) {
            step(t, std::false_type{});
        }
    }
#pragma GCC unroll 1
    for (; t < steps; ++t) {
        step(t, std::true_type{});
    }

#pragma GCC unroll 4
    for (int p = 0; p < G; ++p) {
        std::memcpy(g.y1[p], &y1[p], sizeof(V));
        std::memcpy(g.y2[p], &y2[p], sizeof(V));
    }
    std::memcpy(g.x1, &x1, sizeof(V));
    std::memcpy(g.x2, &x2, sizeof(V));
}

// A few sections, one after another on each sample of P pairs of channels (one lane each), converted from and to
// float on the way. Each section waits only on its own last output (one multiply and one subtraction); the next
// sample's first section starts while the last ones finish, so the sections overlap without a wavefront.
template <int P, int S, bool Ramp>
__attribute__((always_inline)) inline void runDirectSections(BiquadCascade::Direct& d, int frames) noexcept {
    typedef typename Wide<P>::V V;
    constexpr int kLanes = 2 * P;
    V y1[S], y2[S], x1, x2;
    V from[5][S], delta[5][S];
#pragma GCC unroll 3
    for (int s = 0; s < S; ++s) {
        std::memcpy(&y1[s], d.y1[s], sizeof(V));
        std::memcpy(&y2[s], d.y2[s], sizeof(V));
#pragma GCC unroll 5
        for (int k = 0; k < 5; ++k) {
            from[k][s] = V{} + d.from[k][s];
            delta[k][s] = V{} + d.delta[k][s];
        }
    }
    std::memcpy(&x1, d.x1, sizeof(V));
    std::memcpy(&x2, d.x2, sizeof(V));
    float* lanes[kLanes];
#pragma GCC unroll 4
    for (int l = 0; l < kLanes; ++l) {
        lanes[l] = d.lanes[l];
    }
    int n = 0;
    if constexpr (!Ramp) {
        // Steady sections take two samples a step: the second output written in terms of the outputs before the
        // first, y(t+1) = g(t+1) - a1 g(t) + (a1 a1 - a2) y(t-1) + a1 a2 y(t-2) with g the feed-forward part, so
        // both wait on the same memory and a section waits on itself once per two samples.
        V c1[S], c2[S];
#pragma GCC unroll 3
        for (int s = 0; s < S; ++s) {
            c1[s] = from[3][s] * from[3][s] - from[4][s];
            c2[s] = from[3][s] * from[4][s];
        }
        for (; n + 2 <= frames; n += 2) {
            V u0{}, u1{};
#pragma GCC unroll 4
            for (int l = 0; l < kLanes; ++l) {
                u0[l] = lanes[l][n];
                u1[l] = lanes[l][n + 1];
            }
            V m1 = x1, m2 = x2; // the input memory of the section at hand
            x2 = u0;
            x1 = u1;
#pragma GCC unroll 3
            for (int s = 0; s < S; ++s) {
                const V f0 = (from[0][s] * u0 + from[1][s] * m1) + from[2][s] * m2;
                const V f1 = (from[0][s] * u1 + from[1][s] * u0) + from[2][s] * m1;
                const V v0 = (f0 - from[4][s] * y2[s]) - from[3][s] * y1[s];
                const V v1 = ((f1 - from[3][s] * f0) + c2[s] * y2[s]) + c1[s] * y1[s];
                m1 = y1[s];
                m2 = y2[s];
                u0 = v0;
                u1 = v1;
                y2[s] = v0;
                y1[s] = v1;
            }
#pragma GCC unroll 4
            for (int l = 0; l < kLanes; ++l) {
                lanes[l][n] = static_cast<float>(u0[l]);
                lanes[l][n + 1] = static_cast<float>(u1[l]);
            }
        }
    }
    for (; n < frames; ++n) {
        V x{};
#pragma GCC unroll 4
        for (int l = 0; l < kLanes; ++l) {
            x[l] = lanes[l][n];
        }
        V in = x, in1 = x1, in2 = x2;
        x2 = x1;
        x1 = x;
#pragma GCC unroll 3
        for (int s = 0; s < S; ++s) {
            V c[5];
#pragma GCC unroll 5
            for (int k = 0; k < 5; ++k) {
                c[k] = from[k][s];
            }
            if constexpr (Ramp) {
                const double reached = n + 1.0; // steps of the ramp taken, this sample's included
#pragma GCC unroll 5
                for (int k = 0; k < 5; ++k) {
                    c[k] += reached * delta[k][s];
                }
            }
            const V y = ((c[0] * in + c[1] * in1) + (c[2] * in2 - c[4] * y2[s])) - c[3] * y1[s];
            in = y;
            in1 = y1[s];
            in2 = y2[s];
            y2[s] = y1[s];
            y1[s] = y;
        }
#pragma GCC unroll 4
        for (int l = 0; l < kLanes; ++l) {
            lanes[l][n] = static_cast<float>(in[l]);
        }
    }
#pragma GCC unroll 3
    for (int s = 0; s < S; ++s) {
        std::memcpy(d.y1[s], &y1[s], sizeof(V));
        std::memcpy(d.y2[s], &y2[s], sizeof(V));
    }
    std::memcpy(d.x1, &x1, sizeof(V));
    std::memcpy(d.x2, &x2, sizeof(V));
}

// A pair of channels into pairs of doubles, four frames at a time, and back.
__attribute__((always_inline)) inline void interleavePair(const float* left, const float* right, double* signal,
                                                          int frames) noexcept {
    int n = 0;
    if (right) {
        for (; n + 4 <= frames; n += 4) {
            Floats l, r;
            std::memcpy(&l, left + n, sizeof l);
            std::memcpy(&r, right + n, sizeof r);
            const Doubles dl = __builtin_convertvector(l, Doubles), dr = __builtin_convertvector(r, Doubles);
            const Doubles low = __builtin_shufflevector(dl, dr, 0, 4, 1, 5);
            const Doubles high = __builtin_shufflevector(dl, dr, 2, 6, 3, 7);
            std::memcpy(signal + 2 * n, &low, sizeof low);
            std::memcpy(signal + 2 * n + 4, &high, sizeof high);
        }
    }
    for (; n < frames; ++n) {
        signal[2 * n] = left[n];
        signal[2 * n + 1] = right ? right[n] : 0.0;
    }
}

__attribute__((always_inline)) inline void deinterleavePair(const double* signal, float* left, float* right,
                                                            int frames) noexcept {
    int n = 0;
    if (right) {
        for (; n + 4 <= frames; n += 4) {
            Doubles low, high;
            std::memcpy(&low, signal + 2 * n, sizeof low);
            std::memcpy(&high, signal + 2 * n + 4, sizeof high);
            const Floats l = __builtin_convertvector(__builtin_shufflevector(low, high, 0, 2, 4, 6), Floats);
            const Floats r = __builtin_convertvector(__builtin_shufflevector(low, high, 1, 3, 5, 7), Floats);
            std::memcpy(left + n, &l, sizeof l);
            std::memcpy(right + n, &r, sizeof r);
        }
    }
    for (; n < frames; ++n) {
        left[n] = static_cast<float>(signal[2 * n]);
        if (right) {
            right[n] = static_cast<float>(signal[2 * n + 1]);
        }
    }
}

// The same kernels built for each instruction set; the widest the processor runs is picked once.
template <int G, bool Ramp, bool Shared> void baselineGroup(Group& g, double* signal, int frames) noexcept {
    runWavefront<1, G, Ramp, Shared>(g, signal, frames);
}
template <int P, int S, bool Ramp> void baselineDirect(BiquadCascade::Direct& d, int frames) noexcept {
    runDirectSections<P, S, Ramp>(d, frames);
}
void baselineInterleave(const float* left, const float* right, double* signal, int frames) noexcept {
    interleavePair(left, right, signal, frames);
}
void baselineDeinterleave(const double* signal, float* left, float* right, int frames) noexcept {
    deinterleavePair(signal, left, right, frames);
}

#if defined(__x86_64__)
#define ORVO_AVX2 __attribute__((target("avx2,fma")))
template <int G, bool Ramp, bool Shared> ORVO_AVX2 void avx2Group(Group& g, double* signal, int frames) noexcept {
    runWavefront<2, G, Ramp, Shared>(g, signal, frames);
}
template <int P, int S, bool Ramp> ORVO_AVX2 void avx2Direct(BiquadCascade::Direct& d, int frames) noexcept {
    runDirectSections<P, S, Ramp>(d, frames);
}
ORVO_AVX2 void avx2Interleave(const float* left, const float* right, double* signal, int frames) noexcept {
    interleavePair(left, right, signal, frames);
}
ORVO_AVX2 void avx2Deinterleave(const double* signal, float* left, float* right, int frames) noexcept {
    deinterleavePair(signal, left, right, frames);
}
#undef ORVO_AVX2
#endif

bool isMoving(bool ramping, const BiquadCoefficients& from, const BiquadCoefficients& to) {
    return ramping && !(from == to);
}

} // namespace

// Kernel index: ((registers - 1) * 2 + ramp) * 2 + shared.
// [pairs - 1][sections - 1][ramp]; one pair only, for the two-double register.
#define ORVO_DIRECT_KERNELS(kernel, pairs)                                                                            \
    {{{kernel<1, 1, false>, kernel<1, 1, true>}, {kernel<1, 2, false>, kernel<1, 2, true>},                          \
      {kernel<1, 3, false>, kernel<1, 3, true>}},                                                                     \
     {{kernel<pairs, 1, false>, kernel<pairs, 1, true>}, {kernel<pairs, 2, false>, kernel<pairs, 2, true>},          \
      {kernel<pairs, 3, false>, kernel<pairs, 3, true>}}}

#define ORVO_GROUP_KERNELS(kernel)                                                                                    \
    {kernel<1, false, false>, kernel<1, false, true>, kernel<1, true, false>, kernel<1, true, true>,                 \
     kernel<2, false, false>, kernel<2, false, true>, kernel<2, true, false>, kernel<2, true, true>,                 \
     kernel<3, false, false>, kernel<3, false, true>, kernel<3, true, false>, kernel<3, true, true>,                 \
     kernel<4, false, false>, kernel<4, false, true>, kernel<4, true, false>, kernel<4, true, true>}

const BiquadCascade::Kernels* BiquadCascade::kernelsFor(int width) noexcept {
    static constexpr Kernels baseline = {ORVO_GROUP_KERNELS(baselineGroup), ORVO_DIRECT_KERNELS(baselineDirect, 1),
                                           baselineInterleave, baselineDeinterleave};
#if defined(__x86_64__)
    static constexpr Kernels avx2 = {ORVO_GROUP_KERNELS(avx2Group), ORVO_DIRECT_KERNELS(avx2Direct, 2),
                                       avx2Interleave, avx2Deinterleave};
    if (width == 2) {
        return &avx2;
    }
#endif
    (void)width;
    return &baseline;
}
#undef ORVO_GROUP_KERNELS
#undef ORVO_DIRECT_KERNELS

int BiquadCascade::widestWidth() noexcept {
#if defined(__x86_64__)
    static const int widest = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 2 : 1;
    }();
    return widest;
#else
    return 1;
#endif
}

int BiquadCascade::useWidth(int sectionsPerRegister) noexcept {
    width_ = sectionsPerRegister >= 2 && widestWidth() >= 2 ? 2 : 1;
    kernels_ = kernelsFor(width_);
    planned_ = false;
    return width_;
}

void BiquadCascade::prepare(int sections, int channels, int maxFrames) {
    channels_ = std::max(channels, 0);
    maxFrames_ = std::max(maxFrames, 1);
    current_.assign(static_cast<size_t>(sections), BiquadCoefficients::identity());
    target_ = current_;
    const int pairs = (channels_ + 1) / 2;
    state_.assign(static_cast<size_t>(pairs * sections), State{});
    // Padded so that a whole register may be read from the last frame on.
    signal_.assign(static_cast<size_t>(maxFrames_ + kWidestLanes / 2), Lanes{});
    active_.assign(static_cast<size_t>(sections), 0);
    // A group holds at least kMostRegisters sections unless the list is shorter.
    groups_.assign(static_cast<size_t>(sections / kMostRegisters + 1), Group{});
    direct_.assign(1, Direct{});
    spare_.assign(static_cast<size_t>(maxFrames_), 0.0f);
    activeCount_ = 0;
    groupCount_ = 0;
    useWidth(widestWidth());
    ramping_ = false;
    identity_ = true;
}

void BiquadCascade::setCoefficients(int section, const BiquadCoefficients& coefficients) noexcept { // real-time
    if (section < 0 || section >= sections()) {
        return;
    }
    target_[section] = coefficients;
    ramping_ = true;
}

void BiquadCascade::snapToTargets() noexcept {
    current_ = target_;
    ramping_ = false;
    identity_ = allIdentity();
    planned_ = false;
}

bool BiquadCascade::allIdentity() const noexcept {
    return std::all_of(current_.begin(), current_.end(), [](const BiquadCoefficients& c) { return c.isIdentity(); });
}

void BiquadCascade::reset() noexcept { // real-time
    std::fill(state_.begin(), state_.end(), State{});
}

bool BiquadCascade::isTransparent(int section) const noexcept {
    typedef long long Bits __attribute__((vector_size(16)));
    const size_t sectionCount = static_cast<size_t>(sections());
    for (size_t at = static_cast<size_t>(section); at < state_.size(); at += sectionCount) {
        const State& st = state_[at];
        const Bits same = (st.y1 == st.x1) & (st.y2 == st.x2);
        if (!(same[0] && same[1])) {
            return false;
        }
    }
    return true;
}

void BiquadCascade::planGroups(int frames) noexcept { // real-time
    // An identity section is left out once its memory is its input's, as it is after a block of passing the signal.
    // Until then (just after gliding to the identity, or a snap to it) it runs: the section after it must see its
    // past outputs, not its past inputs, as its own input memory.
    activeCount_ = 0;
    bool settled = !ramping_;
    for (int s = 0; s < sections(); ++s) {
        const bool identity = current_[s].isIdentity() && !isMoving(ramping_, current_[s], target_[s]);
        if (!identity) {
            active_[activeCount_++] = s;
        } else if (!isTransparent(s)) {
            active_[activeCount_++] = s;
            settled = false;
        }
    }
    groupCount_ = 0;
    planned_ = settled;
    if (activeCount_ <= kMostDirect) {
        return; // a few sections run directly
    }
    // As few groups as the widest registers allow, of even sizes, so that no group is left with one section
    // waiting on itself.
    const int most = kMostRegisters * width_;
    const double inverse = 1.0 / frames;
    for (int groups = (activeCount_ + most - 1) / most, first = 0; first < activeCount_; --groups) {
        const int count = (activeCount_ - first + groups - 1) / groups;
        Group& g = groups_[groupCount_++];
        g.first = first;
        g.count = count;
        g.registers = (count + width_ - 1) / width_;
        bool ramp = false, shared = true;
        for (int j = 0; j < g.registers * width_; ++j) {
            BiquadCoefficients from = BiquadCoefficients::identity();
            BiquadCoefficients delta{0, 0, 0, 0, 0};
            if (j < count) {
                const int s = active_[first + j];
                from = current_[s];
                if (isMoving(ramping_, from, target_[s])) {
                    const BiquadCoefficients& to = target_[s];
                    delta = {(to.b0 - from.b0) * inverse, (to.b1 - from.b1) * inverse, (to.b2 - from.b2) * inverse,
                             (to.a1 - from.a1) * inverse, (to.a2 - from.a2) * inverse};
                    ramp = true;
                }
            }
            shared = shared && from.b1 == from.a1 && delta.b1 == delta.a1;
            const double values[5] = {from.b0, from.b1, from.b2, from.a1, from.a2};
            const double steps[5] = {delta.b0, delta.b1, delta.b2, delta.a1, delta.a2};
            const int p = j % g.registers;
            const int lane = 2 * (j / g.registers);
            for (int side = 0; side < 2; ++side) {
                for (int k = 0; k < 5; ++k) {
                    g.from[k][p][lane + side] = values[k];
                    g.delta[k][p][lane + side] = steps[k];
                }
                g.position[p][lane + side] = j;
            }
        }
        g.kernel = ((g.registers - 1) * 2 + (ramp ? 1 : 0)) * 2 + (shared ? 1 : 0);
        first += count;
    }
}

void BiquadCascade::runGroup(Group& g, State* row, int frames) noexcept { // real-time
    const int* list = active_.data() + g.first;
    for (int j = 0; j < g.registers * width_; ++j) {
        const int p = j % g.registers;
        const int lane = 2 * (j / g.registers);
        const Lanes y1 = j < g.count ? row[list[j]].y1 : Lanes{};
        const Lanes y2 = j < g.count ? row[list[j]].y2 : Lanes{};
        // The memory of what enters a register-0 section. (That of the others is the previous section's output
        // memory, which the wavefront takes from the register before; the identities left out between them keep
        // the two equal.) The padding's does not matter: its coefficients are zero.
        const Lanes x1 = j < g.count ? row[list[j]].x1 : Lanes{};
        const Lanes x2 = j < g.count ? row[list[j]].x2 : Lanes{};
        for (int side = 0; side < 2; ++side) {
            g.y1[p][lane + side] = y1[side];
            g.y2[p][lane + side] = y2[side];
            if (p == 0) {
                g.x1[lane + side] = x1[side];
                g.x2[lane + side] = x2[side];
            }
        }
    }
    kernels_->groups[g.kernel](g, reinterpret_cast<double*>(signal_.data()), frames);
    for (int j = 0; j < g.count; ++j) {
        const int p = j % g.registers;
        const int lane = 2 * (j / g.registers);
        State& st = row[list[j]];
        st.y1 = Lanes{g.y1[p][lane], g.y1[p][lane + 1]};
        st.y2 = Lanes{g.y2[p][lane], g.y2[p][lane + 1]};
    }
}

void BiquadCascade::runDirect(float* const* channels, int count, int first, int pairs,
                              int frames) noexcept { // real-time
    const int sectionCount = sections();
    Direct& d = direct_[0];
    const double inverse = 1.0 / frames;
    bool ramp = false;
    for (int j = 0; j < activeCount_; ++j) {
        const BiquadCoefficients& from = current_[active_[j]];
        BiquadCoefficients delta{0, 0, 0, 0, 0};
        if (isMoving(ramping_, from, target_[active_[j]])) {
            const BiquadCoefficients& to = target_[active_[j]];
            delta = {(to.b0 - from.b0) * inverse, (to.b1 - from.b1) * inverse, (to.b2 - from.b2) * inverse,
                     (to.a1 - from.a1) * inverse, (to.a2 - from.a2) * inverse};
            ramp = true;
        }
        const double values[5] = {from.b0, from.b1, from.b2, from.a1, from.a2};
        const double steps[5] = {delta.b0, delta.b1, delta.b2, delta.a1, delta.a2};
        for (int k = 0; k < 5; ++k) {
            d.from[k][j] = values[k];
            d.delta[k][j] = steps[k];
        }
    }
    Lanes in1[2], in2[2];
    for (int p = 0; p < pairs; ++p) {
        const int ch = first + 2 * p;
        State* row = state_.data() + static_cast<size_t>(ch / 2) * sectionCount;
        float* left = channels[ch];
        float* right = ch + 1 < count ? channels[ch + 1] : nullptr;
        if (!right) {
            std::fill(spare_.begin(), spare_.begin() + frames, 0.0f);
            right = spare_.data();
        }
        d.lanes[2 * p] = left;
        d.lanes[2 * p + 1] = right;
        // What enters the cascade last: the input memory of its first section from now on.
        in1[p] = Lanes{left[frames - 1], right[frames - 1]};
        in2[p] = frames >= 2 ? Lanes{left[frames - 2], right[frames - 2]} : row[0].x1;
        for (int j = 0; j < activeCount_; ++j) {
            const State& st = row[active_[j]];
            for (int side = 0; side < 2; ++side) {
                d.y1[j][2 * p + side] = st.y1[side];
                d.y2[j][2 * p + side] = st.y2[side];
                if (j == 0) {
                    d.x1[2 * p + side] = st.x1[side];
                    d.x2[2 * p + side] = st.x2[side];
                }
            }
        }
    }
    if (activeCount_ > 0) {
        kernels_->direct[pairs - 1][activeCount_ - 1][ramp ? 1 : 0](d, frames);
    }
    for (int p = 0; p < pairs; ++p) {
        State* row = state_.data() + static_cast<size_t>((first + 2 * p) / 2) * sectionCount;
        for (int j = 0; j < activeCount_; ++j) {
            State& st = row[active_[j]];
            st.y1 = Lanes{d.y1[j][2 * p], d.y1[j][2 * p + 1]};
            st.y2 = Lanes{d.y2[j][2 * p], d.y2[j][2 * p + 1]};
        }
        chainMemory(row, in1[p], in2[p]);
    }
}

void BiquadCascade::chainMemory(State* row, Lanes in1, Lanes in2) noexcept { // real-time
    // Each section's input memory is the output memory of the one before. An identity section passes the signal,
    // and its memory is simply the signal's last samples, which keeps it ready to glide away from the identity
    // later without a transient.
    Lanes last1 = in1, last2 = in2;
    for (int s = 0, next = 0; s < sections(); ++s) {
        State& st = row[s];
        st.x1 = last1;
        st.x2 = last2;
        if (next < activeCount_ && active_[next] == s) {
            ++next;
            last1 = st.y1;
            last2 = st.y2;
        } else {
            st.y1 = last1;
            st.y2 = last2;
        }
    }
}

void BiquadCascade::processPiece(float* const* channels, int count, int frames) noexcept { // real-time
    const int sectionCount = sections();
    if (identity_ && !ramping_) {
        // Every section passes the signal untouched; only their memory follows it (see chainMemory).
        for (int ch = 0, pair = 0; ch < count; ch += 2, ++pair) {
            const float* left = channels[ch];
            const float* right = ch + 1 < count ? channels[ch + 1] : nullptr;
            State* row = state_.data() + static_cast<size_t>(pair) * sectionCount;
            const Lanes last = {left[frames - 1], right ? right[frames - 1] : 0.0};
            for (int s = 0; s < sectionCount; ++s) {
                State& st = row[s];
                const Lanes previous = frames >= 2 ? Lanes{left[frames - 2], right ? right[frames - 2] : 0.0} : st.x1;
                st.x1 = st.y1 = last;
                st.x2 = st.y2 = previous;
            }
        }
        clearDecayedState();
        return;
    }
    if (ramping_ || !planned_) {
        planGroups(frames);
    }
    if (activeCount_ <= kMostDirect) {
        // Two pairs of channels at once where a register holds four doubles and there are more than two left.
        for (int ch = 0; ch < count;) {
            const int pairs = width_ == 2 && count - ch > 2 ? 2 : 1;
            runDirect(channels, count, ch, pairs, frames);
            ch += 2 * pairs;
        }
    } else {
        double* signal = reinterpret_cast<double*>(signal_.data());
        for (int ch = 0, pair = 0; ch < count; ch += 2, ++pair) {
            float* left = channels[ch];
            float* right = ch + 1 < count ? channels[ch + 1] : nullptr;
            kernels_->interleave(left, right, signal, frames);
            State* row = state_.data() + static_cast<size_t>(pair) * sectionCount;
            // What entered the cascade last: the input memory of its first section from now on.
            const Lanes in1 = signal_[frames - 1];
            const Lanes in2 = frames >= 2 ? signal_[frames - 2] : row[0].x1;
            for (int i = 0; i < groupCount_; ++i) {
                runGroup(groups_[i], row, frames);
            }
            chainMemory(row, in1, in2);
            kernels_->deinterleave(signal, left, right, frames);
        }
    }
    if (ramping_) {
        current_ = target_;
        ramping_ = false;
        identity_ = allIdentity();
        planned_ = false;
    }
    clearDecayedState();
}

void BiquadCascade::clearDecayedState() noexcept { // real-time
    // Clear what has decayed below hearing, so that silence decays to exact zeros. Anything non-finite in a lane
    // makes every section forget its memory in that lane: input memory kept beside cleared output memory is a step
    // a section would ring on (a low, narrow band rings for seconds at many times the signal), and each section's
    // input memory is the output memory of the one before. A lane still carrying signal (its largest memory above
    // kQuiet) is left as it is: what the floor would clear there lies far below its rounding. Most blocks therefore
    // only read the memory.
    typedef long long Bits __attribute__((vector_size(16)));
    constexpr double kQuiet = 1e-6;
    const size_t sectionCount = static_cast<size_t>(sections());
    // Vector casts reinterpret the bits.
    auto magnitude = [](Lanes v) { return (Lanes)((Bits)v & 0x7fffffffffffffffLL); };
    auto larger = [](Lanes a, Lanes b) { return a > b ? a : b; };
    for (size_t first = 0; first < state_.size(); first += sectionCount) {
        State* row = state_.data() + first;
        Bits finite = {-1, -1};
        Lanes largest{};
        for (size_t s = 0; s < sectionCount; ++s) {
            const State& st = row[s];
            const Lanes sum = st.x1 + st.x2 + st.y1 + st.y2;
            finite &= sum - sum == Lanes{}; // NaN and infinities make NaN
            largest = larger(larger(largest, larger(magnitude(st.x1), magnitude(st.x2))),
                             larger(magnitude(st.y1), magnitude(st.y2)));
        }
        const Bits loud = largest >= kQuiet;
        const Bits untouched = finite & (loud | (largest == Lanes{}));
        if (untouched[0] && untouched[1]) {
            continue;
        }
        const Bits keepLoud = finite & loud;
        auto clear = [&](Lanes& v) { v = (Lanes)((Bits)v & (keepLoud | (finite & (magnitude(v) >= kStateFloor)))); };
        for (size_t s = 0; s < sectionCount; ++s) {
            clear(row[s].x1);
            clear(row[s].x2);
            clear(row[s].y1);
            clear(row[s].y2);
        }
    }
}

void BiquadCascade::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    if (frames <= 0 || target_.empty()) {
        return;
    }
    ScopedNoDenormals noDenormals;
    const int count = std::min(numChannels, channels_);
    float* pieces[64];
    const int usable = std::min(count, 64);
    for (int offset = 0; offset < frames; offset += maxFrames_) {
        const int length = std::min(maxFrames_, frames - offset);
        for (int c = 0; c < usable; ++c) {
            pieces[c] = channels[c] + offset;
        }
        processPiece(pieces, usable, length);
    }
}

} // namespace dsp
