#include "platform/audio/dsp/BiquadCascade.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <algorithm>
#include <cmath>

namespace dsp {
namespace {

// Memory below this is inaudible (-300 dB) and is cleared so that silence decays to exact zeros.
constexpr double kStateFloor = 1e-15;

} // namespace

void BiquadCascade::prepare(int sections, int channels, int maxFrames) {
    channels_ = std::max(channels, 0);
    maxFrames_ = std::max(maxFrames, 1);
    current_.assign(static_cast<size_t>(sections), BiquadCoefficients::identity());
    target_ = current_;
    const int pairs = (channels_ + 1) / 2;
    state_.assign(static_cast<size_t>(pairs * sections), State{});
    signal_.assign(static_cast<size_t>(maxFrames_), Lanes{});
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
}

bool BiquadCascade::allIdentity() const noexcept {
    return std::all_of(current_.begin(), current_.end(), [](const BiquadCoefficients& c) { return c.isIdentity(); });
}

void BiquadCascade::reset() noexcept { // real-time
    std::fill(state_.begin(), state_.end(), State{});
}

template <bool Ramp> void BiquadCascade::runSection(int section, State& st, int frames) noexcept { // real-time
    const BiquadCoefficients& from = current_[section];
    double b0 = from.b0, b1 = from.b1, b2 = from.b2, a1 = from.a1, a2 = from.a2;
    double db0 = 0, db1 = 0, db2 = 0, da1 = 0, da2 = 0;
    if (Ramp) {
        // Stepping before each sample lands exactly on the target at the piece's last sample.
        const BiquadCoefficients& to = target_[section];
        const double inverse = 1.0 / frames;
        db0 = (to.b0 - b0) * inverse;
        db1 = (to.b1 - b1) * inverse;
        db2 = (to.b2 - b2) * inverse;
        da1 = (to.a1 - a1) * inverse;
        da2 = (to.a2 - a2) * inverse;
    }
    Lanes x1 = st.x1, x2 = st.x2, y1 = st.y1, y2 = st.y2;
    Lanes* signal = signal_.data();
    for (int n = 0; n < frames; ++n) {
        if (Ramp) {
            b0 += db0;
            b1 += db1;
            b2 += db2;
            a1 += da1;
            a2 += da2;
        }
        const Lanes x = signal[n];
        const Lanes y = (Lanes{1, 1} * b0) * x + (Lanes{1, 1} * b1) * x1 + (Lanes{1, 1} * b2) * x2 -
                        (Lanes{1, 1} * a2) * y2 - (Lanes{1, 1} * a1) * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        signal[n] = y;
    }
    st.x1 = x1;
    st.x2 = x2;
    st.y1 = y1;
    st.y2 = y2;
}

// Two steady sections in one pass, the second one sample behind the first: their recursions are independent
// within an iteration, so both run in one register of four doubles (the first section's two channels, then the
// second's), each step taking the first section's previous output as the second's input.

// One pass of two steady sections, the second one sample behind the first: their recursions are independent within
// an iteration, so both run in one register of four doubles (the first section's two channels, then the second's),
// each step taking the first section's previous output as the second's input. Split into its start, one step and
// its end so that two passes can share a loop. // real-time
struct BiquadCascade::PairRun {
    typedef double Quad __attribute__((vector_size(32)));
    typedef long long Pick __attribute__((vector_size(32)));
    Quad x1, x2, y1, y2, b0, b1, b2, a1, a2;
    const double (*c)[5];
    State* a;
    State* b;
    Lanes* signal;

    __attribute__((always_inline)) void start(const double (&coefficients)[2][5], State& first, State& second,
                                              Lanes* samples) noexcept {
        c = coefficients;
        a = &first;
        b = &second;
        signal = samples;
        // The first sample: only the first section has an input yet.
        const Lanes x0 = signal[0];
        const Lanes ay = (Lanes{1, 1} * c[0][0]) * x0 + (Lanes{1, 1} * c[0][1]) * a->x1 +
                         (Lanes{1, 1} * c[0][2]) * a->x2 - (Lanes{1, 1} * c[0][4]) * a->y2 -
                         (Lanes{1, 1} * c[0][3]) * a->y1;
        x1 = Quad{x0[0], x0[1], b->x1[0], b->x1[1]};
        x2 = Quad{a->x1[0], a->x1[1], b->x2[0], b->x2[1]};
        y1 = Quad{ay[0], ay[1], b->y1[0], b->y1[1]};
        y2 = Quad{a->y1[0], a->y1[1], b->y2[0], b->y2[1]};
        b0 = Quad{c[0][0], c[0][0], c[1][0], c[1][0]};
        b1 = Quad{c[0][1], c[0][1], c[1][1], c[1][1]};
        b2 = Quad{c[0][2], c[0][2], c[1][2], c[1][2]};
        a1 = Quad{c[0][3], c[0][3], c[1][3], c[1][3]};
        a2 = Quad{c[0][4], c[0][4], c[1][4], c[1][4]};
    }
    __attribute__((always_inline)) void step(int n) noexcept {
        // The new input beside the first section's last output.
        const Lanes xn = signal[n];
        const Quad x = __builtin_shuffle(Quad{xn[0], xn[1], 0, 0}, y1, Pick{0, 1, 4, 5});
        // The terms of older samples first: the last output reaches this one's through the two final
        // multiply-adds only (it is also the second section's input), not through the whole sum.
        const Quad y = (b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1 + b0 * x;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        signal[n - 1] = Lanes{y[2], y[3]};
    }
    __attribute__((always_inline)) void finish(int frames) noexcept {
        // The last sample: only the second section still has an input, the first's last output.
        *a = {Lanes{x1[0], x1[1]}, Lanes{x2[0], x2[1]}, Lanes{y1[0], y1[1]}, Lanes{y2[0], y2[1]}};
        const Lanes in = a->y1;
        const Lanes bx1 = {x1[2], x1[3]}, bx2 = {x2[2], x2[3]}, by1 = {y1[2], y1[3]}, by2 = {y2[2], y2[3]};
        const Lanes yb = (Lanes{1, 1} * c[1][0]) * in + (Lanes{1, 1} * c[1][1]) * bx1 + (Lanes{1, 1} * c[1][2]) * bx2 -
                         (Lanes{1, 1} * c[1][4]) * by2 - (Lanes{1, 1} * c[1][3]) * by1;
        signal[frames - 1] = yb;
        *b = {in, bx1, yb, by1};
    }
};

#if defined(__x86_64__)
#define ORVO_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORVO_WIDE_CLONES
#endif

ORVO_WIDE_CLONES void BiquadCascade::runPair(const double (&c)[2][5], State& a, State& b, Lanes* signal,
                                             int frames) noexcept {
    PairRun run;
    run.start(c, a, b, signal);
    for (int n = 1; n < frames; ++n) {
        run.step(n);
    }
    run.finish(frames);
}

ORVO_WIDE_CLONES void BiquadCascade::runTwoPairs(const double (&c)[2][5], State& a, State& b, Lanes* signal,
                                                 const double (&d)[2][5], State& e, State& f, Lanes* other,
                                                 int frames) noexcept {
    PairRun one, two;
    one.start(c, a, b, signal);
    two.start(d, e, f, other);
    for (int n = 1; n < frames; ++n) {
        one.step(n);
        two.step(n);
    }
    one.finish(frames);
    two.finish(frames);
}

// real-time
void BiquadCascade::runPairs(const int (*pairs)[2], int count, State* row, int frames) noexcept {
    double coefficients[kMostPairs][2][5];
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 2; ++k) {
            const BiquadCoefficients& c = current_[pairs[i][k]];
            const double values[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
            std::copy(values, values + 5, coefficients[i][k]);
        }
    }
    Lanes* signal = signal_.data();
    if (count < 2 || frames < 32 || frames % 2 != 0) {
        for (int i = 0; i < count; ++i) {
            runPair(coefficients[i], row[pairs[i][0]], row[pairs[i][1]], signal, frames);
        }
        return;
    }
    // Each pair waits on its own last output every sample, so one pair alone leaves the processor idle most of the
    // time. Pair i runs on the block's first half while pair i - 1 runs on its second half, in one loop.
    const int half = frames / 2;
    Lanes* later = signal + half;
    runPair(coefficients[0], row[pairs[0][0]], row[pairs[0][1]], signal, half);
    for (int i = 1; i < count; ++i) {
        runTwoPairs(coefficients[i], row[pairs[i][0]], row[pairs[i][1]], signal, coefficients[i - 1],
                    row[pairs[i - 1][0]], row[pairs[i - 1][1]], later, half);
    }
    runPair(coefficients[count - 1], row[pairs[count - 1][0]], row[pairs[count - 1][1]], later, half);
}

void BiquadCascade::processPiece(float* const* channels, int count, int frames) noexcept { // real-time
    const int sectionCount = sections();
    if (identity_ && !ramping_) {
        // Every section passes the signal untouched; only their memory follows it (see below).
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
    for (int ch = 0, pair = 0; ch < count; ch += 2, ++pair) {
        float* left = channels[ch];
        float* right = ch + 1 < count ? channels[ch + 1] : nullptr;
        Lanes* signal = signal_.data();
        for (int n = 0; n < frames; ++n) {
            signal[n] = Lanes{left[n], right ? right[n] : 0.0};
        }
        State* row = state_.data() + static_cast<size_t>(pair) * sectionCount;
        int waiting = -1; // a steady section held back to run together with the next one
        int pairs[kMostPairs][2];
        int pending = 0; // steady pairs held back to run together
        for (int s = 0; s < sectionCount; ++s) {
            const bool moving = ramping_ && !(current_[s] == target_[s]);
            if (!moving && !current_[s].isIdentity()) {
                if (waiting < 0) {
                    waiting = s;
                } else {
                    pairs[pending][0] = waiting;
                    pairs[pending][1] = s;
                    waiting = -1;
                    if (++pending == kMostPairs) {
                        runPairs(pairs, pending, row, frames);
                        pending = 0;
                    }
                }
                continue;
            }
            runPairs(pairs, pending, row, frames);
            pending = 0;
            if (waiting >= 0) {
                runSection<false>(waiting, row[waiting], frames);
                waiting = -1;
            }
            if (moving) {
                runSection<true>(s, row[s], frames);
            } else {
                // An identity section passes the signal; its memory is simply the signal's last samples, which
                // keeps it ready to glide away from the identity later without a transient.
                State& st = row[s];
                const Lanes previous = frames >= 2 ? signal[frames - 2] : st.x1;
                st.x1 = st.y1 = signal[frames - 1];
                st.x2 = st.y2 = previous;
            }
        }
        runPairs(pairs, pending, row, frames);
        if (waiting >= 0) {
            runSection<false>(waiting, row[waiting], frames);
        }
        for (int n = 0; n < frames; ++n) {
            left[n] = static_cast<float>(signal[n][0]);
        }
        if (right) {
            for (int n = 0; n < frames; ++n) {
                right[n] = static_cast<float>(signal[n][1]);
            }
        }
    }
    if (ramping_) {
        current_ = target_;
        ramping_ = false;
        identity_ = allIdentity();
    }
    clearDecayedState();
}

void BiquadCascade::clearDecayedState() noexcept { // real-time
    // Clear what has decayed below hearing, so that silence decays to exact zeros. A section that holds anything
    // non-finite forgets all of its memory in that lane: input memory kept beside cleared output memory is a step
    // the section would ring on (a low, narrow band rings for seconds at many times the signal).
    for (State& st : state_) {
        for (int lane = 0; lane < 2; ++lane) {
            if (!std::isfinite(st.x1[lane] + st.x2[lane] + st.y1[lane] + st.y2[lane])) {
                st.x1[lane] = st.x2[lane] = st.y1[lane] = st.y2[lane] = 0;
                continue;
            }
            for (Lanes* v : {&st.x1, &st.x2, &st.y1, &st.y2}) {
                if (!(std::abs((*v)[lane]) >= kStateFloor)) {
                    (*v)[lane] = 0;
                }
            }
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
