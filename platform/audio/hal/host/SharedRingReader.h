#pragma once

#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/foundation/Expected.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hal {

// The reading side of a ring of interleaved 32-bit float frames that a writer in another process keeps in shared
// memory. The object holds the ring's frames from offset 0, then, 8-byte aligned, a trailer that names the layout
// (magic, version, frames, channels) and carries the writer's position: a 64-bit count of the frames it has
// completely written since it made the object. The newest frame lies just before index position % frames(), so a
// reader needs no property call, lock or system call to follow the writer: one acquire load per cycle.
//
// The mapping is read-only and the ring's length must agree with the object's size and the trailer, so a reader
// never reaches past the object, whatever index it is handed; an object of another layout or version is refused.
class SharedRingReader {
public:
    static constexpr uint32_t kMagic = 0x4F52534Du; // "ORSM"
    static constexpr uint32_t kVersion = 1;

    // Follows the frames in the object. The writer fills magic last, so a reader that sees it sees the rest.
    struct Trailer {
        std::atomic<uint32_t> magic;
        uint32_t version;
        uint32_t frames;
        uint32_t channels;
        std::atomic<uint64_t> writePosition;
    };
    static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
                  "the position is shared between processes: it must not hide a lock");

    // The name the virtual device and its readers agree on: the environment's ORVO3D_SHM_NAME when it is a valid
    // name (tests and side-by-side installs), otherwise "/shm_posix1" followed by the user's id. Each user has a name
    // of their own: an object is private to its user, so under one name for everybody the first user's object would
    // keep every other user's device out of its shared mode.
    static std::string ringName();
    // The default name for the user `uid`.
    static std::string ringNameForUser(uint32_t uid);

    // Bytes of an object holding `frames` frames of `channels` channels and the trailer; 0 when that overflows.
    static size_t objectSize(uint32_t frames, uint32_t channels);
    // The writer's side: a fresh private object (SharedMemory::create) laid out for the ring, position 0.
    static fnd::Expected<SharedMemory> create(const std::string& name, uint32_t frames, uint32_t channels);
    // The position a writer advances (release) in an object made by create(); nullptr for any other object.
    static std::atomic<uint64_t>* writePositionOf(SharedMemory& memory);

    static fnd::Expected<SharedRingReader> open(const std::string& name, uint32_t channels);

    uint32_t channels() const { return channels_; }
    uint32_t frames() const { return frames_; }

    // Frames completely written since the object was made; everything before it may be read. // real-time
    uint64_t writePosition() const noexcept { return trailer_->writePosition.load(std::memory_order_acquire); }

    // Frames written from index `from` up to index `to`, going round the end; nullopt when an index lies beyond
    // the ring. Index frames() stands for the same place as 0.
    std::optional<uint32_t> framesBetween(uint32_t from, uint32_t to) const noexcept;
    // Copies `count` frames starting at index `from` (round the end) to `out`; false, copying nothing, when `from`
    // lies beyond the ring or `count` exceeds it. // real-time
    bool copy(uint32_t from, uint32_t count, float* out) const noexcept;

private:
    SharedRingReader(SharedMemory memory, uint32_t channels, uint32_t frames);

    SharedMemory memory_;
    const Trailer* trailer_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t frames_ = 0;
};

} // namespace hal
