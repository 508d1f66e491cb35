#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

// The header of one frame of an elementary audio stream (MPEG audio, ADTS AAC, AC-3): enough to find the next
// frame, to describe the stream and to check that two frames belong to the same stream.
struct FrameHeader {
    enum class Kind { MPEGAudio, ADTS, AC3 };
    Kind kind = Kind::MPEGAudio;
    uint32_t frameBytes = 0;
    uint32_t framesPerPacket = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitRate = 0; // bits per second, 0 when the header does not say
    uint32_t layer = 0;   // MPEG audio: 1, 2 or 3
    uint32_t profile = 0; // ADTS: the MPEG-4 audio object type (2 = AAC LC)
    uint32_t headerBytes = 0;

    // Reads a header at `data` (at least 7 bytes available); false when it is not a valid one of `kind`.
    static bool parse(Kind kind, const uint8_t* data, size_t size, FrameHeader& out);
    // Frames of one stream keep their kind, rate and channel count (and layer for MPEG audio).
    bool sameStreamAs(const FrameHeader& other) const;
};

} // namespace media
