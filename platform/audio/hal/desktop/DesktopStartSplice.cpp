#include "platform/audio/hal/desktop/DesktopStartSplice.h"

#include <algorithm>
#include <cmath>

namespace hal {

namespace {

// The share of the mix's energy over the window the capture may leave unexplained: the sink's own rounding, not
// another application's sound.
constexpr double kUnexplained = 1e-3;
// The same over the window's first frames alone, looser: a few frames' rounding weighs more.
constexpr uint32_t kGlanceFrames = 32;
constexpr double kGlanceUnexplained = 1e-2;
// A sink's volume between these undoes cleanly; outside, the mix says too little about the stream.
constexpr double kLeastGain = 1.0 / 64;
constexpr double kMostGain = 16;

uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

DesktopStartSplice::DesktopStartSplice(uint32_t channels, uint64_t announcedAt)
    : channels_(channels), announcedAt_(announcedAt), scanned_(announcedAt) {
    // Room for what a start is decided within, so that the fragments while it is looked for allocate nothing.
    pending_.reserve(size_t(kSilentFrames + kReachFrames + 2 * kWindowFrames) * channels_);
    candidate_.reserve(channels_);
    best_.gain.reserve(channels_);
}

void DesktopStartSplice::captured(const float* frames, uint32_t count, uint64_t mixWritten) {
    if (settled_) {
        return;
    }
    if (pending_.empty()) {
        arrivedAt_ = mixWritten >= count ? mixWritten - count : 0;
    }
    if (frames) {
        pending_.insert(pending_.end(), frames, frames + size_t(count) * channels_);
    } else {
        pending_.resize(pending_.size() + size_t(count) * channels_, 0.0f);
    }
}

void DesktopStartSplice::end(uint64_t mixWritten) {
    if (!ended_) {
        ended_ = true;
        endedAt_ = mixWritten;
    }
}

bool DesktopStartSplice::settle(const DesktopMixHistory& mix, bool now) {
    if (settled_) {
        return true;
    }
    now = now || (ended_ && mix.written() >= endedAt_ + kReachFrames);
    const auto n = static_cast<uint32_t>(pending_.size() / channels_);
    const uint64_t lo = std::max(announcedAt_, mix.oldest());
    uint32_t first = 0;
    while (first < n && [&] {
        for (uint32_t c = 0; c < channels_; ++c) {
            if (std::fabs(pending_[size_t(first) * channels_ + c]) > kQuiet) {
                return false;
            }
        }
        return true;
    }()) {
        ++first;
    }
    if (first == n) {
        // Nothing heard yet: wait a while for the capture's sound, then take what sound the mix held since the
        // announcement (up to where the capture came) as the start it missed, with the sink's gain unknown.
        if (!now && n < kSilentFrames) {
            return false;
        }
        if (!alone_) {
            // The mix's sound may be another application's.
            finish(mix, 0, 0, {});
            return true;
        }
        const uint64_t arrived = n == 0 ? mix.written() : arrivedAt_;
        uint64_t end = std::min(mix.written(), arrived + kReachFrames);
        while (end > lo && [&] {
            for (uint32_t c = 0; c < channels_; ++c) {
                if (std::fabs(mix.sample(end - 1, c)) > kQuiet) {
                    return false;
                }
            }
            return true;
        }()) {
            --end;
        }
        finish(mix, lo, std::max(lo, end), std::vector<float>(channels_, 1.0f));
        return true;
    }
    const uint32_t window = std::min(kWindowFrames, n - first);
    if (window < kWindowFrames && !now) {
        return false;
    }
    // Candidates are where the capture's first frame may lie in the mix; the window must be in the mix already.
    // Beside another stream a match is unlikely, and waiting for one would hold this stream's start back. Alone, the
    // search reaches back to the announcement: a server that hands the capture over in one late burst (PipeWire
    // does) makes it look as if it arrived later than it played, by more than the reach.
    const uint64_t reach = alone_ ? kReachFrames : kSharedReachFrames;
    const uint64_t reachLo = alone_ ? lo : std::max(lo, arrivedAt_ > reach ? arrivedAt_ - reach : 0);
    const uint64_t reachHi = arrivedAt_ + reach;
    const uint64_t available = mix.written() >= uint64_t(first) + window ? mix.written() - first - window + 1 : 0;
    const uint64_t hi = std::min(available, reachHi + 1);
    for (uint64_t at = std::max(scanned_, reachLo); at < hi; ++at) {
        if (best_.found && distance(at, arrivedAt_) >= distance(best_.at, arrivedAt_)) {
            break;
        }
        if (matches(mix, at, first, window, candidate_)) {
            best_.found = true;
            best_.at = at;
            best_.gain.assign(candidate_.begin(), candidate_.end());
        }
    }
    scanned_ = std::max(scanned_, hi);
    // Settled once no candidate still to come can lie nearer than the best one found, or none can come.
    const uint64_t nearestToCome = hi >= arrivedAt_ ? hi - arrivedAt_ : 0;
    const bool nothingNearer = best_.found && distance(best_.at, arrivedAt_) <= nearestToCome;
    if (!now && !nothingNearer && hi <= reachHi) {
        return false;
    }
    if (best_.found) {
        finish(mix, lo, best_.at, best_.gain);
    } else {
        finish(mix, 0, 0, {});
    }
    return true;
}

bool DesktopStartSplice::matches(const DesktopMixHistory& mix, uint64_t at, uint32_t first, uint32_t window,
                                 std::vector<float>& gain) const {
    // The window's first frames turn nearly every place away at a fraction of the cost: the search runs on the
    // client library's thread, which also hands the pacer's fragments on, and must not hold them up.
    const uint32_t glance = std::min(window, kGlanceFrames);
    for (uint32_t c = 0; c < channels_; ++c) {
        double mm = 0;
        double mw = 0;
        double ww = 0;
        for (uint32_t i = 0; i < glance; ++i) {
            const double m = mix.sample(at + first + i, c);
            const double w = pending_[size_t(first + i) * channels_ + c];
            mm += m * m;
            mw += m * w;
            ww += w * w;
        }
        if (ww > 0 && mm - mw * mw / ww > kGlanceUnexplained * mm) {
            return false;
        }
    }
    gain.assign(channels_, 1.0f);
    bool heard = false;
    for (uint32_t c = 0; c < channels_; ++c) {
        double mm = 0;
        double mw = 0;
        double ww = 0;
        for (uint32_t i = 0; i < window; ++i) {
            const double m = mix.sample(at + first + i, c);
            const double w = pending_[size_t(first + i) * channels_ + c];
            mm += m * m;
            mw += m * w;
            ww += w * w;
        }
        const double floor = double(window) * double(kQuiet) * double(kQuiet);
        if (ww < floor) {
            // A channel the stream leaves silent is silent in the mix too.
            if (mm >= floor) {
                return false;
            }
            continue;
        }
        const double g = mw / ww;
        if (g < kLeastGain || g > kMostGain || mm - mw * g > kUnexplained * mm) {
            return false;
        }
        gain[c] = static_cast<float>(g);
        heard = true;
    }
    return heard;
}

void DesktopStartSplice::finish(const DesktopMixHistory& mix, uint64_t from, uint64_t to,
                                const std::vector<float>& gain) {
    recovered_ = static_cast<uint32_t>(to - from);
    out_.clear();
    out_.reserve(size_t(recovered_) * channels_ + pending_.size());
    for (uint64_t f = from; f < to; ++f) {
        for (uint32_t c = 0; c < channels_; ++c) {
            out_.push_back(mix.sample(f, c) / gain[c]);
        }
    }
    out_.insert(out_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    pending_.shrink_to_fit();
    settled_ = true;
}

} // namespace hal
