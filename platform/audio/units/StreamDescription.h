#pragma once

#include "platform/audio/units/FourCC.h"

#include <cstdint>
#include <string>

namespace au {

constexpr uint32_t kFormatLinearPCM = fourcc("lpcm");

constexpr uint32_t kFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kFormatFlagIsBigEndian = 1u << 1;
constexpr uint32_t kFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kFormatFlagIsPacked = 1u << 3;
constexpr uint32_t kFormatFlagIsAlignedHigh = 1u << 4;
constexpr uint32_t kFormatFlagIsNonInterleaved = 1u << 5;
constexpr uint32_t kFormatFlagIsNonMixable = 1u << 6;
// Native-endian packed 32-bit float, the engine's sample format.
constexpr uint32_t kFormatFlagsNativeFloatPacked = kFormatFlagIsFloat | kFormatFlagIsPacked;

// The description of a stream's samples, field for field the platform's 40-byte record, so that it can travel as
// property bytes. For non-interleaved formats the byte and frame sizes describe one channel's buffer.
struct StreamDescription {
    double sampleRate = 0;
    uint32_t formatId = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;

    // Packed 32-bit float linear PCM, non-interleaved unless asked otherwise.
    static StreamDescription float32(double sampleRate, uint32_t channels, bool interleaved = false);

    bool isLinearPCM() const { return formatId == kFormatLinearPCM; }
    bool isFloat32() const { return isLinearPCM() && (formatFlags & kFormatFlagIsFloat) && bitsPerChannel == 32; }
    bool isNonInterleaved() const { return (formatFlags & kFormatFlagIsNonInterleaved) != 0; }
    bool isInterleaved() const { return !isNonInterleaved(); }
    // Buffers in a buffer list for this format: one per channel when non-interleaved, else one.
    uint32_t bufferCount() const { return isNonInterleaved() ? channelsPerFrame : 1; }
    uint32_t channelsPerBuffer() const { return isNonInterleaved() ? 1 : channelsPerFrame; }
    // Plausible linear PCM: a rate, channels, and sizes that agree with each other.
    bool isValidPCM() const;

    std::string toString() const;

    bool operator==(const StreamDescription&) const = default;
};

static_assert(sizeof(StreamDescription) == 40);

} // namespace au
