#pragma once

#include "platform/audio/units/BufferList.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Carries captured audio from the capture I/O thread to the render thread. Frames are addressed by absolute sample
// time; the buffer publishes the range of times it holds through a small queue of bounds entries, so one writer and
// one reader work without locks.
//
// The frames themselves are words read and written atomically: the reader may copy a frame while the writer replaces
// it. A copy is used only when the bounds read after it still hold the whole requested range in the same generation
// (the generation changes whenever time goes backwards and old sample times get new content), so a copy the writer
// touched is always refused. This is a sequence check, not a lock: neither side ever waits for the other.
class CARingBuffer {
public:
    // Results of store and fetch. A fetch answers how the requested range lies against the held one.
    static constexpr int32_t kOK = 0;
    static constexpr int32_t kTooMuch = 3;
    static constexpr int32_t kNewerPartly = 1;
    static constexpr int32_t kNewerWhole = 2;
    static constexpr int32_t kWiderBothSides = 3;
    static constexpr int32_t kOlderPartly = -1;
    static constexpr int32_t kOlderWhole = -2;
    static constexpr int32_t kBoundsUnreadable = 4;

    static constexpr uint32_t kBoundsQueueSize = 32;
    static constexpr int kBoundsReadAttempts = 8;

    CARingBuffer() = default;
    CARingBuffer(const CARingBuffer&) = delete;
    CARingBuffer& operator=(const CARingBuffer&) = delete;

    // Capacity is raised to the next power of two; the storage starts zeroed with an empty range.
    void allocate(int32_t channelCount, uint32_t bytesPerFrame, uint32_t capacityFrames);
    void deallocate();

    // Writer side. // real-time
    int32_t store(const au::BufferList& list, uint32_t frameCount, int64_t startTime) noexcept;
    // Reader side; copies nothing unless every requested frame is held. // real-time
    int32_t fetch(au::BufferList& list, uint32_t frameCount, int64_t startTime) noexcept;

    int32_t getTimeBounds(int64_t& startTime, int64_t& endTime) const noexcept;
    void setTimeBounds(int64_t startTime, int64_t endTime) noexcept;

    // Set after allocate when the writer delivers one buffer of interleaved samples.
    bool interleavedSource = false;

    int32_t channelCount() const { return channelCount_; }
    uint32_t bytesPerFrame() const { return bytesPerFrame_; }
    uint32_t capacityFrames() const { return capacityFrames_; }
    uint32_t capacityBytes() const { return capacityBytes_; }

private:
    struct TimeBounds {
        std::atomic<int64_t> startTime{0};
        std::atomic<int64_t> endTime{0};
        // Changes each time the held frames are discarded, so that a range rewritten with the same times differs.
        std::atomic<uint32_t> generation{0};
        // Index of the publish that wrote the entry; lets the reader notice that the writer lapped it.
        std::atomic<uint32_t> updateCounter{0};
    };

    uint32_t offsetOf(int64_t time) const noexcept { return uint32_t(time & frameMask_) * bytesPerFrame_; }
    std::byte* channel(int32_t c) const noexcept { return channelData_[size_t(c)]; }
    void zeroRange(uint32_t from, uint32_t to) noexcept;
    void storePiece(const au::BufferList& list, uint32_t destOffset, uint32_t srcOffset, uint32_t bytes) noexcept;
    void fetchPiece(au::BufferList& list, uint32_t destOffset, uint32_t srcOffset, uint32_t bytes) const noexcept;
    void currentBounds(int64_t& start, int64_t& end) const noexcept;
    int32_t readBounds(int64_t& start, int64_t& end, uint32_t& generation) const noexcept;
    void publish(int64_t startTime, int64_t endTime, uint32_t generation) noexcept;

    // Words, so every block is aligned for the atomic word copies.
    std::vector<uint32_t> storage_;
    std::vector<std::byte*> channelData_;
    int32_t channelCount_ = 0;
    uint32_t bytesPerFrame_ = 0;
    uint32_t capacityFrames_ = 0;
    uint32_t frameMask_ = 0;
    uint32_t capacityBytes_ = 0;
    std::array<TimeBounds, kBoundsQueueSize> bounds_{};
    std::atomic<uint32_t> boundsIndex_{0};
    // Frames whose size is not a whole number of words are copied byte by byte.
    bool wordCopies_ = true;
};
