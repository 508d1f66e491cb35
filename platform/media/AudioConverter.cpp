/*
 * Turns pulled input into float PCM through one queue, ready_. fillComplexBuffer() drives
 * everything: it hands out what is queued and asks the input procedure for more only when the
 * queue is used up. Compressed packets go through sendPacket() and convertFrame(), linear PCM
 * through convertPcm(), and both paths meet in appendConverted(), which resamples, maps channels
 * and appends to the queue. Decoder and resampler are made when first needed, so a cookie may be
 * set after create(). What a call does not hand out stays queued for the next one, until reset().
 */
#include "platform/media/AudioConverter.h"

#include "platform/media/ChannelFoldDown.h"
#include "platform/media/FFmpegLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace media {
namespace {

// Maps a format id to FFmpeg's decoder id. AV_CODEC_ID_NONE marks a format with no mapping, which
// create() turns into an error; supporting another format starts with a case here.
int codecFor(const au::StreamDescription& format) {
    switch (format.formatId) {
    case kAudioFormatMPEGLayer3:
        return AV_CODEC_ID_MP3;
    case kAudioFormatMPEGLayer2:
        return AV_CODEC_ID_MP2;
    case au::fourcc(".mp1"):
        return AV_CODEC_ID_MP1;
    // The AAC variants share one decoder, which finds the extensions in the stream itself.
    case kAudioFormatMPEG4AAC:
    case kAudioFormatMPEG4AAC_HE:
    case kAudioFormatMPEG4AAC_HE_V2:
        return AV_CODEC_ID_AAC;
    case kAudioFormatAC3:
        return AV_CODEC_ID_AC3;
    case kAudioFormatEnhancedAC3:
        return AV_CODEC_ID_EAC3;
    case kAudioFormatFLAC:
        return AV_CODEC_ID_FLAC;
    case kAudioFormatAppleLossless:
        return AV_CODEC_ID_ALAC;
    case kAudioFormatOpus:
        return AV_CODEC_ID_OPUS;
    case kAudioFormatVorbis:
        return AV_CODEC_ID_VORBIS;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// Accepts what readSample() and convertPcm() can handle: interleaved samples of whole bytes, at
// most 8 each. Planar input is refused because only the first input buffer is read.
bool pcmSupported(const au::StreamDescription& f) {
    if (!f.isLinearPCM() || f.channelsPerFrame == 0 || f.channelsPerFrame > kMaximumChannels || f.isNonInterleaved()) {
        return false;
    }
    const uint32_t bits = f.bitsPerChannel;
    const bool isFloat = (f.formatFlags & au::kFormatFlagIsFloat) != 0;
    return (isFloat && (bits == 32 || bits == 64)) ||
           (!isFloat && (bits == 8 || bits == 16 || bits == 24 || bits == 32));
}

// Reads one sample of any accepted layout as a float. Integers are scaled so that the most
// negative value gives -1.0; float samples pass unscaled and unclipped.
float readSample(const uint8_t* p, uint32_t bits, bool isFloat, bool bigEndian, bool isSigned) {
    uint8_t b[8];
    const uint32_t n = bits / 8;
    for (uint32_t i = 0; i < n; ++i) {
        b[i] = bigEndian ? p[n - 1 - i] : p[i]; // now little-endian
    }
    if (isFloat) {
        if (bits == 32) {
            float v;
            // Copied rather than cast, as the byte array need not be aligned for a float.
            std::memcpy(&v, b, 4);
            return v;
        }
        double v;
        std::memcpy(&v, b, 8);
        return static_cast<float>(v);
    }
    // 64 bits wide, so that 32-bit samples can be put together and shifted around zero without
    // overflow.
    int64_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        v |= int64_t(b[i]) << (8 * i);
    }
    if (isSigned) {
        const int64_t sign = int64_t(1) << (bits - 1);
        // Extends the sign from the sample's width. For 16 bits, 0xFFFF is 65535; xor 32768 gives
        // 32767, and minus 32768 gives -1.
        v = (v ^ sign) - sign;
    } else {
        // Unsigned samples have their zero at mid-range: the 8-bit value 128 becomes 0, and 255
        // becomes 127, which is then 127 / 128 = 0.992.
        v -= int64_t(1) << (bits - 1);
    }
    // Divided as double, which holds a 32-bit integer exactly, so rounding happens once, in the
    // cast to float.
    return static_cast<float>(static_cast<double>(v) / static_cast<double>(int64_t(1) << (bits - 1)));
}

} // namespace

// FFmpeg's free functions accept pointers that are still null. That matters when create() refuses
// a format and drops a converter before its frame and packet were allocated.
AudioConverter::~AudioConverter() {
    swr_free(&resampler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

OSStatus AudioConverter::create(const au::StreamDescription& source, const au::StreamDescription& destination,
                                std::unique_ptr<AudioConverter>& out) {
    // Checked before any FFmpeg call, since the decoder lookup below needs the library.
    if (!FFmpegLibrary::available()) {
        return kAudioFileUnspecifiedError;
    }
    // A source channel count of 0 passes here: a compressed stream may leave it to the decoder,
    // while pcmSupported() refuses it for PCM, where it is needed to find the samples.
    if (!destination.isFloat32() || destination.channelsPerFrame == 0 ||
        destination.channelsPerFrame > kMaximumChannels || destination.sampleRate < 1 ||
        destination.sampleRate > 768000 || source.sampleRate < 1 || source.sampleRate > 768000 ||
        source.channelsPerFrame > kMaximumChannels) {
        return kAudioFileUnsupportedDataFormatError;
    }
    std::unique_ptr<AudioConverter> converter(new AudioConverter());
    converter->source_ = source;
    converter->destination_ = destination;
    if (source.isLinearPCM()) {
        if (!pcmSupported(source)) {
            return kAudioFileUnsupportedDataFormatError;
        }
    } else {
        converter->codecId_ = codecFor(source);
        if (converter->codecId_ == AV_CODEC_ID_NONE ||
            !avcodec_find_decoder(static_cast<AVCodecID>(converter->codecId_))) {
            return kAudioFileUnsupportedDataFormatError;
        }
    }
    converter->frame_ = av_frame_alloc();
    converter->packet_ = av_packet_alloc();
    // Set only on success, so a failed call leaves the caller's pointer as it was.
    out = std::move(converter);
    return au::kNoErr;
}

// Replaces the cookie; a size of 0 removes it. Dropping the open decoder also drops the frames it
// still held, so the cookie belongs before the first packet.
OSStatus AudioConverter::setDecompressionMagicCookie(const void* data, uint32_t size) {
    if (size > kMaximumPacketBytes || (size > 0 && !data)) {
        return au::kErrParam;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    cookie_.assign(bytes, bytes + size);
    avcodec_free_context(&codec_); // opened again with the cookie at the next packet
    return au::kNoErr;
}

// Opens the decoder at the first packet and does nothing while one is open. Rate and channel count
// are only starting values: convertFrame() goes by what each frame says.
OSStatus AudioConverter::openDecoder() {
    if (codec_) {
        return au::kNoErr;
    }
    const AVCodec* decoder = avcodec_find_decoder(static_cast<AVCodecID>(codecId_));
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_) {
        return au::kErrMemFull;
    }
    codec_->sample_rate = static_cast<int>(source_.sampleRate);
    if (source_.channelsPerFrame) {
        av_channel_layout_default(&codec_->ch_layout, static_cast<int>(source_.channelsPerFrame));
    }
    // Frame threading would hold frames back and make output lag behind the packets.
    codec_->thread_count = 1;
    if (!cookie_.empty()) {
        // Allocated with FFmpeg's allocator because the context owns it and frees it. The zeroed
        // padding is required: bitstream readers may read past the end of the data.
        codec_->extradata = static_cast<uint8_t*>(av_mallocz(cookie_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(codec_->extradata, cookie_.data(), cookie_.size());
        codec_->extradata_size = static_cast<int>(cookie_.size());
    }
    if (avcodec_open2(codec_, decoder, nullptr) < 0) {
        // Back to null, or the next call would take this unopened context for a working decoder.
        avcodec_free_context(&codec_);
        return kAudioFileUnsupportedDataFormatError;
    }
    return au::kNoErr;
}

// Resamples one block into the destination's rate and channel count and appends it to ready_. The
// resampler is rebuilt whenever the input's format, rate or channel count differs from the last
// block's, so a stream may change midway. Null planes with 0 frames drain the samples the
// resampler still holds.
OSStatus AudioConverter::appendConverted(const uint8_t* const* planes, int frames, int format, int rate, int channels) {
    if (!resampler_ || format != resamplerFormat_ || rate != resamplerRate_ || channels != resamplerChannels_) {
        swr_free(&resampler_);
        AVChannelLayout in;
        AVChannelLayout out;
        av_channel_layout_default(&in, channels);
        // Mono is converted as mono and then copied to every channel at full level, as the platform does; a
        // mix down would lower it by 3 dB.
        av_channel_layout_default(&out, channels == 1 ? 1 : static_cast<int>(destination_.channelsPerFrame));
        const int rc =
            swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_FLT, static_cast<int>(destination_.sampleRate), &in,
                                static_cast<AVSampleFormat>(format), rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        int matrixStatus = 0;
        // Mono is left out because it is spread by hand below, and equal counts need no mixing.
        if (rc >= 0 && channels > 1 && uint32_t(channels) != destination_.channelsPerFrame) {
            // Every channel of the stream heard, as the file players fold files: the usual layout of its count
            // onto the output's, rather than the resampler's own mix, which may scale the whole down.
            const ChannelFoldDown fold(ChannelFoldDown::defaultLabels(uint32_t(channels)),
                                       ChannelFoldDown::defaultLabels(destination_.channelsPerFrame));
            std::vector<double> matrix(size_t(fold.outputs()) * fold.inputs());
            for (uint32_t o = 0; o < fold.outputs(); ++o) {
                for (uint32_t i = 0; i < fold.inputs(); ++i) {
                    // One row for each output, as swr_set_matrix() expects with the input count as
                    // stride. Folding 6 channels to 2 takes 12 gains, and output 1, input 2 sits
                    // at 1 * 6 + 2 = 8.
                    matrix[size_t(o) * fold.inputs() + i] = fold.gain(o, i);
                }
            }
            // Has to come between allocating the resampler and swr_init(), which fixes the mix.
            matrixStatus = swr_set_matrix(resampler_, matrix.data(), int(fold.inputs()));
        }
        if (rc < 0 || matrixStatus < 0 || swr_init(resampler_) < 0) {
            // Left null after a failure, so that the next block tries to build it again instead of
            // using one that was never initialised.
            swr_free(&resampler_);
            return kAudioFileUnsupportedDataFormatError;
        }
        resamplerFormat_ = format;
        resamplerRate_ = rate;
        resamplerChannels_ = channels;
    }
    // An upper bound that includes samples still held from earlier blocks. The queue grows to it
    // first and is cut back below to what was really produced.
    const int room = swr_get_out_samples(resampler_, frames);
    if (room <= 0) {
        return au::kNoErr;
    }
    const uint32_t outChannels = destination_.channelsPerFrame;
    const bool spread = resamplerChannels_ == 1 && outChannels > 1;
    const size_t at = ready_.size();
    // Sized for all output channels even when mono is produced, which gives the spreading below
    // its space.
    ready_.resize(at + static_cast<size_t>(room) * outChannels);
    // Taken after the resize, which may have moved the queue's storage.
    auto* out = reinterpret_cast<uint8_t*>(ready_.data() + at);
    const int produced = swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(planes), frames);
    const size_t n = static_cast<size_t>(std::max(produced, 0));
    if (spread) {
        // Mono samples sit packed at the start; spread them from the back so nothing is overwritten early.
        float* base = ready_.data() + at;
        // With two mono samples a, b and stereo output, b goes to places 2 and 3 first, then a to
        // 0 and 1. Going forwards, a would overwrite b before it was read.
        for (size_t i = n; i-- > 0;) {
            const float v = base[i];
            for (uint32_t c = 0; c < outChannels; ++c) {
                base[i * outChannels + c] = v;
            }
        }
    }
    // After a failed conversion n is 0, so the queue returns to its earlier length and no
    // unwritten samples are handed out.
    ready_.resize(at + n * outChannels);
    return produced < 0 ? kAudioFileUnspecifiedError : au::kNoErr;
}

// Passes a decoded frame on with its own format, rate and channel count, not the source's, as a
// decoder may put out another rate than the stream declares. Frames with nothing usable are
// skipped without an error, so decoding goes on.
OSStatus AudioConverter::convertFrame(AVFrame* frame) {
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 ||
        frame->ch_layout.nb_channels > static_cast<int>(kMaximumChannels)) {
        return au::kNoErr;
    }
    // extended_data lists every plane, while a frame's data array has room for only eight.
    return appendConverted(frame->extended_data, frame->nb_samples, frame->format, frame->sample_rate,
                           frame->ch_layout.nb_channels);
}

// Unpacks interleaved PCM to floats and sends it on as one plane. The caller must have checked
// that the bytes hold that many frames.
OSStatus AudioConverter::convertPcm(const uint8_t* data, uint32_t frames) {
    const uint32_t channels = source_.channelsPerFrame;
    const uint32_t bytes = source_.bitsPerChannel / 8;
    // A format may leave bytesPerFrame at 0, and it then follows from the sample size: 24-bit
    // stereo gives 3 * 2 = 6, so frame 2, channel 1 starts at byte 2 * 6 + 3 = 15.
    const uint32_t frameBytes = source_.bytesPerFrame ? source_.bytesPerFrame : bytes * channels;
    const bool isFloat = (source_.formatFlags & au::kFormatFlagIsFloat) != 0;
    const bool bigEndian = (source_.formatFlags & au::kFormatFlagIsBigEndian) != 0;
    const bool isSigned = isFloat || (source_.formatFlags & au::kFormatFlagIsSignedInteger) != 0;
    pcmScratch_.resize(static_cast<size_t>(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            pcmScratch_[static_cast<size_t>(f) * channels + c] =
                readSample(data + static_cast<size_t>(f) * frameBytes + c * bytes, source_.bitsPerChannel, isFloat,
                           bigEndian, isSigned);
        }
    }
    const auto* plane = reinterpret_cast<const uint8_t*>(pcmScratch_.data());
    return appendConverted(&plane, static_cast<int>(frames), AV_SAMPLE_FMT_FLT, static_cast<int>(source_.sampleRate),
                           static_cast<int>(channels));
}

// Decodes one packet and queues all frames that come out. Null data tells the decoder that the
// input has ended, which makes it release the frames it held back.
OSStatus AudioConverter::sendPacket(const uint8_t* data, uint32_t size) {
    if (OSStatus status = openDecoder(); status != au::kNoErr) {
        return status;
    }
    // Frees the last packet's bytes first, since av_new_packet() would overwrite the pointer to
    // them. It also allocates the padding that decoders need behind the data.
    av_packet_unref(packet_);
    if (data) {
        if (av_new_packet(packet_, static_cast<int>(size)) < 0) {
            return au::kErrMemFull;
        }
        std::memcpy(packet_->data, data, size);
    }
    for (;;) {
        const int rc = avcodec_send_packet(codec_, data ? packet_ : nullptr);
        // Take out what the decoder holds, so that it always has room for the packet.
        while (avcodec_receive_frame(codec_, frame_) >= 0) {
            const OSStatus status = convertFrame(frame_);
            // Released before the status is looked at, so the early return leaves no frame behind.
            av_frame_unref(frame_);
            if (status != au::kNoErr) {
                return status;
            }
        }
        // EAGAIN means that the packet was not taken because output was waiting. The loop above
        // has now emptied the decoder, so the same packet is sent again.
        if (rc != AVERROR(EAGAIN)) {
            return au::kNoErr; // sent, or damaged and skipped
        }
    }
}

OSStatus AudioConverter::fillComplexBuffer(InputDataProc inputProc, void* userData, uint32_t* ioOutputDataPacketSize,
                                           au::BufferList* outOutputData, PacketDescription* /*unused for PCM*/) {
    if (!inputProc || !ioOutputDataPacketSize || !outOutputData) {
        return au::kErrParam;
    }
    const uint32_t wanted = *ioOutputDataPacketSize;
    const uint32_t channels = destination_.channelsPerFrame;
    const bool interleaved = destination_.isInterleaved();
    // Interleaved output needs one buffer with room for everything: 512 stereo frames take 512 * 2
    // * 4 = 4096 bytes. Planar output needs a buffer for each channel, and the caller must size
    // each for all the frames asked for, as only their number is checked.
    if (interleaved ? (outOutputData->count() < 1 || !(*outOutputData)[0].data ||
                       (*outOutputData)[0].dataByteSize < wanted * channels * sizeof(float))
                    : outOutputData->count() < channels) {
        return au::kErrParam;
    }
    *ioOutputDataPacketSize = 0;
    uint32_t produced = 0;
    OSStatus result = au::kNoErr;
    while (produced < wanted) {
        // readyOffset_ counts floats, not frames. With 1152 stereo frames queued and 512 wanted,
        // it moves to 1024 and 640 frames wait for the next call.
        const size_t available = (ready_.size() - readyOffset_) / channels;
        if (available > 0) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(available, wanted - produced));
            const float* from = ready_.data() + readyOffset_;
            if (interleaved) {
                std::memcpy((*outOutputData)[0].floats() + static_cast<size_t>(produced) * channels, from,
                            static_cast<size_t>(n) * channels * sizeof(float));
            } else {
                for (uint32_t c = 0; c < channels; ++c) {
                    float* to = (*outOutputData)[c].floats() + produced;
                    for (uint32_t i = 0; i < n; ++i) {
                        to[i] = from[static_cast<size_t>(i) * channels + c];
                    }
                }
            }
            produced += n;
            readyOffset_ += static_cast<size_t>(n) * channels;
            if (readyOffset_ == ready_.size()) {
                ready_.clear();
                readyOffset_ = 0;
            }
            continue;
        }
        // Tested only once the queue is empty, so the drained tail is still delivered. The flag
        // stays set until reset(); later calls yield 0 frames without asking for input.
        if (inputEnded_) {
            break;
        }
        // For PCM this asks for as many source frames as output frames are missing, ignoring the
        // rates: too few and the loop asks again, too many and the rest stays queued. Compressed
        // input is asked for packet by packet, though the procedure may give more.
        uint32_t packets = std::max<uint32_t>(1, source_.isLinearPCM() ? wanted - produced : 1);
        au::BufferList input(1);
        PacketDescription* descriptions = nullptr;
        const OSStatus status = inputProc(this, &packets, &input, &descriptions, userData);
        if (status != au::kNoErr) {
            result = status; // no data now: what was converted is handed back, the state stays
            break;
        }
        if (packets == 0) {
            inputEnded_ = true;
            // The decoder is drained before the resampler, because its last frames still have to
            // pass through it.
            if (codec_) {
                sendPacket(nullptr, 0);
            }
            if (resampler_) {
                appendConverted(nullptr, 0, resamplerFormat_, resamplerRate_, resamplerChannels_);
            }
            continue;
        }
        if (input.count() < 1 || !input[0].data) {
            result = au::kErrParam;
            break;
        }
        const auto* bytes = static_cast<const uint8_t*>(input[0].data);
        const uint32_t size = input[0].dataByteSize;
        if (source_.isLinearPCM()) {
            const uint32_t frameBytes =
                source_.bytesPerFrame ? source_.bytesPerFrame : source_.bitsPerChannel / 8 * source_.channelsPerFrame;
            // Trusts the byte count over the packet count: 100 packets announced with 300 bytes of
            // 4-byte frames give 75 frames.
            const uint32_t frames = std::min(packets, size / std::max(frameBytes, 1u));
            if (OSStatus s = convertPcm(bytes, frames); s != au::kNoErr) {
                result = s;
                break;
            }
            continue;
        }
        for (uint32_t i = 0; i < packets; ++i) {
            // Without descriptions a single packet is taken to fill the whole buffer. The offset
            // has 64 bits, so adding the length below cannot wrap round and pass the check.
            uint64_t offset = 0;
            uint32_t length = size;
            if (descriptions) {
                offset = static_cast<uint64_t>(std::max<int64_t>(descriptions[i].startOffset, 0));
                length = descriptions[i].dataByteSize;
            } else if (packets > 1) {
                result = au::kErrParam; // several compressed packets need their descriptions
                break;
            }
            if (offset + length > size || length > kMaximumPacketBytes) {
                continue; // a description that points outside the bytes is skipped
            }
            if (OSStatus s = sendPacket(bytes + offset, length); s != au::kNoErr) {
                result = s;
                break;
            }
        }
        // The breaks above leave only the packet loop; this one ends the pull, and the frames
        // already copied are still reported.
        if (result != au::kNoErr) {
            break;
        }
    }
    *ioOutputDataPacketSize = produced;
    return result;
}

// Flushing keeps the decoder open with its cookie, and is also what lets it take packets again
// after it was drained. The resampler is freed instead and rebuilt with the next block, so no old
// samples leak into the new position.
OSStatus AudioConverter::reset() {
    if (codec_) {
        avcodec_flush_buffers(codec_);
    }
    swr_free(&resampler_);
    ready_.clear();
    readyOffset_ = 0;
    inputEnded_ = false;
    return au::kNoErr;
}

} // namespace media
