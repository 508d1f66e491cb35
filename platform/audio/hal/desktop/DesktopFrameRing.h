#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hal {

// Interleaved float frames from one writer to one reader without locks: what one application plays into the
// bridge's sink, on its way to the virtual device's cycle. Sized once; a full ring drops what does not fit, an
// empty one reads silence.
class DesktopFrameRing {
public:
    DesktopFrameRing(uint32_t frames, uint32_t channels)
        : channels_(channels), capacity_(frames), samples_(size_t(frames) * channels, 0.0f) {}

    uint32_t channels() const { return channels_; }
    uint32_t available() const noexcept {
        return static_cast<uint32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed));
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

    // Reads `count` frames into `out` (interleaved, `channels` wide), filling what is missing with silence.
    // real-time
    uint32_t read(float* out, uint32_t count, uint32_t channels) noexcept {
        const uint64_t r = read_.load(std::memory_order_relaxed);
        const uint64_t w = written_.load(std::memory_order_acquire);
        const uint32_t have = static_cast<uint32_t>(std::min<uint64_t>(count, w - r));
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                out[size_t(i) * channels + c] =
                    i < have && c < channels_ ? samples_[((r + i) % capacity_) * channels_ + c] : 0.0f;
            }
        }
        read_.store(r + have, std::memory_order_release);
        return have;
    }

private:
    const uint32_t channels_;
    const uint64_t capacity_;
    std::vector<float> samples_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
};

} // namespace hal
