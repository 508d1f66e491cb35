#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioFileStatus.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace media {

// Converts packets of a compressed format FFmpeg decodes (MP3, AAC, AC-3, FLAC, ALAC, ...), or linear PCM of any
// layout, into 32-bit float PCM at another rate and channel count. Input is pulled through a procedure that hands
// packets and their descriptions; when it answers a status other than 0 (the streaming player's "no data now"),
// the conversion stops there, returns that status with what it has produced, and keeps its state, so that the next
// call goes on where this one stopped. One thread at a time.
class AudioConverter {
public:
    // Supplies input: sets *ioNumberDataPackets (0 at the end of the input), points ioData's first buffer at the
    // packets' bytes and *outDataPacketDescription at their descriptions (compressed formats).
    using InputDataProc = OSStatus (*)(AudioConverter* converter, uint32_t* ioNumberDataPackets, au::BufferList* ioData,
                                       PacketDescription** outDataPacketDescription, void* userData);

    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // kAudioFileUnsupportedDataFormatError for a source FFmpeg cannot decode or a destination that is not float PCM.
    static OSStatus create(const au::StreamDescription& source, const au::StreamDescription& destination,
                           std::unique_ptr<AudioConverter>& out);

    // The codec's configuration as a file or stream carries it (the MPEG-4 AudioSpecificConfig for AAC).
    OSStatus setDecompressionMagicCookie(const void* data, uint32_t size);
    // Fills up to *ioOutputDataPacketSize frames of the destination format into the list and says how many it
    // filled. Returns 0, or the input procedure's status when it stopped the conversion.
    OSStatus fillComplexBuffer(InputDataProc inputProc, void* userData, uint32_t* ioOutputDataPacketSize,
                               au::BufferList* outOutputData, PacketDescription* outPacketDescription);
    // Forgets everything buffered (after a seek); the formats and the cookie stay.
    OSStatus reset();

    const au::StreamDescription& sourceFormat() const { return source_; }
    const au::StreamDescription& destinationFormat() const { return destination_; }

private:
    AudioConverter() = default;
    OSStatus openDecoder();
    OSStatus sendPacket(const uint8_t* data, uint32_t size);
    OSStatus convertFrame(AVFrame* frame);
    OSStatus convertPcm(const uint8_t* data, uint32_t frames);
    OSStatus appendConverted(const uint8_t* const* planes, int frames, int format, int rate, int channels);

    au::StreamDescription source_;
    au::StreamDescription destination_;
    int codecId_ = 0;
    std::vector<uint8_t> cookie_;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* resampler_ = nullptr;
    int resamplerFormat_ = -1;
    int resamplerRate_ = 0;
    int resamplerChannels_ = 0;
    bool inputEnded_ = false;
    // Converted frames waiting for the caller, interleaved in the destination's channel count.
    std::vector<float> ready_;
    size_t readyOffset_ = 0;
    std::vector<float> pcmScratch_;
};

} // namespace media
