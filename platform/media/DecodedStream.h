#pragma once

#include "platform/media/Demuxer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

namespace media {

// A file's audio decoded to 32-bit float, one buffer per channel, at the file's own rate, readable from any frame.
// Sequential reads continue the decoder; a jump seeks before the frame (with room for the codec's warm-up) and
// decodes up to it, so positions are exact for PCM and lossless files and within the codec's delay otherwise.
// One thread at a time.
class DecodedStream {
public:
    ~DecodedStream();
    DecodedStream(const DecodedStream&) = delete;
    DecodedStream& operator=(const DecodedStream&) = delete;

    static OSStatus open(const std::string& path, std::unique_ptr<DecodedStream>& out);

    const StreamInfo& info() const { return demuxer_->info(); }
    int64_t length() const { return demuxer_->info().lengthFrames; }
    uint32_t fileType() const { return demuxer_->fileType(); }
    // Reads up to `frames` frames from `startFrame` into out[c]; fewer only at the end. Frames the decoder could
    // not deliver before the stated length are silence, so that a length once reported stays true; but when the
    // file was cut while being read, the read ends with the frames it has and kAudioFileInvalidFileError.
    OSStatus read(int64_t startFrame, uint32_t frames, float* const* out, uint32_t* framesRead);

private:
    DecodedStream() = default;
    OSStatus seekTo(int64_t frame, int64_t preroll);
    // Appends the next decoded frames to the pending buffer; kAudioFileEndOfFileError once the stream is done.
    OSStatus decodeMore();
    OSStatus receiveFrames();
    size_t pendingFrames() const { return pending_.empty() ? 0 : pending_[0].size() - pendingOffset_; }
    void dropPending(size_t frames);

    std::unique_ptr<Demuxer> demuxer_;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* resampler_ = nullptr;
    std::vector<std::vector<float>> pending_;
    size_t pendingOffset_ = 0;
    // File frame of the first pending frame; unknown (-1) right after a seek until a decoded frame says.
    int64_t pendingStart_ = 0;
    bool anchorPending_ = true;
    bool decoderDrained_ = false;
    bool demuxerDone_ = false;
};

} // namespace media
