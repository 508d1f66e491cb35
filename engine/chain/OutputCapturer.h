#pragma once

#include "platform/audio/units/Status.h"
#include "platform/audio/units/StreamDescription.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace au {
class AudioUnit;
class BufferList;
struct TimeStamp;
} // namespace au

namespace media {
class WaveWriter;
} // namespace media

// Records what an audio unit's output bus 0 renders into a WAVE file of 32-bit float samples at 44,100 Hz,
// converting the rate and channel count on the way. The render thread only copies frames into a ring; a writer
// thread converts and writes them, and the destructor writes what is left and closes the file.
class OutputCapturer {
public:
    static constexpr double kFileSampleRate = 44100;

    // Creates (or replaces) the file; without one nothing is recorded. `clientFormat` is what the unit renders.
    OutputCapturer(au::AudioUnit* unit, const std::string& path, uint32_t fileChannels,
                   const au::StreamDescription& clientFormat);
    ~OutputCapturer();
    OutputCapturer(const OutputCapturer&) = delete;
    OutputCapturer& operator=(const OutputCapturer&) = delete;

    bool hasFile() const { return file_ != nullptr; }
    // Frames the ring could not take because the writer fell behind.
    uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

private:
    static au::OSStatus renderNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                     uint32_t frames, au::BufferList* data);
    void capture(const au::BufferList& data, uint32_t frames) noexcept;
    void writerLoop();
    // Hands the frames waiting in the ring to the file, which converts them.
    void drain();
    void write(const float* frames, size_t count);

    au::AudioUnit* unit_;
    std::unique_ptr<media::WaveWriter> file_;
    uint32_t fileChannels_;
    uint32_t clientChannels_;
    bool interleavedClient_;
    // Interleaved client frames from the render thread to the writer.
    std::vector<float> ring_;
    size_t ringFrames_ = 0;
    std::atomic<size_t> writeIndex_{0};
    std::atomic<size_t> readIndex_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> running_{false};
    std::thread writer_;
};
