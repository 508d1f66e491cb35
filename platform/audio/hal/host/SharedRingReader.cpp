/*
 * Lays out a ring of interleaved float frames in a shared-memory object, with a trailer at its
 * very end that describes the ring and carries the write position. The writer calls create() and
 * then publishes through the pointer from writePositionOf(); a reader calls open(), which checks
 * the trailer against the object's size before it builds a SharedRingReader. After that,
 * framesBetween() and copy() work on frame indices that wrap at the ring's end. The magic value,
 * stored last and loaded first, orders the two sides.
 */
#include "platform/audio/hal/host/SharedRingReader.h"

#include "platform/foundation/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unistd.h>
#include <utility>

namespace hal {

namespace {

constexpr const char* kRingNameEnvironmentKey = "ORVO3D_SHM_NAME";
constexpr const char* kRingNameStem = "/shm_posix1";

constexpr size_t kTrailerAlignment = alignof(SharedRingReader::Trailer);

// Where the trailer starts: just after the frames, rounded up so that its atomics are aligned in every mapping
// (mappings start on a page).
std::optional<size_t> trailerOffset(uint32_t frames, uint32_t channels) {
    // Leaves room for the rounding and the trailer, so neither can wrap around. The test below
    // divides instead of multiplying because the product itself could overflow.
    const size_t limit = std::numeric_limits<size_t>::max() - sizeof(SharedRingReader::Trailer) - kTrailerAlignment;
    if (channels != 0 && size_t{frames} > limit / sizeof(float) / channels) {
        return std::nullopt;
    }
    const size_t bytes = size_t{frames} * channels * sizeof(float);
    // Seven frames of one channel take 28 bytes, which an alignment of 8 rounds up to 32.
    return (bytes + kTrailerAlignment - 1) / kTrailerAlignment * kTrailerAlignment;
}

// Counts back from the end, so the trailer is found without knowing the frame count. `size` must
// be at least sizeof(Trailer).
SharedRingReader::Trailer* trailerOf(void* object, size_t size) {
    return reinterpret_cast<SharedRingReader::Trailer*>(static_cast<char*>(object) + size -
                                                        sizeof(SharedRingReader::Trailer));
}

} // namespace

std::string SharedRingReader::ringName() {
    const char* name = std::getenv(kRingNameEnvironmentKey);
    return name != nullptr && SharedMemory::isValidName(name) ? std::string(name) : ringNameForUser(::geteuid());
}

std::string SharedRingReader::ringNameForUser(uint32_t uid) {
    return std::string(kRingNameStem) + "-" + std::to_string(uid);
}

size_t SharedRingReader::objectSize(uint32_t frames, uint32_t channels) {
    const auto offset = trailerOffset(frames, channels);
    // Zero stands for dimensions too large to lay out; it equals no real object's size, so the
    // layout checks refuse them too.
    return offset ? *offset + sizeof(Trailer) : 0;
}

fnd::Expected<SharedMemory> SharedRingReader::create(const std::string& name, uint32_t frames, uint32_t channels) {
    const size_t size = objectSize(frames, channels);
    // Zero frames or channels need their own test, as objectSize() still answers the size of the
    // trailer for them.
    if (frames == 0 || channels == 0 || size == 0) {
        return fnd::FileSystem::posixError(EINVAL, "No ring to lay out in", name);
    }
    auto memory = SharedMemory::create(name, size);
    if (!memory) {
        return memory.error();
    }
    auto* trailer = new (trailerOf(memory->data(), size)) Trailer{};
    trailer->version = kVersion;
    trailer->frames = frames;
    trailer->channels = channels;
    trailer->writePosition.store(0, std::memory_order_relaxed);
    // Stored last with release order: a reader whose acquire load sees the magic also sees the
    // fields written above.
    trailer->magic.store(kMagic, std::memory_order_release);
    return memory;
}

std::atomic<uint64_t>* SharedRingReader::writePositionOf(SharedMemory& memory) {
    if (!memory.isWritable() || memory.size() < sizeof(Trailer)) {
        return nullptr;
    }
    Trailer* trailer = trailerOf(memory.data(), memory.size());
    if (trailer->magic.load(std::memory_order_acquire) != kMagic || trailer->version != kVersion ||
        objectSize(trailer->frames, trailer->channels) != memory.size()) {
        return nullptr;
    }
    // Points into the mapping, so it is valid only while that stays mapped.
    return &trailer->writePosition;
}

fnd::Expected<SharedRingReader> SharedRingReader::open(const std::string& name, uint32_t channels) {
    if (channels == 0) {
        return fnd::FileSystem::posixError(EINVAL, "No channels to read from", name);
    }
    auto memory = SharedMemory::openReadOnly(name);
    if (!memory) {
        return memory.error();
    }
    const size_t size = memory->size();
    // Checked before the trailer is touched: a smaller object would put it ahead of the mapping,
    // and an odd size would misalign its atomics.
    if (size < sizeof(Trailer) || (size - sizeof(Trailer)) % kTrailerAlignment != 0) {
        return fnd::FileSystem::posixError(EPROTO, "Not a shared ring:", name);
    }
    // Read-only, and only ever loaded from: the const view never writes the writer's memory.
    const auto* trailer = reinterpret_cast<const Trailer*>(
        static_cast<const char*>(std::as_const(memory.value()).data()) + size - sizeof(Trailer));
    if (trailer->magic.load(std::memory_order_acquire) != kMagic || trailer->version != kVersion) {
        return fnd::FileSystem::posixError(EPROTO, "Not a shared ring of this version:", name);
    }
    if (trailer->channels != channels) {
        return fnd::FileSystem::posixError(EINVAL, "The shared ring has another channel count:", name);
    }
    // An object holding just a trailer would pass the size comparison with zero frames, and the
    // index arithmetic would then divide by zero.
    if (trailer->frames == 0 || objectSize(trailer->frames, trailer->channels) != size) {
        return fnd::FileSystem::posixError(EPROTO, "The shared ring's size disagrees with its layout:", name);
    }
    const uint32_t frames = trailer->frames;
    return SharedRingReader(std::move(memory.value()), channels, frames);
}

SharedRingReader::SharedRingReader(SharedMemory memory, uint32_t channels, uint32_t frames)
    : memory_(std::move(memory)), channels_(channels), frames_(frames) {
    // Taken from memory_, because the move has left the parameter without a mapping.
    trailer_ = reinterpret_cast<const Trailer*>(static_cast<const char*>(std::as_const(memory_).data()) +
                                                memory_.size() - sizeof(Trailer));
}

std::optional<uint32_t> SharedRingReader::framesBetween(uint32_t from, uint32_t to) const noexcept {
    // An index equal to frames_ is accepted and means the same as 0.
    if (from > frames_ || to > frames_) {
        return std::nullopt;
    }
    from %= frames_;
    to %= frames_;
    // In a ring of 10 frames, 8 to 2 gives 10 - 8 + 2 = 4. Equal indices give 0, never a full
    // ring.
    return to >= from ? to - from : frames_ - from + to;
}

// real-time
bool SharedRingReader::copy(uint32_t from, uint32_t count, float* out) const noexcept {
    if (from > frames_ || count > frames_ || (count > 0 && out == nullptr)) {
        return false;
    }
    from %= frames_;
    const auto* ring = static_cast<const float*>(memory_.data());
    // Frames up to the ring's end; the rest comes from its start. With 10 frames, from 8 and count
    // 4, two are copied from index 8 and two from index 0.
    const uint32_t first = std::min(count, frames_ - from);
    std::memcpy(out, ring + size_t{from} * channels_, size_t{first} * channels_ * sizeof(float));
    std::memcpy(out + size_t{first} * channels_, ring, size_t{count - first} * channels_ * sizeof(float));
    return true;
}

} // namespace hal
