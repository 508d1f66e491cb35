#include "platform/audio/hal/host/SharedRingReader.h"

#include "platform/foundation/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace hal {

fnd::Expected<SharedRingReader> SharedRingReader::open(const std::string& name, uint32_t channels) {
    if (channels == 0) {
        return fnd::FileSystem::posixError(EINVAL, "No channels to read from", name);
    }
    auto memory = SharedMemory::openReadOnly(name);
    if (!memory) {
        return memory.error();
    }
    const size_t frames = memory->size() / (size_t{channels} * sizeof(float));
    if (frames == 0 || frames > std::numeric_limits<uint32_t>::max()) {
        return fnd::FileSystem::posixError(EINVAL, "The shared ring has no whole frame:", name);
    }
    return SharedRingReader(std::move(memory.value()), channels, static_cast<uint32_t>(frames));
}

SharedRingReader::SharedRingReader(SharedMemory memory, uint32_t channels, uint32_t frames)
    : memory_(std::move(memory)), channels_(channels), frames_(frames) {}

std::optional<uint32_t> SharedRingReader::framesBetween(uint32_t from, uint32_t to) const {
    if (from > frames_ || to > frames_) {
        return std::nullopt;
    }
    from %= frames_;
    to %= frames_;
    return to >= from ? to - from : frames_ - from + to;
}

bool SharedRingReader::copy(uint32_t from, uint32_t count, float* out) const {
    if (from > frames_ || count > frames_ || (count > 0 && out == nullptr)) {
        return false;
    }
    from %= frames_;
    const auto* ring = static_cast<const float*>(memory_.data());
    const uint32_t first = std::min(count, frames_ - from);
    std::memcpy(out, ring + size_t{from} * channels_, size_t{first} * channels_ * sizeof(float));
    std::memcpy(out + size_t{first} * channels_, ring, size_t{count - first} * channels_ * sizeof(float));
    return true;
}

} // namespace hal
