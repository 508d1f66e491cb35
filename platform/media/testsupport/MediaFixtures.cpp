/*
 * Makes media files and tags for tests from short recipes, and measures the pitch of decoded
 * tones. writeTone() takes FFmpeg's steps in the order they need: muxer, opened encoder, streams,
 * tags, header, artwork packet, audio frames, flush, trailer. Output owns the FFmpeg objects, so
 * an early return frees them. toneSample() is the one definition of the signal, used for encoding
 * and open to tests for comparison. id3v2Tag() and appendRiffChunk() build their bytes by hand,
 * without FFmpeg.
 */
#include "platform/media/testsupport/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <fstream>
#include <memory>

namespace media::test {
namespace {

std::string defaultCodec(const std::string& container) {
    static const std::map<std::string, std::string> kCodecs = {
        {"wav", "pcm_s16le"},  {"aiff", "pcm_s16be"}, {"caf", "pcm_s16le"}, {"flac", "flac"},
        {"mp3", "libmp3lame"}, {"adts", "aac"},       {"ipod", "aac"},      {"mp4", "aac"},
        {"ac3", "ac3"},        {"ogg", "libvorbis"},  {"3gp", "aac"},       {"matroska", "flac"},
    };
    auto it = kCodecs.find(container);
    return it == kCodecs.end() ? std::string() : it->second;
}

std::string errorText(const char* what, int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return std::string(what) + ": " + text;
}

struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // The free functions used here accept null, so a half-built Output can be destroyed at any
    // point. The file is closed before the format context is freed, because
    // avformat_free_context() does not close pb.
    ~Output() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }
};

// Sends one frame and writes each packet that is ready. EAGAIN means the encoder wants more input
// and EOF that it is empty, so both end the call with success. A null frame starts the encoder's
// flush, after which it takes no more frames.
int drain(Output& out, AVStream* stream, AVFrame* frame) {
    int rc = avcodec_send_frame(out.codec, frame);
    if (rc < 0) {
        return rc;
    }
    for (;;) {
        rc = avcodec_receive_packet(out.codec, out.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return 0;
        }
        if (rc < 0) {
            return rc;
        }
        // avformat_write_header() may have chosen another time base for the stream. With 1/44100
        // in the encoder and 1/1000 in the stream, a pts of 22050 becomes 500.
        av_packet_rescale_ts(out.packet, out.codec->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        rc = av_interleaved_write_frame(out.format, out.packet);
        if (rc < 0) {
            return rc;
        }
    }
}

} // namespace

double toneFrequency(const ToneRecipe& recipe, int channel) {
    if (channel < static_cast<int>(recipe.frequencies.size())) {
        return recipe.frequencies[static_cast<size_t>(channel)];
    }
    return 440.0 * (1 + channel / 2.0);
}

float toneSample(const ToneRecipe& recipe, int channel, int64_t frame) {
    // The phase comes from the absolute frame number, so blocks that are encoded one after another
    // join without a jump.
    const double phase = 2 * M_PI * toneFrequency(recipe, channel) * static_cast<double>(frame) / recipe.sampleRate;
    return static_cast<float>(recipe.amplitude * std::sin(phase));
}

std::string writeTone(const std::string& path, const ToneRecipe& recipe) {
    av_log_set_level(AV_LOG_QUIET);
    Output out;
    int rc = avformat_alloc_output_context2(&out.format, nullptr, recipe.container.c_str(), path.c_str());
    if (rc < 0 || !out.format) {
        return errorText("muxer", rc);
    }
    const std::string codecName = recipe.codec.empty() ? defaultCodec(recipe.container) : recipe.codec;
    const AVCodec* encoder = avcodec_find_encoder_by_name(codecName.c_str());
    if (!encoder) {
        return "no encoder " + codecName;
    }
    out.codec = avcodec_alloc_context3(encoder);
    out.codec->sample_rate = recipe.sampleRate;
    if (recipe.channelMask) {
        av_channel_layout_from_mask(&out.codec->ch_layout, recipe.channelMask);
    } else {
        av_channel_layout_default(&out.codec->ch_layout, recipe.channels);
    }
    out.codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_FLTP) {
            out.codec->sample_fmt = *f;
        }
    }
    if (recipe.bitRate) {
        out.codec->bit_rate = recipe.bitRate;
    } else if (codecName == "ac3") {
        out.codec->bit_rate = recipe.channels > 2 ? 448000 : 192000;
    } else if (codecName == "aac" || codecName == "libmp3lame") {
        // Mono gets 64000, stereo 128000, and six channels 128000 + 4 * 32000 = 256000.
        out.codec->bit_rate = 64000 * std::min(recipe.channels, 2) + 32000 * std::max(0, recipe.channels - 2);
    }
    out.codec->time_base = AVRational{1, recipe.sampleRate};
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) {
        out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if ((rc = avcodec_open2(out.codec, encoder, nullptr)) < 0) {
        return errorText("encoder", rc);
    }
    AVStream* stream = avformat_new_stream(out.format, nullptr);
    // The encoder has to be open by now, since opening it fills in the setup data and frame size
    // that are copied here.
    avcodec_parameters_from_context(stream->codecpar, out.codec);
    stream->time_base = AVRational{1, recipe.sampleRate};
    if (recipe.signalHeAac) {
        // AudioSpecificConfig: object type 5 (SBR), core rate, channels, extension rate, core object type 2 (LC),
        // then GASpecificConfig's three zero bits.
        static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                         24000, 22050, 16000, 12000, 11025, 8000};
        auto index = [](int rate) {
            for (int i = 0; i < 12; ++i) {
                if (kRates[i] == rate) {
                    return i;
                }
            }
            return 15;
        };
        uint64_t bits = 0;
        int count = 0;
        auto put = [&](uint64_t value, int n) {
            bits = (bits << n) | value;
            count += n;
        };
        put(5, 5);
        put(static_cast<uint64_t>(index(recipe.sampleRate)), 4);
        put(static_cast<uint64_t>(recipe.channels), 4);
        put(static_cast<uint64_t>(index(recipe.sampleRate * 2)), 4);
        put(2, 5);
        put(0, 3);
        // The fields make 5 + 4 + 4 + 4 + 5 + 3 = 25 bits, padded to 32. For a 22050 Hz stereo
        // tone the rate indexes are 7 and 4, and the four bytes come out as 2B 92 08 00.
        while (count % 8) {
            put(0, 1);
        }
        // Only the stream's copy of the configuration is replaced; the encoder keeps its own.
        // FFmpeg frees extradata itself, hence av_mallocz(), and expects zeroed padding behind it,
        // hence the 64 extra bytes.
        av_freep(&stream->codecpar->extradata);
        const int bytes = count / 8;
        stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(bytes) + 64));
        for (int i = 0; i < bytes; ++i) {
            stream->codecpar->extradata[i] = static_cast<uint8_t>(bits >> (8 * (bytes - 1 - i)));
        }
        stream->codecpar->extradata_size = bytes;
    }
    // Streams have to exist before the header is written, so the picture's stream is made here and
    // its packet follows once the header is out.
    AVStream* picture = nullptr;
    if (!recipe.artwork.empty()) {
        picture = avformat_new_stream(out.format, nullptr);
        picture->disposition = AV_DISPOSITION_ATTACHED_PIC;
        picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        const bool png = recipe.artwork.size() > 4 && recipe.artwork[1] == 'P' && recipe.artwork[2] == 'N';
        picture->codecpar->codec_id = png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
        picture->codecpar->width = 2;
        picture->codecpar->height = 2;
        picture->time_base = AVRational{1, 90000};
    }
    for (const auto& [key, value] : recipe.tags) {
        av_dict_set(&out.format->metadata, key.c_str(), value.c_str(), 0);
    }
    if ((rc = avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        return errorText("open", rc);
    }
    AVDictionary* options = nullptr;
    if (recipe.container == "mp3") {
        av_dict_set(&options, "id3v2_version", "3", 0);
    }
    rc = avformat_write_header(out.format, &options);
    // The header call leaves the options it did not use in the dictionary, so it is freed after
    // success and failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        return errorText("header", rc);
    }
    out.packet = av_packet_alloc();
    if (picture) {
        AVPacket* pic = av_packet_alloc();
        av_new_packet(pic, static_cast<int>(recipe.artwork.size()));
        std::copy(recipe.artwork.begin(), recipe.artwork.end(), pic->data);
        pic->stream_index = picture->index;
        pic->flags |= AV_PKT_FLAG_KEY;
        pic->pts = pic->dts = 0;
        rc = av_interleaved_write_frame(out.format, pic);
        av_packet_free(&pic);
        if (rc < 0) {
            return errorText("picture", rc);
        }
    }
    // PCM encoders report a frame size of 0 and take blocks of any length, so 1024 is used for
    // them.
    const int frameSize = out.codec->frame_size > 0 ? out.codec->frame_size : 1024;
    const auto total = static_cast<int64_t>(std::llround(recipe.seconds * recipe.sampleRate));
    out.frame = av_frame_alloc();
    // One second at 44100 Hz in blocks of 1024 makes 43 full blocks (44032 frames) and a last one
    // of 68.
    for (int64_t at = 0; at < total; at += frameSize) {
        const int n = static_cast<int>(std::min<int64_t>(frameSize, total - at));
        out.frame->nb_samples = n; // the encoder pads a short last frame itself
        out.frame->format = out.codec->sample_fmt;
        av_channel_layout_copy(&out.frame->ch_layout, &out.codec->ch_layout);
        out.frame->sample_rate = recipe.sampleRate;
        // The buffer is sized from nb_samples, format and channel layout, so these come first.
        // av_frame_unref() below clears them, which is why each round sets them again.
        if ((rc = av_frame_get_buffer(out.frame, 0)) < 0) {
            return errorText("frame", rc);
        }
        const int channels = out.codec->ch_layout.nb_channels;
        const auto fmt = static_cast<AVSampleFormat>(out.frame->format);
        const bool planar = av_sample_fmt_is_planar(fmt);
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < n; ++i) {
                const float v = toneSample(recipe, c, at + i);
                // Planar formats have one plane per channel, indexed by frame. Packed ones share
                // plane 0, where frame 3 of channel 1 in stereo is slot 3 * 2 + 1 = 7.
                const size_t slot = planar ? static_cast<size_t>(i) : static_cast<size_t>(i * channels + c);
                uint8_t* base = out.frame->extended_data[planar ? c : 0];
                // Mapping to the packed name lets one case serve both layouts of a sample type.
                switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(base)[slot] = v;
                    break;
                case AV_SAMPLE_FMT_DBL:
                    reinterpret_cast<double*>(base)[slot] = v;
                    break;
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(base)[slot] = static_cast<int16_t>(std::lrint(v * 32767.0f));
                    break;
                case AV_SAMPLE_FMT_S32:
                    // 2147483520 is 2^31 - 128, the largest float below 2^31, so a sample of 1.0
                    // still fits in int32_t.
                    reinterpret_cast<int32_t*>(base)[slot] = static_cast<int32_t>(std::lrint(v * 2147483520.0));
                    break;
                case AV_SAMPLE_FMT_U8:
                    base[slot] = static_cast<uint8_t>(std::lrint(v * 127.0f) + 128);
                    break;
                default:
                    return "unexpected sample format";
                }
            }
        }
        out.frame->pts = at;
        if ((rc = drain(out, stream, out.frame)) < 0) {
            return errorText("encode", rc);
        }
        av_frame_unref(out.frame);
    }
    // Encoders may hold frames back; these have to be written before the trailer, which completes
    // the file.
    if ((rc = drain(out, stream, nullptr)) < 0) {
        return errorText("flush", rc);
    }
    if ((rc = av_write_trailer(out.format)) < 0) {
        return errorText("trailer", rc);
    }
    return {};
}

std::vector<uint8_t> tinyPng() {
    // A 2 x 2 red PNG: signature, IHDR (8-bit RGB), one zlib-compressed IDAT of two filter-free rows, IEND.
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
            0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD,
            0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8,
            0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x10, 0x0A, 0x00, 0x1F, 0xEE, 0x03, 0xFD, 0x63, 0x5E, 0xBB,
            0x5B, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

double estimateFrequency(const float* samples, size_t count, double sampleRate) {
    // Zero crossings with linear interpolation between the first and the last, over whole periods.
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = 1; i < count; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // The crossing is placed between the two samples by their values: -0.1 at index 5 and
            // 0.3 at index 6 give 5 + 0.25 = 5.25.
            const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            // The first crossing only starts the measurement, so crossings equals the whole
            // periods between first and last: 10 periods over 441 samples at 44100 Hz give 1000
            // Hz.
            if (first < 0) {
                first = at;
            } else {
                ++crossings;
            }
            last = at;
        }
    }
    // Fewer than two rising crossings enclose no period; returning 0 here also avoids a division
    // by zero.
    if (crossings == 0) {
        return 0;
    }
    return crossings * sampleRate / (last - first);
}

std::vector<uint8_t> id3v2Tag(const std::vector<std::pair<std::string, std::string>>& frames, uint8_t version) {
    std::vector<uint8_t> body;
    for (const auto& [id, text] : frames) {
        body.insert(body.end(), id.begin(), id.begin() + 4);
        // The size counts the text and its encoding byte, but not the frame's own header. A size
        // of 200 is written as 0 0 1 72 in version 4 (128 + 72) and as 0 0 0 200 in version 3.
        const auto size = static_cast<uint32_t>(text.size() + 1);
        for (int shift : {24, 16, 8, 0}) {
            // Version 4 frame sizes are 7 bits a byte, as the tag's own size is in both.
            body.push_back(static_cast<uint8_t>(version == 4 ? (size >> (shift / 8 * 7)) & 0x7f : size >> shift));
        }
        // Two flag bytes, then the encoding byte: 3 is UTF-8, 0 is ISO-8859-1.
        body.insert(body.end(), {0, 0, static_cast<uint8_t>(version == 4 ? 3 : 0)});
        body.insert(body.end(), text.begin(), text.end());
    }
    std::vector<uint8_t> tag = {'I', 'D', '3', version, 0, 0};
    const auto size = static_cast<uint32_t>(body.size());
    for (int shift : {21, 14, 7, 0}) {
        tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7f));
    }
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

void appendRiffChunk(const std::string& path, const std::string& name, const std::vector<uint8_t>& body) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    std::vector<uint8_t> chunk(name.begin(), name.begin() + 4);
    for (int i = 0; i < 4; ++i) {
        chunk.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    }
    chunk.insert(chunk.end(), body.begin(), body.end());
    // RIFF chunks are padded to an even length. The padding byte is left out of the chunk's own
    // size, written above, but counts towards the file's.
    if (body.size() % 2) {
        chunk.push_back(0);
    }
    const auto end = static_cast<uint64_t>(file.tellg());
    // The RIFF size leaves out the first 8 bytes of the file. A 1044-byte file given an 11-byte
    // body gains 8 + 11 + 1 = 20 bytes and stores 1044 + 20 - 8 = 1056.
    const uint64_t size = end + chunk.size() - 8;
    file.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const uint8_t riff[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    file.seekp(4);
    file.write(reinterpret_cast<const char*>(riff), 4);
}

} // namespace media::test
