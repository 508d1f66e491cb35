#include "platform/audio/dsp/MultibandCompressorKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/EnvelopeFollower.h"
#include "platform/audio/dsp/FastMath.h"
#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp {
namespace {

typedef double Quad __attribute__((vector_size(32)));
typedef long long Mask __attribute__((vector_size(32)));
typedef unsigned long long Bits __attribute__((vector_size(32)));

#define ORVO_LANES inline __attribute__((always_inline))
// The helpers in this file pass four doubles by value, which the compiler warns would cross a function boundary
// differently with and without AVX. They are always inlined and never leave this file, so no boundary exists.
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__)
#define ORVO_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORVO_WIDE_CLONES
#endif

// Crossovers move at most this fast, in steps of kGlideFrames: a filter blended linearly between two far-apart
// designs passes through responses that are neither, and the bands stop summing flat.
constexpr double kGlideOctavesPerSecond = 40;
constexpr int kGlideFrames = 32;

// Out of order, two bands would pass the same region and their different compression gains would undo the
// cancellation that makes the sum flat. The middle crossover stands; the outer ones stop at it.
std::array<double, 3> ordered(std::array<double, 3> x) {
    for (double& f : x) {
        f = std::isfinite(f) ? std::max(f, 1.0) : 1000.0;
    }
    x[0] = std::min(x[0], x[1]);
    x[2] = std::max(x[2], x[1]);
    return x;
}

constexpr double kButterworthQ = 0.70710678118654752;
constexpr double kFloorDb = -120.0;
constexpr double kLowestLevel = 1e-6; // -120 dB: quieter levels read as the floor
constexpr double kMinimumHeadroomDb = 0.1;
// The detectors' lanes hold bands 1, 3, 2, 4: the order in which the split signal carries them.
constexpr int kLaneBand[4] = {0, 2, 1, 3};

ORVO_LANES Quad splat(double v) {
    return Quad{v, v, v, v};
}

ORVO_LANES Quad magnitude(Quad x) {
    return (Quad)((Bits)x & 0x7fffffffffffffffull);
}

// log2 of positive finite lanes by the series of fastLog2 (within 1e-9), without a branch. Other lanes give
// numbers the callers never use.
ORVO_LANES Quad log2Of(Quad x) {
    const Bits bits = (Bits)x;
    const Bits biased = (bits >> 52) & 0x7ffull;
    Quad m = (Quad)((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull); // in [1, 2)
    // Folded into [sqrt(1/2), sqrt(2)) so that the series converges fast.
    const Mask fold = m > 1.4142135623730951;
    m = fold ? m * 0.5 : m;
    // The biased exponent as a double: written into the mantissa of 2^52, then 2^52 taken away.
    const Quad exponent =
        (Quad)(biased | 0x4330000000000000ull) - (4503599627370496.0 + 1023.0) + (Quad)(fold & (Mask)splat(1.0));
    // log(m) = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172
    const Quad t = (m - 1.0) / (m + 1.0);
    const Quad t2 = t * t;
    const Quad series = t * (2.0 + t2 * (2.0 / 3 + t2 * (2.0 / 5 + t2 * (2.0 / 7 + t2 * (2.0 / 9 + t2 * (2.0 / 11))))));
    return exponent + series * 1.4426950408889634;
}

// 2^y within 6e-9 (relative) without a branch: fastExp2's reduction to |f| <= ln 2 / 2 and its series to the
// seventh power, whose first omitted term bounds the error. Below -1000 it gives 2^-1000, which no gain or curve
// here tells from zero.
ORVO_LANES Quad exp2Of(Quad y) {
    y = y > 1000.0 ? splat(1000.0) : y;
    y = y < -1000.0 ? splat(-1000.0) : y;
    // Adding 1.5 * 2^52 rounds to a whole number, which then sits in the low bits of the sum.
    constexpr double kRound = 6755399441055744.0;
    const Quad shifted = y + kRound;
    const Quad whole = shifted - kRound;
    const Quad f = (y - whole) * 0.6931471805599453;
    const Quad p =
        1.0 +
        f * (1.0 + f * (0.5 + f * (1.0 / 6 + f * (1.0 / 24 + f * (1.0 / 120 + f * (1.0 / 720 + f * (1.0 / 5040)))))));
    const Bits scale = ((Bits)shifted - (Bits)splat(kRound) + 1023ull) << 52;
    return p * (Quad)scale;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The loops

struct MultibandCompressorKernel::Loops {
    // A direct-form-I section on four lanes. The older terms go first so that each frame waits on one multiply-add of
    // the last output only.
    static ORVO_LANES Quad section(const Stage& c, Memory& m, Quad x) {
        const Quad y = (c.b1 * m.x1 + c.b2 * m.x2 - c.a2 * m.y2) + c.b0 * x - c.a1 * m.y1;
        m.x2 = m.x1;
        m.x1 = x;
        m.y2 = m.y1;
        m.y1 = y;
        return y;
    }

    template <bool Glide>
    static ORVO_LANES void filterPair(const Stage* from, const Stage* to, Memory* memory, const float* left,
                                      const float* right, double preGain, double preStep, Split* split, Peak* peak,
                                      int frames) {
        Stage c[kStages];
        Stage d[kStages];
        Memory m[kStages];
        for (int s = 0; s < kStages; ++s) {
            c[s] = from[s];
            m[s] = memory[s];
            if (Glide) {
                // Stepping before each frame lands exactly on the target at the last one.
                const double inverse = 1.0 / frames;
                d[s] = {(to[s].b0 - c[s].b0) * inverse, (to[s].b1 - c[s].b1) * inverse, (to[s].b2 - c[s].b2) * inverse,
                        (to[s].a1 - c[s].a1) * inverse, (to[s].a2 - c[s].a2) * inverse};
            }
        }
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        for (int n = 0; n < frames; ++n) {
            if (Glide) {
                for (int s = 0; s < kStages; ++s) {
                    c[s].b0 += d[s].b0;
                    c[s].b1 += d[s].b1;
                    c[s].b2 += d[s].b2;
                    c[s].a1 += d[s].a1;
                    c[s].a2 += d[s].a2;
                }
            }
            const double g = preGain + (n + 1) * preStep;
            const double l = left[n] * g, r = right[n] * g;
            // The middle split, then the far all-pass on each half, then the outer splits of both halves.
            const Quad half = section(c[2], m[2], section(c[1], m[1], section(c[0], m[0], Quad{l, r, l, r})));
            const Quad low = section(c[4], m[4], section(c[3], m[3], half));
            const Quad high = section(c[6], m[6], section(c[5], m[5], half));
            split[n] = {low, high};
            // Each band's loudest channel. A non-finite sample is left out, so that it never reaches the detectors
            // the other channels share.
            const Quad a = magnitude(low), b = magnitude(high);
            const Quad even = __builtin_shuffle(a, b, Mask{0, 2, 4, 6});
            const Quad odd = __builtin_shuffle(a, b, Mask{1, 3, 5, 7});
            Quad p = peak[n].bands;
            p = (even > p) & (even < kInfinity) ? even : p;
            p = (odd > p) & (odd < kInfinity) ? odd : p;
            peak[n].bands = p;
        }
        for (int s = 0; s < kStages; ++s) {
            memory[s] = m[s];
        }
    }

    // Three passes over the stretch rather than one: each frame's chain from level to gain is long, and in one
    // loop the processor could not keep enough frames in flight to hide it. The first pass holds the only
    // dependence from frame to frame (the follower); the others run frames side by side.
    template <bool Glide>
    static ORVO_LANES void gainsFor(const Curves& k, Quad* levelState, const Peak* peak, Split* gain, Quad* lastGainDb,
                                    int frames) {
        // The peak follower: towards a louder input with the attack, towards a quieter one with the release. Both
        // candidates are formed before the choice, so a frame waits on one multiply-add and a blend only.
        const Quad attack = k.attack, release = k.release;
        const Quad attackRest = 1.0 - attack, releaseRest = 1.0 - release;
        const double step = 1.0 / frames;
        Quad level = *levelState;
        Quad loudest = splat(0.0);
        for (int n = 0; n < frames; ++n) {
            const Quad x = peak[n].bands;
            const Quad rising = attack * level + attackRest * x;
            const Quad falling = release * level + releaseRest * x;
            level = x > level ? rising : falling;
            loudest = level > loudest ? level : loudest;
            gain[n].low = level;
        }
        *levelState = level;

        // Every band at or below its threshold throughout: only the make-up gains apply.
        const Quad gate = k.gateLevel;
        const Mask over = loudest > gate;
        if (!(over[0] | over[1] | over[2] | over[3])) {
            *lastGainDb = splat(0.0);
            Quad makeUp = k.makeUp[1];
            Quad g = exp2Of(makeUp * 0.16609640474436813);
            for (int n = 0; n < frames; ++n) {
                if (Glide) {
                    const double t = (n + 1) * step;
                    makeUp = k.makeUp[0] + t * (k.makeUp[1] - k.makeUp[0]);
                    g = exp2Of(makeUp * 0.16609640474436813);
                }
                gain[n] = {__builtin_shuffle(g, Mask{0, 0, 1, 1}), __builtin_shuffle(g, Mask{2, 2, 3, 3})};
            }
            return;
        }

        // DynamicsCurve's compression, out = T + H (1 - e^(-(in - T) / H)), as a gain change in dB.
        const Quad lowest = splat(kMinimumHeadroomDb);
        Quad threshold = k.threshold[1];
        Quad headroom = k.headroom[1] > lowest ? k.headroom[1] : lowest;
        Quad inverse = 1.0 / headroom;
        for (int n = 0; n < frames; ++n) {
            if (Glide) {
                const double t = (n + 1) * step;
                threshold = k.threshold[0] + t * (k.threshold[1] - k.threshold[0]);
                const Quad h = k.headroom[0] + t * (k.headroom[1] - k.headroom[0]);
                headroom = h > lowest ? h : lowest;
                inverse = 1.0 / headroom;
            }
            const Quad x = gain[n].low;
            const Quad db = x > kLowestLevel ? 6.020599913279624 * log2Of(x) : splat(kFloorDb);
            const Quad curve =
                threshold + headroom * (1.0 - exp2Of(-1.4426950408889634 * (db - threshold) * inverse)) - db;
            gain[n].high = (x > gate) & (db > threshold) ? curve : splat(0.0);
        }
        *lastGainDb = gain[frames - 1].high;

        // With the make-up gain, as a factor, laid out as the split signal.
        Quad makeUp = k.makeUp[1];
        for (int n = 0; n < frames; ++n) {
            if (Glide) {
                const double t = (n + 1) * step;
                makeUp = k.makeUp[0] + t * (k.makeUp[1] - k.makeUp[0]);
            }
            const Quad g = exp2Of((gain[n].high + makeUp) * 0.16609640474436813);
            gain[n] = {__builtin_shuffle(g, Mask{0, 0, 1, 1}), __builtin_shuffle(g, Mask{2, 2, 3, 3})};
        }
    }
};

ORVO_WIDE_CLONES void MultibandCompressorKernel::filterSteady(const Stage* stages, Memory* memory, const float* left,
                                                              const float* right, double preGain, double preStep,
                                                              Split* split, Peak* peak, int frames) noexcept {
    Loops::filterPair<false>(stages, stages, memory, left, right, preGain, preStep, split, peak, frames);
}

ORVO_WIDE_CLONES void MultibandCompressorKernel::filterGliding(const Stage* from, const Stage* to, Memory* memory,
                                                               const float* left, const float* right, double preGain,
                                                               double preStep, Split* split, Peak* peak,
                                                               int frames) noexcept {
    Loops::filterPair<true>(from, to, memory, left, right, preGain, preStep, split, peak, frames);
}

ORVO_WIDE_CLONES void MultibandCompressorKernel::computeGains(const Curves& curves, bool gliding, Quad* level,
                                                              const Peak* peak, Split* gain, Quad* lastGainDb,
                                                              int frames) noexcept {
    if (gliding) {
        Loops::gainsFor<true>(curves, level, peak, gain, lastGainDb, frames);
    } else {
        Loops::gainsFor<false>(curves, level, peak, gain, lastGainDb, frames);
    }
}

ORVO_WIDE_CLONES void MultibandCompressorKernel::mixBands(const Split* split, const Split* gain, float* left,
                                                          float* right, int frames) noexcept {
    for (int n = 0; n < frames; ++n) {
        const Quad y = split[n].low * gain[n].low + split[n].high * gain[n].high;
        left[n] = static_cast<float>(y[0] + y[2]);
        right[n] = static_cast<float>(y[1] + y[3]);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up

void MultibandCompressorKernel::prepare(const ProcessSpec& setup) {
    setup_ = setup;
    sampleRate_ = setup.sampleRate;
    channels_ = std::max(setup.channels, 0);
    pairs_ = (channels_ + 1) / 2;
    memory_.assign(static_cast<size_t>(pairs_ * kStages), Memory{});
    split_.assign(static_cast<size_t>(pairs_ * kStretchFrames), Split{});
    peak_.assign(kStretchFrames, Peak{});
    gain_.assign(kStretchFrames, Split{});
    silence_.assign(kStretchFrames, 0.0f);
    discard_.assign(kStretchFrames, 0.0f);
    attack_ = EnvelopeFollower::coefficientFor(target_.attackSeconds, sampleRate_);
    release_ = EnvelopeFollower::coefficientFor(target_.releaseSeconds, sampleRate_);
    level_ = Quad{};
    crossovers_ = ordered(target_.crossovers);
    designStages(stages_);
    current_ = target_;
    fresh_ = true;
}

// One glide step towards the ordered target crossovers, for a piece of `frames` frames. // real-time
void MultibandCompressorKernel::glideCrossovers(int frames) noexcept {
    const std::array<double, 3> goal = ordered(target_.crossovers);
    const double most = std::exp2(kGlideOctavesPerSecond * frames / sampleRate_);
    for (int k = 0; k < 3; ++k) {
        crossovers_[k] = std::clamp(goal[k], crossovers_[k] / most, crossovers_[k] * most);
    }
    crossovers_ = ordered(crossovers_);
    designStages(nextStages_);
}

// Two Butterworth sections make one Linkwitz-Riley filter. Band 1 = LP2 LP2 AP3 LP1 LP1, band 2 = LP2 LP2 AP3 HP1
// HP1, band 3 = HP2 HP2 AP1 LP3 LP3, band 4 = HP2 HP2 AP1 HP3 HP3: the low half of the tree carries bands 1 and 2,
// the high half bands 3 and 4.
void MultibandCompressorKernel::designStages(std::array<Stage, kStages>& stages) const noexcept {
    const double fs = sampleRate_;
    const auto& x = crossovers_;
    const auto lp = [&](int i) { return BiquadCoefficients::lowPass(fs, x[i], kButterworthQ); };
    const auto hp = [&](int i) { return BiquadCoefficients::highPass(fs, x[i], kButterworthQ); };
    const auto ap = [&](int i) { return BiquadCoefficients::allPass(fs, x[i], kButterworthQ); };
    const BiquadCoefficients low1 = lp(1), high1 = hp(1), low0 = lp(0), high0 = hp(0), low2 = lp(2), high2 = hp(2);
    const BiquadCoefficients halves[kStages][2] = {{low1, high1}, {low1, high1},  {ap(2), ap(0)}, {low0, low2},
                                                   {low0, low2},  {high0, high2}, {high0, high2}};
    for (int s = 0; s < kStages; ++s) {
        const BiquadCoefficients& a = halves[s][0];
        const BiquadCoefficients& b = halves[s][1];
        stages[s] = {Quad{a.b0, a.b0, b.b0, b.b0}, Quad{a.b1, a.b1, b.b1, b.b1}, Quad{a.b2, a.b2, b.b2, b.b2},
                     Quad{a.a1, a.a1, b.a1, b.a1}, Quad{a.a2, a.a2, b.a2, b.a2}};
    }
}

void MultibandCompressorKernel::setSettings(const Settings& settings) noexcept { // real-time
    if (settings == target_) {
        return;
    }
    target_ = settings;
    attack_ = EnvelopeFollower::coefficientFor(settings.attackSeconds, sampleRate_);
    release_ = EnvelopeFollower::coefficientFor(settings.releaseSeconds, sampleRate_);
}

// ---------------------------------------------------------------------------------------------------------------
// Processing

void MultibandCompressorKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= setup_.channels && frames <= setup_.maxFrames,
                      "at most the channels and frames the kernel was set up for");
    if (frames <= 0) {
        return;
    }
    ScopedNoDenormals noDenormals;
    if (fresh_) {
        crossovers_ = ordered(target_.crossovers);
        designStages(stages_);
        current_ = target_;
        fresh_ = false;
    }
    const int count = std::min(numChannels, channels_);
    const int pairs = (count + 1) / 2;
    const bool gliding = !(current_ == target_);
    auto lerp = [](double a, double b, double t) { return a + t * (b - a); };
    Curves curves;
    curves.attack = splat(attack_);
    curves.release = splat(release_);
    // Below the lower of the old and new thresholds no frame of the block compresses. (Gating at the higher one
    // held compression off for a whole block after a threshold was lowered, then let it in as a step.)
    for (int lane = 0; lane < 4; ++lane) {
        const int b = kLaneBand[lane];
        curves.gateLevel[lane] = fastDbToLinear(std::min(target_.thresholdsDb[b], current_.thresholdsDb[b]));
    }
    for (int offset = 0, length = 0; offset < frames; offset += length) {
        length = std::min(kStretchFrames, frames - offset);
        const bool moving = crossovers_ != ordered(target_.crossovers);
        if (moving) {
            length = std::min(length, kGlideFrames);
            glideCrossovers(length);
        }
        const double t0 = static_cast<double>(offset) / frames;
        const double t1 = static_cast<double>(offset + length) / frames;
        const double preFrom = fastDbToLinear(lerp(current_.preGainDb, target_.preGainDb, t0));
        const double preTo = fastDbToLinear(lerp(current_.preGainDb, target_.preGainDb, t1));
        const double preStep = (preTo - preFrom) / length;

        std::fill(peak_.begin(), peak_.begin() + length, Peak{});
        for (int p = 0; p < pairs; ++p) {
            const float* left = channels[2 * p] + offset;
            const float* right = 2 * p + 1 < count ? channels[2 * p + 1] + offset : silence_.data();
            Memory* memory = memory_.data() + static_cast<size_t>(p) * kStages;
            Split* split = split_.data() + static_cast<size_t>(p) * kStretchFrames;
            if (moving) {
                filterGliding(stages_.data(), nextStages_.data(), memory, left, right, preFrom, preStep, split,
                              peak_.data(), length);
            } else {
                filterSteady(stages_.data(), memory, left, right, preFrom, preStep, split, peak_.data(), length);
            }
        }
        if (moving) {
            stages_ = nextStages_;
        }

        for (int lane = 0; lane < 4; ++lane) {
            const int b = kLaneBand[lane];
            for (int end = 0; end < 2; ++end) {
                const double t = end == 0 ? t0 : t1;
                curves.threshold[end][lane] = lerp(current_.thresholdsDb[b], target_.thresholdsDb[b], t);
                curves.headroom[end][lane] = lerp(current_.headroomsDb[b], target_.headroomsDb[b], t);
                curves.makeUp[end][lane] =
                    lerp(current_.bandGainsDb[b] + current_.postGainDb, target_.bandGainsDb[b] + target_.postGainDb, t);
            }
        }
        Quad lastGainDb{};
        computeGains(curves, gliding, &level_, peak_.data(), gain_.data(), &lastGainDb, length);

        for (int p = 0; p < pairs; ++p) {
            float* left = channels[2 * p] + offset;
            float* right = 2 * p + 1 < count ? channels[2 * p + 1] + offset : discard_.data();
            mixBands(split_.data() + static_cast<size_t>(p) * kStretchFrames, gain_.data(), left, right, length);
        }
        clearDecayedState();
        for (int lane = 0; lane < 4; ++lane) {
            compressionDb_[kLaneBand[lane]] = lastGainDb[lane];
        }
    }
    current_ = target_;
}

// Memory below -300 dB is cleared so that silence decays to exact zeros. A lane holding anything non-finite
// forgets all of that section's memory in the lane: input memory kept beside cleared output memory is a step the
// section would ring on. A detector left non-finite starts again from silence. // real-time
void MultibandCompressorKernel::clearDecayedState() noexcept {
    constexpr double kStateFloor = 1e-15;
    for (Memory& m : memory_) {
        for (int lane = 0; lane < 4; ++lane) {
            if (!std::isfinite(m.x1[lane] + m.x2[lane] + m.y1[lane] + m.y2[lane])) {
                m.x1[lane] = m.x2[lane] = m.y1[lane] = m.y2[lane] = 0;
                continue;
            }
            for (Quad* v : {&m.x1, &m.x2, &m.y1, &m.y2}) {
                if (!(std::abs((*v)[lane]) >= kStateFloor)) {
                    (*v)[lane] = 0;
                }
            }
        }
    }
    for (int lane = 0; lane < 4; ++lane) {
        if (!(level_[lane] >= kStateFloor && level_[lane] <= 1e300)) {
            level_[lane] = 0;
        }
    }
}

void MultibandCompressorKernel::reset() noexcept {
    std::fill(memory_.begin(), memory_.end(), Memory{});
    level_ = Quad{};
    fresh_ = true;
}

} // namespace dsp
