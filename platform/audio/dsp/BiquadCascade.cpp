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
// within an iteration, so the processor overlaps them instead of waiting on one multiply-add chain at a time.
void BiquadCascade::runTwoSections(int first, State& a, int second, State& b, int frames) noexcept { // real-time
    // Local copies, broadcast once: the signal writes below could otherwise alias the coefficients and force a
    // reload of every one of them on every sample.
    const BiquadCoefficients& first_ = current_[first];
    const BiquadCoefficients& second_ = current_[second];
    const Lanes pb0 = Lanes{1, 1} * first_.b0, pb1 = Lanes{1, 1} * first_.b1, pb2 = Lanes{1, 1} * first_.b2;
    const Lanes pa1 = Lanes{1, 1} * first_.a1, pa2 = Lanes{1, 1} * first_.a2;
    const Lanes qb0 = Lanes{1, 1} * second_.b0, qb1 = Lanes{1, 1} * second_.b1, qb2 = Lanes{1, 1} * second_.b2;
    const Lanes qa1 = Lanes{1, 1} * second_.a1, qa2 = Lanes{1, 1} * second_.a2;
    Lanes ax1 = a.x1, ax2 = a.x2, ay1 = a.y1, ay2 = a.y2;
    Lanes bx1 = b.x1, bx2 = b.x2, by1 = b.y1, by2 = b.y2;
    Lanes* signal = signal_.data();
    auto firstStep = [&](Lanes x) {
        const Lanes y = pb0 * x + pb1 * ax1 + pb2 * ax2 - pa2 * ay2 - pa1 * ay1;
        ax2 = ax1;
        ax1 = x;
        ay2 = ay1;
        ay1 = y;
    };
    firstStep(signal[0]);
    for (int n = 1; n < frames; ++n) {
        // The second section takes the first's output of the previous sample.
        const Lanes in = ay1;
        const Lanes yb = qb0 * in + qb1 * bx1 + qb2 * bx2 - qa2 * by2 - qa1 * by1;
        firstStep(signal[n]);
        bx2 = bx1;
        bx1 = in;
        by2 = by1;
        by1 = yb;
        signal[n - 1] = yb;
    }
    const Lanes yb = qb0 * ay1 + qb1 * bx1 + qb2 * bx2 - qa2 * by2 - qa1 * by1;
    bx2 = bx1;
    bx1 = ay1;
    by2 = by1;
    by1 = yb;
    signal[frames - 1] = yb;
    a = {ax1, ax2, ay1, ay2};
    b = {bx1, bx2, by1, by2};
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
        for (int s = 0; s < sectionCount; ++s) {
            const bool moving = ramping_ && !(current_[s] == target_[s]);
            if (!moving && !current_[s].isIdentity()) {
                if (waiting < 0) {
                    waiting = s;
                } else {
                    runTwoSections(waiting, row[waiting], s, row[s], frames);
                    waiting = -1;
                }
                continue;
            }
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
