/*
 * Writes float frames to a WAVE file through libsndfile, adapting them to the file's channel count
 * and rate first. Buffer lists are checked, interleaved if needed and passed to the raw-pointer
 * write(), which maps channels in chunks, resamples through libswresample when the rates differ,
 * and appends through writeFileFrames. setClientFormat decides whether a converter exists; without
 * one, chunks go straight to the file. close() must come last, because it drains the converter
 * before closing the file.
 */
#include "platform/media/WaveWriter.h"

#include "platform/media/FFmpegLibrary.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <sndfile.h>

#include <algorithm>

namespace media {
namespace {

// Bounds the scratch buffers whatever the size of a write: 10000 frames go out as 4096, 4096 and
// 1808.
constexpr uint32_t kChunkFrames = 4096;

} // namespace

WaveWriter::~WaveWriter() {
    // The status is lost here, so a caller who needs to know whether the file was finished calls
    // close() itself first.
    close();
}

OSStatus WaveWriter::create(const fnd::Url& url, uint32_t fileChannels, std::unique_ptr<WaveWriter>& out,
                            double fileSampleRate) {
    if (!url.isFileURL() || url.path().empty()) {
        return kAudioFileUnsupportedFileTypeError;
    }
    if (fileChannels == 0 || fileChannels > kMaximumChannels || fileSampleRate < 1 || fileSampleRate > 768000) {
        return kAudioFileUnsupportedDataFormatError;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(fileSampleRate);
    info.channels = static_cast<int>(fileChannels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sound = sf_open(url.path().c_str(), SFM_WRITE, &info);
    if (!sound) {
        return kAudioFilePermissionsError;
    }
    std::unique_ptr<WaveWriter> writer(new WaveWriter());
    writer->sndfile_ = sound;
    writer->fileChannels_ = fileChannels;
    writer->fileRate_ = fileSampleRate;
    // Until setClientFormat is called, frames are taken in the file's own format, so write() works
    // right away and needs no converter.
    writer->client_ = writer->fileFormat();
    out = std::move(writer);
    return au::kNoErr;
}

au::StreamDescription WaveWriter::fileFormat() const {
    return au::StreamDescription::float32(fileRate_, fileChannels_, true);
}

OSStatus WaveWriter::setClientFormat(const au::StreamDescription& client) {
    if (!sndfile_) {
        return kAudioFileNotOpenError;
    }
    if (!client.isFloat32() || client.channelsPerFrame == 0 || client.channelsPerFrame > kMaximumChannels ||
        client.sampleRate < 1 || client.sampleRate > 768000) {
        return kAudioFileUnsupportedDataFormatError;
    }
    if (resampler_) {
        swr_free(&resampler_);
    }
    // Only a differing rate needs a converter. With equal rates resampler_ stays null, which
    // write() and close() take as the sign to skip conversion.
    if (client.sampleRate != fileRate_) {
        if (!FFmpegLibrary::available()) {
            return kAudioFileUnspecifiedError;
        }
        // The same channel count on both sides: the converter changes the rate only, never the mix.
        AVChannelLayout layout;
        av_channel_layout_default(&layout, static_cast<int>(fileChannels_));
        // The output side is named first, then the input. Both are interleaved float with the
        // file's channel count, since write() maps channels before it resamples.
        if (swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(fileRate_), &layout,
                                AV_SAMPLE_FMT_FLT, static_cast<int>(client.sampleRate), 0, nullptr) < 0 ||
            swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            av_channel_layout_uninit(&layout);
            return kAudioFileUnsupportedDataFormatError;
        }
        av_channel_layout_uninit(&layout);
    }
    client_ = client;
    mapped_.resize(static_cast<size_t>(kChunkFrames) * fileChannels_);
    return au::kNoErr;
}

OSStatus WaveWriter::writeFileFrames(const float* interleaved, size_t frames) {
    if (frames == 0) {
        return au::kNoErr;
    }
    // A short write still counts the frames that reached the file, then reports an error. The
    // count is in frames at the file's rate, so it differs from the frames handed to write() when
    // a converter is in use.
    const sf_count_t done =
        sf_writef_float(static_cast<SNDFILE*>(sndfile_), interleaved, static_cast<sf_count_t>(frames));
    if (done > 0) {
        written_ += static_cast<uint64_t>(done);
    }
    return done == static_cast<sf_count_t>(frames) ? au::kNoErr : kAudioFilePermissionsError;
}

OSStatus WaveWriter::write(const float* interleaved, uint32_t frames) {
    if (!sndfile_) {
        return kAudioFileNotOpenError;
    }
    if (!interleaved && frames > 0) {
        return au::kErrParam;
    }
    const uint32_t clientChannels = client_.channelsPerFrame;
    mapped_.resize(static_cast<size_t>(kChunkFrames) * fileChannels_);
    OSStatus result = au::kNoErr;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t count = std::min(frames - done, kChunkFrames);
        for (uint32_t j = 0; j < count; ++j) {
            const float* frame = interleaved + static_cast<size_t>(done + j) * clientChannels;
            for (uint32_t c = 0; c < fileChannels_; ++c) {
                // Channels match by index. A mono client writing to a stereo file fills the first
                // channel and leaves the second silent; a six-channel client keeps its first two.
                mapped_[j * fileChannels_ + c] = c < clientChannels ? frame[c] : 0.0f;
            }
        }
        done += count;
        OSStatus status = au::kNoErr;
        if (!resampler_) {
            status = writeFileFrames(mapped_.data(), count);
        } else {
            // An upper bound that includes input the converter still holds from earlier chunks, so
            // the output fits. Fewer frames may come out, even none at first, which
            // writeFileFrames accepts.
            const int room = swr_get_out_samples(resampler_, static_cast<int>(count));
            converted_.resize(static_cast<size_t>(std::max(room, 0)) * fileChannels_);
            auto* out = reinterpret_cast<uint8_t*>(converted_.data());
            const auto* in = reinterpret_cast<const uint8_t*>(mapped_.data());
            const int produced = swr_convert(resampler_, &out, room, &in, static_cast<int>(count));
            status = produced < 0 ? kAudioFileUnspecifiedError
                                  : writeFileFrames(converted_.data(), static_cast<size_t>(produced));
        }
        if (status != au::kNoErr && result == au::kNoErr) {
            // The first error is the one returned, even if later chunks succeed.
            result = status; // the rest is still written
        }
    }
    return result;
}

OSStatus WaveWriter::write(const au::BufferList& data, uint32_t frames) {
    if (!sndfile_) {
        return kAudioFileNotOpenError;
    }
    const uint32_t channels = client_.channelsPerFrame;
    if (client_.isInterleaved()) {
        if (data.count() < 1 || !data[0].data || data[0].floatCount() < frames * channels) {
            return au::kErrParam;
        }
        return write(data.floats(0), frames);
    }
    if (data.count() < channels) {
        return au::kErrParam;
    }
    // All channels are checked before anything is written, so a bad buffer list leaves the file
    // unchanged.
    for (uint32_t c = 0; c < channels; ++c) {
        if (!data[c].data || data[c].floatCount() < frames) {
            return au::kErrParam;
        }
    }
    std::vector<float> interleaved(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            interleaved[static_cast<size_t>(i) * channels + c] = data.floats(c)[i];
        }
    }
    return write(interleaved.data(), frames);
}

// Calling it again does nothing and succeeds, which lets the destructor call it after an explicit
// close().
OSStatus WaveWriter::close() {
    if (!sndfile_) {
        return au::kNoErr;
    }
    OSStatus result = au::kNoErr;
    if (resampler_) {
        // Null input tells the converter that no more frames follow, so it gives up its filter
        // tail. The loop repeats until nothing comes out; the extra 64 frames keep the room above
        // zero even when the estimate is zero.
        for (;;) {
            const int room = std::max(swr_get_out_samples(resampler_, 0), 0) + 64;
            converted_.resize(static_cast<size_t>(room) * fileChannels_);
            auto* out = reinterpret_cast<uint8_t*>(converted_.data());
            const int produced = swr_convert(resampler_, &out, room, nullptr, 0);
            if (produced <= 0) {
                break;
            }
            if (OSStatus status = writeFileFrames(converted_.data(), static_cast<size_t>(produced));
                status != au::kNoErr) {
                result = status;
                break;
            }
        }
        swr_free(&resampler_);
    }
    // The file is closed even if draining failed, and the earlier error takes precedence over one
    // from closing.
    if (sf_close(static_cast<SNDFILE*>(sndfile_)) != 0 && result == au::kNoErr) {
        result = kAudioFileUnspecifiedError;
    }
    sndfile_ = nullptr;
    return result;
}

} // namespace media
