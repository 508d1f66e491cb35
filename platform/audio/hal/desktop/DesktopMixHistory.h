#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hal {

// The last stretch of what the bridge's sink played, every application mixed, by the sink's own frame count: the
// audio a new stream played before its own capture could be connected is found here. One thread writes and reads.
class DesktopMixHistory {
public:
    DesktopMixHistory(uint32_t frames, uint32_t channels)
        : channels_(channels), capacity_(frames), samples_(size_t(frames) * channels, 0.0f) {}

    uint32_t channels() const { return channels_; }
    // Frames written since the start: the index the next frame gets.
    uint64_t written() const { return written_; }
    // The oldest frame still kept.
    uint64_t oldest() const { return written_ > capacity_ ? written_ - capacity_ : 0; }

    // `frames` null writes silence.
    void write(const float* frames, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            float* to = &samples_[size_t((written_ + i) % capacity_) * channels_];
            if (frames) {
                std::memcpy(to, frames + size_t(i) * channels_, channels_ * sizeof(float));
            } else {
                std::fill_n(to, channels_, 0.0f);
            }
        }
        written_ += count;
    }
    // A kept frame's sample (the caller keeps to [oldest(), written())).
    float sample(uint64_t frame, uint32_t channel) const {
        return samples_[size_t(frame % capacity_) * channels_ + channel];
    }

private:
    const uint32_t channels_;
    const uint64_t capacity_;
    std::vector<float> samples_;
    uint64_t written_ = 0;
};

} // namespace hal
