#pragma once

#include "platform/audio/hal/host/SharedMemory.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The device's ring of interleaved 32-bit float frames, one second long: in the server's own memory (read back
// through the input stream), or in a shared-memory object that the product's capture side maps.
//
// Clients are mixed at the cycle's output sample time, so that applications playing at once land on the same frames
// and sound together. The region a cycle writes is cleared just before the cycle's first write into it (with any
// frames no cycle wrote since the last one), and reads leave the ring as it is: any number of readers see the same
// audio, and nothing stale is mixed in. A read of frames that no cycle of this pass wrote gives silence.
//
// The write position counts the frames completely mixed since the ring was configured. It moves once per cycle,
// when the device says the cycle's last client has mixed (Publish), or at the latest when the next cycle begins,
// so a reader that follows it never sees a region that a client is still adding to. The shared ring keeps it in
// the shared object itself, where the capture side loads it without a call into the device. Sample time starts
// again from 0 when I/O restarts; the position never goes back, so a restarted pass continues on the ring where the
// last one stopped. The write index ('smwi') is the position as a ring index, 1 up to Frames(), 0 before any write.
//
// One I/O cycle at a time calls Mix, Publish, Read, Zero and ResetTimeline; a ring is configured before the cycle can
// reach it and cleaned up once no cycle holds it (the device hands rings over through its reader gate). WritePosition
// and WriteIndex answer any thread.
class LTAudioRing {
public:
    LTAudioRing() = default;
    LTAudioRing(const LTAudioRing&) = delete;
    LTAudioRing& operator=(const LTAudioRing&) = delete;

    // Frees the private ring; unmaps, closes and unlinks the shared one.
    void Cleanup();
    // Gives up the shared object's name (unlinked now) while the mapping stays for a cycle that may still use it, so
    // that a new ring may take the name at once.
    void ReleaseName();
    bool ConfigurePrivate(uint32_t frames, uint32_t channels);
    // NameTaken: something the device may neither remove nor open as its own holds the name (another user's object
    // under /dev/shm's sticky bit), so no later attempt of this user succeeds until its owner lets go.
    enum class SharedOutcome { Made, NameTaken, Failed };
    SharedOutcome ConfigureShared(const std::string& name, uint32_t frames, uint32_t channels);
    bool Exists() const { return data_ != nullptr; }
    bool IsShared() const { return shared_.isMapped(); }
    uint32_t Frames() const { return frames_; }
    uint32_t Channels() const { return channels_; }
    size_t SizeInBytes() const;

    // Zeroes the first `bytes` of the ring (all of it by default); what was written counts as silence.
    void Zero(size_t bytes = SIZE_MAX);
    // Sample time starts again from 0 (the device's clock restarted): nothing counts as written.
    void ResetTimeline();

    // Mixes one client's frames at the output sample time; the largest value stored, or 0. // real-time
    float Mix(double outputSampleTime, const float* samples, uint32_t frames) noexcept;
    // Makes everything mixed so far readable: the cycle's clients are done. // real-time
    void Publish() noexcept;
    // Copies the frames at the input sample time. // real-time
    void Read(double inputSampleTime, float* out, uint32_t frames) const noexcept;
    // Frames completely mixed since the ring was configured. Any thread.
    uint64_t WritePosition() const noexcept { return position_.load(std::memory_order_acquire); }
    // Where the next cycle's write begins: 0 up to Frames(). Any thread.
    uint32_t WriteIndex() const noexcept { return writeIndex_.load(std::memory_order_acquire); }

private:
    void ClearFrames(int64_t from, int64_t to) noexcept;
    size_t Position(int64_t frame) const noexcept;

    std::vector<float> private_;
    hal::SharedMemory shared_;
    std::string sharedName_;
    float* data_ = nullptr;
    uint32_t frames_ = 0;
    uint32_t channels_ = 0;

    // Sample time (in frames) of the newest cycle's region and the end of everything written in this pass.
    bool haveCycle_ = false;
    int64_t cycleStart_ = 0;
    int64_t writtenEnd_ = 0;
    // The write position where this pass's sample time 0 lies.
    int64_t passStart_ = 0;
    // The position and index as last published, for any thread; the shared object carries its own copy of the
    // position, which only the ring's callers touch (it goes away with the mapping).
    std::atomic<uint64_t> position_{0};
    std::atomic<uint32_t> writeIndex_{0};
    std::atomic<uint64_t>* sharedPosition_ = nullptr;
};
