/*
 * Converts between a list of channel counts and the buffer-list bytes at fixed offsets: the count
 * at 0, the channels of buffer i at 8 + 16 * i.
 */
#include "platform/audio/hal/StreamConfiguration.h"

#include <cstring>
#include <numeric>

namespace hal {

uint32_t StreamConfiguration::totalChannels() const {
    return std::accumulate(channels_.begin(), channels_.end(), 0u);
}

std::vector<uint8_t> StreamConfiguration::toBytes() const {
    // The zero fill supplies the padding, byte sizes and null pointers; two buffers take 8 + 32 =
    // 40 bytes.
    std::vector<uint8_t> bytes(byteSize(bufferCount()), 0);
    const uint32_t count = bufferCount();
    std::memcpy(bytes.data(), &count, sizeof(count));
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(bytes.data() + 8 + 16 * i, &channels_[i], sizeof(uint32_t));
    }
    return bytes;
}

std::optional<StreamConfiguration> StreamConfiguration::fromBytes(const void* data, uint32_t size) {
    if (data == nullptr || size < byteSize(0)) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t count = 0;
    std::memcpy(&count, bytes, sizeof(count));
    // Dividing the room, not multiplying the count, keeps a huge count from wrapping: 40 bytes
    // allow (40 - 8) / 16 = 2.
    if (count > (size - byteSize(0)) / 16) {
        return std::nullopt;
    }
    std::vector<uint32_t> channels(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(&channels[i], bytes + 8 + 16 * i, sizeof(uint32_t));
    }
    return StreamConfiguration(std::move(channels));
}

} // namespace hal
