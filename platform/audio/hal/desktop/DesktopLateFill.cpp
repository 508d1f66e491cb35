#include "platform/audio/hal/desktop/DesktopLateFill.h"

#include <algorithm>
#include <cmath>

namespace hal {

namespace {

// The share of the mix's energy a stretch may leave unexplained and still be the stream's alone: the sink's rounding.
constexpr double kUnexplained = 1e-3;
// Quieter than this, a stretch says nothing about the place or the gains.
constexpr double kQuiet = 1.0 / 1024.0;
// A sink's volume between these undoes cleanly.
constexpr double kLeastGain = 1.0 / 64;
constexpr double kMostGain = 16;
// The channels a stretch is checked on (a sink's stereo, and room beyond).
constexpr uint32_t kMostChannels = 8;

} // namespace

DesktopLateFill::DesktopLateFill(uint32_t channels, uint64_t at, std::vector<float> gain, uint64_t captured)
    : channels_(channels), at_(at), gain_(std::move(gain)), next_(captured) {
    gain_.resize(channels_, 1.0f);
}

uint32_t DesktopLateFill::captured(const float* frames, uint32_t count, const DesktopMixHistory& mix, bool alone) {
    if (frames && alone && trusted_) {
        check(frames, count, mix);
    }
    const auto drop = static_cast<uint32_t>(std::min<uint64_t>(owed_, count));
    owed_ -= drop;
    next_ += count;
    return drop;
}

void DesktopLateFill::check(const float* frames, uint32_t count, const DesktopMixHistory& mix) {
    const uint64_t first = at_ + next_;
    // Only a stretch the mix still holds whole can be compared; one that came ahead of the mix goes unchecked.
    if (first < mix.oldest() || first + count > mix.written()) {
        return;
    }
    // The gains change only once every channel matched.
    double gain[kMostChannels];
    for (uint32_t c = 0; c < channels_ && c < kMostChannels; ++c) {
        gain[c] = gain_[c];
    }
    for (uint32_t c = 0; c < channels_ && c < kMostChannels; ++c) {
        double mm = 0;
        double mw = 0;
        double ww = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const double m = mix.sample(first + i, c);
            const double w = frames[size_t(i) * channels_ + c];
            mm += m * m;
            mw += m * w;
            ww += w * w;
        }
        const double floor = double(count) * kQuiet * kQuiet;
        if (ww < floor) {
            if (mm >= floor) {
                mismatched();
                return;
            }
            continue;
        }
        const double g = mw / ww;
        if (g < kLeastGain || g > kMostGain || mm - mw * g > kUnexplained * mm) {
            mismatched();
            return;
        }
        gain[c] = g;
    }
    for (uint32_t c = 0; c < channels_ && c < kMostChannels; ++c) {
        gain_[c] = static_cast<float>(gain[c]);
    }
    mismatches_ = 0;
}

void DesktopLateFill::mismatched() {
    // One stretch may hold a volume change; stretch after stretch, the place is wrong.
    if (++mismatches_ >= kMismatchesToDistrust) {
        trusted_ = false;
    }
}

uint32_t DesktopLateFill::fill(const DesktopMixHistory& mix, bool alone, float* out, uint32_t room) {
    if (out == nullptr || room == 0 || !alone || !trusted_ || mismatches_ > 0 || mix.written() <= at_) {
        return 0;
    }
    const uint64_t due = mix.written() - at_;
    uint64_t from = next_ + owed_;
    if (due <= from + kLateFrames) {
        return 0;
    }
    if (at_ + from < mix.oldest()) {
        // The mix no longer holds the next frames: they are left to the capture, and so is what follows them.
        return 0;
    }
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(due - from, room));
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t c = 0; c < channels_; ++c) {
            out[size_t(i) * channels_ + c] = mix.sample(at_ + from + i, c) / gain_[c];
        }
    }
    owed_ = from + count - next_;
    return count;
}

} // namespace hal
