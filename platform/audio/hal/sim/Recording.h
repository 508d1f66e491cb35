#pragma once

#include "platform/foundation/Expected.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hal {

// What a simulated output device played: interleaved 32-bit float frames of all its output channels, in stream
// order, up to a capacity reserved beforehand (the I/O thread never allocates); frames beyond it are counted as
// dropped. The I/O thread appends while other threads read the frames appended so far.
class Recording {
public:
    Recording(uint32_t channels, double sampleRate, size_t capacityFrames, std::string wavPath = {});

    uint32_t channels() const { return channels_; }
    double sampleRate() const { return sampleRate_; }
    size_t frames() const { return frames_.load(std::memory_order_acquire); }
    size_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
    // The file written by finish(), empty when recording to memory only.
    const std::string& wavPath() const { return wavPath_; }

    // Sample of a frame and channel; both must be in range.
    float sample(size_t frame, uint32_t channel) const { return samples_[frame * channels_ + channel]; }
    // One channel of every frame recorded so far.
    std::vector<float> channel(uint32_t channel) const;

    // Appends frames whose channel c of frame i is at buffers[c][i * strides[c]]. // real-time
    void append(const float* const* buffers, const uint32_t* strides, uint32_t frames) noexcept;

    // Writes the recorded frames as a 32-bit float WAV file.
    fnd::Status writeWav(const std::string& path) const;
    // Writes to the path given at creation, when there is one.
    fnd::Status finish() const;

private:
    uint32_t channels_;
    double sampleRate_;
    size_t capacity_;
    std::string wavPath_;
    std::vector<float> samples_;
    std::atomic<size_t> frames_{0};
    std::atomic<size_t> dropped_{0};
};

} // namespace hal
