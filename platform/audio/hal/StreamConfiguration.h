#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace hal {

// The buffers of a device's I/O in one scope: one per stream, with its interleaved channel count. As property bytes
// ('slay') it travels as the platform's buffer-list record without data: a 32-bit count, padding to 8 bytes, then
// per buffer its channels, a byte size of 0 and a null data pointer (16 bytes).
class StreamConfiguration {
public:
    StreamConfiguration() = default;
    explicit StreamConfiguration(std::vector<uint32_t> channelsPerBuffer) : channels_(std::move(channelsPerBuffer)) {}

    const std::vector<uint32_t>& channelsPerBuffer() const { return channels_; }
    uint32_t bufferCount() const { return static_cast<uint32_t>(channels_.size()); }
    uint32_t totalChannels() const;

    static constexpr uint32_t byteSize(uint32_t buffers) { return 8 + 16 * buffers; }
    std::vector<uint8_t> toBytes() const;
    // nullopt when the bytes are shorter than the count they carry says.
    static std::optional<StreamConfiguration> fromBytes(const void* data, uint32_t size);

    bool operator==(const StreamConfiguration&) const = default;

private:
    std::vector<uint32_t> channels_;
};

} // namespace hal
