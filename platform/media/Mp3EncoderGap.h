#pragma once

#include <cstdint>
#include <string>

namespace media {

// What an MP3 encoder wrote in its info frame (Xing or Info with the encoder's extension): how many frames follow,
// and how many samples of them are the encoder's delay at the start and its padding at the end. FFmpeg's decoder
// drops both (and its own delay), but the lengths FFmpeg reports keep the padding, and fall back to a guess from
// the bit rate when anything follows the last frame.
struct Mp3EncoderGap {
    int64_t frames = 0;
    int64_t delay = 0;
    int64_t padding = 0;
    uint32_t framesPerPacket = 0;

    // Reads the info frame after any ID3v2 tag at the file's start; false when there is none with the extension.
    bool read(const std::string& path);
    // The most frames `bytes` of layer III at `sampleRate` can hold.
    static int64_t mostFrames(int64_t bytes, uint32_t sampleRate);
    // The samples of sound the frames hold.
    int64_t lengthFrames() const { return frames * framesPerPacket - delay - padding; }
};

} // namespace media
