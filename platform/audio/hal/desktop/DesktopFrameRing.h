#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hal {

// Interleaved float frames from one writer to one reader without locks: what one application plays into the
// bridge's sink, on its way to the virtual device's cycle. Sized once; a full ring drops what does not fit, an
// empty one reads silence. Only the reader moves the read position, so the reader alone may drop a backlog.
class DesktopFrameRing {
public:
    DesktopFrameRing(uint32_t frames, uint32_t channels)
        : channels_(channels), capacity_(frames), samples_(size_t(frames) * channels, 0.0f) {}

    uint32_t channels() const { return channels_; }
    uint32_t capacity() const { return static_cast<uint32_t>(capacity_); }
    uint32_t available() const noexcept {
        return static_cast<uint32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
    }

    // real-time
    uint32_t write(const float* frames, uint32_t count) noexcept {
        const uint64_t w = written_.load(std::memory_order_relaxed);
        const uint64_t r = read_.load(std::memory_order_acquire);
        count = std::min<uint32_t>(count, static_cast<uint32_t>(capacity_ - (w - r)));
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(&samples_[((w + i) % capacity_) * channels_], frames + size_t(i) * channels_,
                        channels_ * sizeof(float));
        }
        written_.store(w + count, std::memory_order_release);
        return count;
    }

    // Silence in place of frames the writer never got (a hole in the stream), so that the ring keeps in step.
    // real-time
    uint32_t writeSilence(uint32_t count) noexcept {
        const uint64_t w = written_.load(std::memory_order_relaxed);
        const uint64_t r = read_.load(std::memory_order_acquire);
        count = std::min<uint32_t>(count, static_cast<uint32_t>(capacity_ - (w - r)));
        for (uint32_t i = 0; i < count; ++i) {
            std::fill_n(&samples_[((w + i) % capacity_) * channels_], channels_, 0.0f);
        }
        written_.store(w + count, std::memory_order_release);
        return count;
    }

    // Reads `count` frames into `out` (interleaved, `channels` wide), filling what is missing with silence.
    // real-time
    uint32_t read(float* out, uint32_t count, uint32_t channels) noexcept {
        const uint64_t r = read_.load(std::memory_order_relaxed);
        const uint64_t w = written_.load(std::memory_order_acquire);
        const uint32_t have = static_cast<uint32_t>(std::min<uint64_t>(count, w - r));
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                out[size_t(i) * channels + c] = i < have ? sample(r + i, c) : 0.0f;
            }
        }
        read_.store(r + have, std::memory_order_release);
        return have;
    }

    // The largest magnitude among the `count` oldest frames waiting. // real-time
    float peak(uint32_t count) const noexcept {
        const uint64_t r = read_.load(std::memory_order_relaxed);
        const uint64_t w = written_.load(std::memory_order_acquire);
        count = static_cast<uint32_t>(std::min<uint64_t>(count, w - r));
        float peak = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t c = 0; c < channels_; ++c) {
                peak = std::max(peak, std::fabs(samples_[((r + i) % capacity_) * channels_ + c]));
            }
        }
        return peak;
    }

    // How many of the `count` oldest frames waiting, from the oldest on, stay below `level` on every channel.
    // real-time
    uint32_t quietHead(uint32_t count, float level) const noexcept {
        const uint64_t r = read_.load(std::memory_order_relaxed);
        const uint64_t w = written_.load(std::memory_order_acquire);
        count = static_cast<uint32_t>(std::min<uint64_t>(count, w - r));
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t c = 0; c < channels_; ++c) {
                if (std::fabs(samples_[((r + i) % capacity_) * channels_ + c]) >= level) {
                    return i;
                }
            }
        }
        return count;
    }

    // Drops the `skip` oldest frames and reads `count` frames after them; the first `fade` frames of what is read
    // cross from the frames dropped to those kept, so that the jump is not heard as a click. Needs `skip + count`
    // frames waiting (else it reads as read() does). // real-time
    uint32_t readSkipping(float* out, uint32_t count, uint32_t channels, uint32_t skip, uint32_t fade) noexcept {
        const uint64_t r = read_.load(std::memory_order_relaxed);
        const uint64_t w = written_.load(std::memory_order_acquire);
        if (w - r < uint64_t(skip) + count) {
            return read(out, count, channels);
        }
        fade = std::min(fade, count);
        for (uint32_t i = 0; i < count; ++i) {
            const float gain = i < fade ? (static_cast<float>(i) + 0.5f) / static_cast<float>(fade) : 1.0f;
            for (uint32_t c = 0; c < channels; ++c) {
                const float kept = sample(r + skip + i, c);
                out[size_t(i) * channels + c] = gain < 1.0f ? kept * gain + sample(r + i, c) * (1.0f - gain) : kept;
            }
        }
        read_.store(r + skip + count, std::memory_order_release);
        return count;
    }

private:
    // A frame's sample on channel `c`; a channel the ring does not have is silent.
    float sample(uint64_t frame, uint32_t c) const noexcept {
        return c < channels_ ? samples_[(frame % capacity_) * channels_ + c] : 0.0f;
    }

    const uint32_t channels_;
    const uint64_t capacity_;
    std::vector<float> samples_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
};

} // namespace hal
