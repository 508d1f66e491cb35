/*
 * Builds float PCM descriptions and checks the sizes of PCM descriptions, both on the rule that
 * non-interleaved sizes cover one channel's buffer.
 */
#include "platform/audio/units/StreamDescription.h"

#include <cstdio>

namespace au {

StreamDescription StreamDescription::float32(double sampleRate, uint32_t channels, bool interleaved) {
    StreamDescription d;
    d.sampleRate = sampleRate;
    d.formatId = kFormatLinearPCM;
    d.formatFlags = kFormatFlagsNativeFloatPacked | (interleaved ? 0 : kFormatFlagIsNonInterleaved);
    // Stereo takes 8 bytes per frame interleaved, but 4 non-interleaved, where each channel has
    // its own buffer.
    d.bytesPerFrame = interleaved ? 4 * channels : 4;
    d.bytesPerPacket = d.bytesPerFrame;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 32;
    return d;
}

bool StreamDescription::isValidPCM() const {
    if (!isLinearPCM() || sampleRate <= 0 || channelsPerFrame == 0 || bitsPerChannel == 0 || framesPerPacket != 1) {
        return false;
    }
    // Rounds up to whole bytes: 20 bits need 3.
    const uint32_t sampleBytes = (bitsPerChannel + 7) / 8;
    const uint32_t expected = sampleBytes * channelsPerBuffer();
    // A frame may be larger than needed, so mono 24-bit samples in 4-byte containers pass.
    return bytesPerFrame >= expected && bytesPerPacket == bytesPerFrame;
}

std::string StreamDescription::toString() const {
    char text[160];
    std::snprintf(text, sizeof text, "%g Hz, %s, flags 0x%x, %u ch, %u bits, %u bytes/frame", sampleRate,
                  fourccToString(formatId).c_str(), formatFlags, channelsPerFrame, bitsPerChannel, bytesPerFrame);
    return text;
}

} // namespace au
