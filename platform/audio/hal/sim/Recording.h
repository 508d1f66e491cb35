#pragma once

#include "platform/foundation/Expected.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hal {

// What a simulated output device played: interleaved 32-bit float frames of all its output channels, up to a capacity
// reserved beforehand (the I/O thread never allocates); frames beyond it are counted as dropped. Each frame sits at
// the time the listener hears it, not at the cycle that rendered it: frame i was heard at device sample time
// startSampleTime() + i, so an output safety offset or a longer buffer shows as later sound in the recording, as it
// does for the listener. Time nobody played into stays silent. The I/O thread writes while other threads read the
// frames recorded so far.
class Recording {
public:
    Recording(uint32_t channels, double sampleRate, size_t capacityFrames, std::string wavPath = {});

    uint32_t channels() const { return channels_; }
    double sampleRate() const { return sampleRate_; }
    size_t frames() const { return frames_.load(std::memory_order_acquire); }
    size_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
    // The device sample time at which frame 0 was heard, on the device's timeline when the recording began; 0 until
    // the first frame is written.
    int64_t startSampleTime() const { return start_.load(std::memory_order_acquire); }
    bool started() const { return started_.load(std::memory_order_acquire); }
    // The file written by finish(), empty when recording to memory only.
    const std::string& wavPath() const { return wavPath_; }

    // Sample of a frame and channel; both must be in range.
    float sample(size_t frame, uint32_t channel) const { return samples_[frame * channels_ + channel]; }
    // One channel of every frame recorded so far.
    std::vector<float> channel(uint32_t channel) const;

    // Marks frame 0 as heard at `sampleTime`; the first call counts. // real-time
    void begin(int64_t sampleTime) noexcept;
    // Stores frames whose channel c of frame i is at buffers[c][i * strides[c]] from frame `at` on. Frames before the
    // end of what was recorded are left as they are: they were heard already, and readers may be looking at them.
    // // real-time
    void write(size_t at, const float* const* buffers, const uint32_t* strides, uint32_t frames) noexcept;
    // Stores frames right after the last recorded one. // real-time
    void append(const float* const* buffers, const uint32_t* strides, uint32_t frames) noexcept {
        write(frames_.load(std::memory_order_relaxed), buffers, strides, frames);
    }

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
    std::atomic<int64_t> start_{0};
    std::atomic<bool> started_{false};
};

} // namespace hal
