#pragma once

#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/foundation/Expected.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hal {

// The reading side of a ring of interleaved 32-bit float frames that a writer in another process keeps in shared
// memory, with its write index published elsewhere (the frame where its next write begins, 0 up to the ring's
// length, the length standing for the same place as 0). The mapping is read-only and the ring's length comes from
// the object's size, so a reader never reaches past the object, whatever index it is handed.
class SharedRingReader {
public:
    static fnd::Expected<SharedRingReader> open(const std::string& name, uint32_t channels);

    uint32_t channels() const { return channels_; }
    uint32_t frames() const { return frames_; }

    // Frames written from index `from` up to index `to`, going round the end; nullopt when an index lies beyond
    // the ring.
    std::optional<uint32_t> framesBetween(uint32_t from, uint32_t to) const;
    // Copies `count` frames starting at index `from` (round the end) to `out`; false, copying nothing, when `from`
    // lies beyond the ring or `count` exceeds it.
    bool copy(uint32_t from, uint32_t count, float* out) const;

private:
    SharedRingReader(SharedMemory memory, uint32_t channels, uint32_t frames);

    SharedMemory memory_;
    uint32_t channels_ = 0;
    uint32_t frames_ = 0;
};

} // namespace hal
