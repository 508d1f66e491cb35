/*
 * Decodes an audio file with FFmpeg and serves planar float samples from any frame position.
 * Packets come from the demuxer, decodeMore() feeds them to the decoder, and receiveFrames()
 * converts what comes out and appends it to pending_, one vector per channel. pendingStart_ is the
 * file position of the first unread frame and pendingOffset_ is where that frame lies in the
 * vectors; dropPending() moves them together. read() decodes onwards when the wanted frame is near
 * and seeks otherwise. After a seek anchorPending_ stays set until a decoded frame tells the true
 * position.
 */
#include "platform/media/DecodedStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace media {
namespace {

// How far ahead a read may start and still be reached by decoding on instead of seeking.
constexpr double kSkipAheadSeconds = 2.0;
// A decoded frame larger than this is damage, not audio.
constexpr int kMaximumFrameSamples = 1 << 20;

} // namespace

// Each of these takes a null pointer, so a stream whose open() failed half way is released here
// too.
DecodedStream::~DecodedStream() {
    swr_free(&resampler_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

// `out` is set only on success; on any failure the half-built stream is destroyed on return.
OSStatus DecodedStream::open(const std::string& path, std::unique_ptr<DecodedStream>& out) {
    std::unique_ptr<DecodedStream> stream(new DecodedStream());
    if (OSStatus status = Demuxer::open(path, stream->demuxer_); status != au::kNoErr) {
        return status;
    }
    const AVStream* avStream = stream->demuxer_->context()->streams[stream->demuxer_->streamIndex()];
    const AVCodec* decoder = avcodec_find_decoder(avStream->codecpar->codec_id);
    stream->codec_ = avcodec_alloc_context3(decoder);
    stream->frame_ = av_frame_alloc();
    if (!stream->codec_ || !stream->frame_ || avcodec_parameters_to_context(stream->codec_, avStream->codecpar) < 0) {
        return au::kErrMemFull;
    }
    // Lets the decoder interpret packet timestamps, on which the position after a seek depends.
    stream->codec_->pkt_timebase = avStream->time_base;
    stream->codec_->thread_count = 1;
    // Also the way out when no decoder was found: a context without a codec does not open.
    if (avcodec_open2(stream->codec_, decoder, nullptr) < 0) {
        return kAudioFileUnsupportedDataFormatError;
    }
    // Other methods read pending_[0] for the common length, so there has to be at least one
    // channel.
    stream->pending_.resize(stream->info().channels);
    out = std::move(stream);
    return au::kNoErr;
}

// Read samples are erased only once they make up half of the vector, which saves moving the rest
// on every call. With 4096 held, dropping 1024 just advances the offset; dropping another 1024
// reaches 2048 and erases them.
void DecodedStream::dropPending(size_t frames) {
    pendingOffset_ += frames;
    pendingStart_ += static_cast<int64_t>(frames);
    if (pendingOffset_ > 0 && pendingOffset_ >= pending_[0].size() / 2) {
        for (auto& channel : pending_) {
            channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(pendingOffset_));
        }
        pendingOffset_ = 0;
    }
}

// `target` is only a provisional position: the container may land elsewhere, and receiveFrames()
// corrects pendingStart_ from the first frame's timestamp. Both end flags are cleared because a
// flushed decoder accepts packets again, even after it had run to its end.
OSStatus DecodedStream::seekTo(int64_t frame, int64_t preroll) {
    const int64_t target = std::max<int64_t>(0, frame - preroll);
    OSStatus status = demuxer_->seekToFrame(target);
    avcodec_flush_buffers(codec_);
    for (auto& channel : pending_) {
        channel.clear();
    }
    pendingOffset_ = 0;
    pendingStart_ = target;
    anchorPending_ = true;
    decoderDrained_ = false;
    demuxerDone_ = false;
    return status;
}

// Takes at most one frame from the decoder. kNoErr means a frame was consumed, though it may have
// added no samples; kErrCannotDoInCurrentContext asks the caller for another packet.
OSStatus DecodedStream::receiveFrames() {
    const int rc = avcodec_receive_frame(codec_, frame_);
    if (rc == AVERROR_EOF) {
        decoderDrained_ = true;
        return kAudioFileEndOfFileError;
    }
    if (rc < 0) {
        return au::kErrCannotDoInCurrentContext; // wants more input
    }
    const uint32_t channels = info().channels;
    // A damaged frame is dropped but reported as kNoErr, so decodeMore() simply asks for the next
    // one.
    if (frame_->nb_samples <= 0 || frame_->nb_samples > kMaximumFrameSamples || frame_->sample_rate <= 0) {
        av_frame_unref(frame_);
        return au::kNoErr;
    }
    // Convert to planar float with the stream's channel count; the converter is remade when a stream changes its
    // format mid-way (which damaged and concatenated files do).
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, static_cast<int>(channels));
    const bool reconfigure = !resampler_ || swr_is_initialized(resampler_) == 0 || [&] {
        int64_t inRate = 0;
        int64_t inFormat = 0;
        AVChannelLayout inLayout{};
        av_opt_get_int(resampler_, "in_sample_rate", 0, &inRate);
        av_opt_get_sample_fmt(resampler_, "in_sample_fmt", 0, reinterpret_cast<AVSampleFormat*>(&inFormat));
        av_opt_get_chlayout(resampler_, "in_chlayout", 0, &inLayout);
        const bool same = inRate == frame_->sample_rate && inFormat == frame_->format &&
                          av_channel_layout_compare(&inLayout, &frame_->ch_layout) == 0;
        av_channel_layout_uninit(&inLayout);
        return !same;
    }();
    if (reconfigure) {
        swr_free(&resampler_);
        AVChannelLayout inLayout{};
        if (frame_->ch_layout.nb_channels > 0) {
            av_channel_layout_copy(&inLayout, &frame_->ch_layout);
        } else {
            av_channel_layout_default(&inLayout, static_cast<int>(channels));
        }
        if (inLayout.nb_channels != static_cast<int>(channels)) {
            // A layout change: keep the channels that exist, in order; rematrixing would move sound between speakers.
            swr_alloc_set_opts2(&resampler_, &outLayout, AV_SAMPLE_FMT_FLTP, static_cast<int>(info().sampleRate),
                                &inLayout, static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0,
                                nullptr);
        } else {
            // Same count: pass channels through one to one, whatever their names.
            AVChannelLayout sameIn{};
            av_channel_layout_default(&sameIn, inLayout.nb_channels);
            swr_alloc_set_opts2(&resampler_, &outLayout, AV_SAMPLE_FMT_FLTP, static_cast<int>(info().sampleRate),
                                &sameIn, static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&sameIn);
        }
        av_channel_layout_uninit(&inLayout);
        // When no converter can be made the frame is lost, and the null pointer makes the next
        // frame try again.
        if (!resampler_ || swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            av_frame_unref(frame_);
            return au::kNoErr;
        }
    }
    if (anchorPending_) {
        // Without a timestamp the target of the seek stands as the position.
        const int64_t ts = frame_->best_effort_timestamp;
        if (ts != AV_NOPTS_VALUE) {
            pendingStart_ = demuxer_->frameForTimestamp(ts);
        }
        anchorPending_ = false;
    }
    // An upper limit that includes samples the converter still holds from before; the vectors grow
    // by this much and are cut back afterwards.
    const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
    if (room > 0) {
        const size_t at = pending_[0].size();
        std::vector<uint8_t*> planes(channels);
        for (uint32_t c = 0; c < channels; ++c) {
            pending_[c].resize(at + static_cast<size_t>(room));
            // Taken after the resize, which may have moved the samples.
            planes[c] = reinterpret_cast<uint8_t*>(pending_[c].data() + at);
        }
        const int produced = swr_convert(resampler_, planes.data(), room,
                                         const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        for (uint32_t c = 0; c < channels; ++c) {
            // A failed conversion returns a negative number, which max() turns into 0 so the
            // vectors go back to their old length. All channels keep the same length.
            pending_[c].resize(at + static_cast<size_t>(std::max(produced, 0)));
        }
    }
    av_frame_unref(frame_);
    return au::kNoErr;
}

// Returns kNoErr only when at least one new frame is pending, and the end of file otherwise.
// Output is asked for before input is sent, because a decoder may refuse packets while frames are
// waiting to be collected.
OSStatus DecodedStream::decodeMore() {
    const size_t before = pendingFrames();
    for (;;) {
        OSStatus status = receiveFrames();
        if (status == au::kNoErr) {
            // Success alone is not enough: the frame may have been dropped, or the converter may
            // have kept its samples.
            if (pendingFrames() > before) {
                return au::kNoErr;
            }
            continue;
        }
        if (status == kAudioFileEndOfFileError || decoderDrained_) {
            return kAudioFileEndOfFileError;
        }
        if (demuxerDone_) {
            // Flushing was already asked for and the decoder wants nothing more: it is done.
            if (avcodec_send_packet(codec_, nullptr) == AVERROR_EOF) {
                decoderDrained_ = true;
                return kAudioFileEndOfFileError;
            }
            continue;
        }
        AVPacket* packet = nullptr;
        status = demuxer_->readPacket(packet);
        if (status != au::kNoErr) {
            // The end, or damage: what was decoded so far stays, and the decoder gives up what it still holds.
            demuxerDone_ = true;
            // A null packet puts the decoder into draining mode, in which it hands out its delayed
            // frames and then reports the end.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        const int rc = avcodec_send_packet(codec_, packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            continue; // a damaged packet is skipped
        }
    }
}

// Fills `out` from startFrame in steps: settle the position, seek if needed, discard up to
// startFrame, then copy. A start at or past the end gives 0 frames and no error. A request over
// the end is shortened: 1000 frames asked for 300 before the end yield 300.
OSStatus DecodedStream::read(int64_t startFrame, uint32_t frames, float* const* out, uint32_t* framesRead) {
    *framesRead = 0;
    if (startFrame < 0) {
        return au::kErrParam;
    }
    const int64_t length = this->length();
    if (startFrame >= length || frames == 0) {
        return au::kNoErr;
    }
    const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(frames, length - startFrame));
    bool atEnd = false;
    // A drained decoder cannot tell its position any more, so that case goes straight to the seek.
    if (anchorPending_ && !decoderDrained_) {
        decodeMore(); // learns where the decoder stands
    }
    // At 48000 Hz this is 96000 frames.
    const auto window = static_cast<int64_t>(kSkipAheadSeconds * info().sampleRate);
    if (anchorPending_ || !(startFrame >= pendingStart_ && startFrame - pendingStart_ <= window)) {
        // Compressed audio needs earlier packets before its output is right, so decoding starts
        // ahead of the target. PCM has no such history.
        const int64_t basePreroll = info().isPCM ? 0 : 4 * std::max<int64_t>(info().framesPerPacket, 1024);
        bool placed = false;
        for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
            // Each attempt goes back four times as far: with 1024 frames per packet 4096, then
            // 16384, then 65536.
            seekTo(startFrame, basePreroll << (2 * attempt));
            if (decodeMore() == kAudioFileEndOfFileError) {
                atEnd = true;
                break;
            }
            // pendingStart_ has been corrected by decodeMore() here, so this tests where the seek
            // really landed.
            placed = pendingStart_ <= startFrame;
        }
        if (!placed && !atEnd) {
            // The container's seek lands late: decode from the start instead, which is always right.
            seekTo(0, 0);
            if (decodeMore() == kAudioFileEndOfFileError) {
                atEnd = true;
            }
        }
    }
    // Throws away what lies before startFrame. If 10000 is wanted and decoding began at 5904, 4096
    // frames go, in as many rounds as they take to decode.
    while (!atEnd && pendingStart_ < startFrame) {
        const size_t available = pendingFrames();
        if (available == 0) {
            if (decodeMore() == kAudioFileEndOfFileError) {
                atEnd = true;
            }
            continue;
        }
        dropPending(std::min<size_t>(available, static_cast<size_t>(startFrame - pendingStart_)));
    }
    const uint32_t channels = info().channels;
    uint32_t copied = 0;
    while (!atEnd && copied < wanted) {
        const size_t available = pendingFrames();
        if (available == 0) {
            if (decodeMore() == kAudioFileEndOfFileError) {
                atEnd = true;
            }
            continue;
        }
        // One decoded block may be larger than the rest of the request; what is left over stays
        // pending for the next read.
        const auto n = static_cast<uint32_t>(std::min<size_t>(available, wanted - copied));
        for (uint32_t c = 0; c < channels; ++c) {
            std::memcpy(out[c] + copied, pending_[c].data() + pendingOffset_, n * sizeof(float));
        }
        dropPending(n);
        copied += n;
    }
    if (copied < wanted && demuxer_->fileShrank()) {
        // Cut while being read: the missing frames are gone, not silence.
        *framesRead = copied;
        return kAudioFileInvalidFileError;
    }
    // Missing frames at the end become silence and still count as read, so the caller gets the
    // stated length. Setting anchorPending_ with the decoder drained is what sends the next read
    // into the seek.
    if (copied < wanted) {
        for (uint32_t c = 0; c < channels; ++c) {
            std::fill(out[c] + copied, out[c] + wanted, 0.0f);
        }
        // The decoder ran out before the stated length; the next read finds its place again by seeking.
        anchorPending_ = true;
        pendingStart_ = -1;
    }
    *framesRead = wanted;
    return au::kNoErr;
}

} // namespace media
