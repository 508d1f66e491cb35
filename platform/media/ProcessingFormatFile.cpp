/*
 * Reads audio files through a decoded stream and writes them through libsndfile, exchanging 32-bit
 * float samples with one buffer per channel in both directions. An open file holds either a stream
 * or a libsndfile handle, and that decides whether read() or write() is accepted. Both factories
 * fill in the settings and layout and set `out` only on success. One mutex guards the stream, the
 * handle and the frame count until close() lets go of them.
 */
#include "platform/media/ProcessingFormatFile.h"

#include "platform/media/DecodedStream.h"

#include <sndfile.h>

#include <algorithm>

namespace media {
namespace {

// The libsndfile format for settings, or 0 when the type cannot hold them.
int sndfileFormat(const AudioFileSettings& s, OSStatus& failure) {
    int major = 0;
    switch (s.fileType) {
    case kAudioFileWAVEType:
        major = SF_FORMAT_WAV;
        break;
    case kAudioFileAIFFType:
    case kAudioFileAIFCType:
        major = SF_FORMAT_AIFF;
        break;
    case kAudioFileCAFType:
        major = SF_FORMAT_CAF;
        break;
    case kAudioFileFLACType:
        major = SF_FORMAT_FLAC;
        break;
    default:
        failure = kAudioFileUnsupportedFileTypeError;
        return 0;
    }
    // Set ahead of the checks so that each later return of 0 reports an unsupported data format.
    // It is set on success too, so `failure` means something only when the result is 0.
    failure = kAudioFileUnsupportedDataFormatError;
    int minor = 0;
    if (s.fileType == kAudioFileFLACType || s.formatId == kAudioFormatFLAC) {
        // FLAC data goes only into a FLAC file, and only as integers.
        if (s.fileType != kAudioFileFLACType || s.isFloat) {
            return 0;
        }
        minor = s.bitDepth == 8    ? SF_FORMAT_PCM_S8
                : s.bitDepth == 16 ? SF_FORMAT_PCM_16
                : s.bitDepth == 24 ? SF_FORMAT_PCM_24
                                   : 0;
    } else if (s.formatId != au::kFormatLinearPCM) {
        return 0;
    } else if (s.isFloat) {
        minor = s.bitDepth == 32 ? SF_FORMAT_FLOAT : s.bitDepth == 64 ? SF_FORMAT_DOUBLE : 0;
    } else {
        // 8-bit samples are unsigned in WAVE but signed in AIFF and CAF.
        minor = s.bitDepth == 8    ? (major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8)
                : s.bitDepth == 16 ? SF_FORMAT_PCM_16
                : s.bitDepth == 24 ? SF_FORMAT_PCM_24
                : s.bitDepth == 32 ? SF_FORMAT_PCM_32
                                   : 0;
    }
    // The rate must be a whole number because libsndfile takes an int: 44100.5 would be cut to
    // 44100, so it is refused.
    if (!minor || s.channels == 0 || s.channels > kMaximumChannels || s.sampleRate < 1 || s.sampleRate > 768000 ||
        s.sampleRate != static_cast<double>(static_cast<int>(s.sampleRate))) {
        return 0;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(s.sampleRate);
    info.channels = static_cast<int>(s.channels);
    info.format = major | minor;
    // libsndfile has the last word on whether type, sample format, rate and channel count go
    // together.
    return sf_format_check(&info) ? info.format : 0;
}

} // namespace

// Finishes a written file that was dropped without close(), but the result is lost; call close()
// first to learn of a failure.
ProcessingFormatFile::~ProcessingFormatFile() {
    close();
}

OSStatus ProcessingFormatFile::openForReading(const fnd::Url& url, std::shared_ptr<ProcessingFormatFile>& out) {
    if (!url.isFileURL() || url.path().empty()) {
        return kAudioFileUnsupportedFileTypeError;
    }
    std::shared_ptr<ProcessingFormatFile> file(new ProcessingFormatFile());
    file->path_ = url.path();
    if (OSStatus status = DecodedStream::open(file->path_, file->stream_); status != au::kNoErr) {
        return status;
    }
    const StreamInfo& info = file->stream_->info();
    file->settings_.fileType = file->stream_->fileType();
    file->settings_.formatId = info.isPCM ? au::kFormatLinearPCM : info.formatId;
    file->settings_.sampleRate = info.sampleRate;
    file->settings_.channels = info.channels;
    file->settings_.bitDepth = info.bitsPerChannel;
    file->settings_.isFloat = info.isFloat;
    file->layout_ = info.layout;
    out = std::move(file);
    return au::kNoErr;
}

OSStatus ProcessingFormatFile::openForWriting(const fnd::Url& url, const AudioFileSettings& settings,
                                              std::shared_ptr<ProcessingFormatFile>& out) {
    if (!url.isFileURL() || url.path().empty()) {
        return kAudioFileUnsupportedFileTypeError;
    }
    OSStatus failure = au::kNoErr;
    // Checked before the file is opened, so refused settings don't truncate an existing file.
    const int format = sndfileFormat(settings, failure);
    if (!format) {
        return failure;
    }
    std::shared_ptr<ProcessingFormatFile> file(new ProcessingFormatFile());
    file->path_ = url.path();
    file->settings_ = settings;
    // A FLAC file may be requested with the linear PCM default; the stored settings then say what
    // the file really holds.
    if (settings.fileType == kAudioFileFLACType) {
        file->settings_.formatId = kAudioFormatFLAC;
    }
    std::vector<uint32_t> labels;
    // Other counts get a discrete layout with the count merged into the tag, for example
    // DiscreteInOrder | 4 for four channels.
    file->layout_ = settings.channels == 1   ? au::ChannelLayout(au::kChannelLayoutTagMono)
                    : settings.channels == 2 ? au::ChannelLayout(au::kChannelLayoutTagStereo)
                    : settings.channels == 6
                        ? au::ChannelLayout(au::kChannelLayoutTagMPEG_5_1_A)
                        : au::ChannelLayout(au::kChannelLayoutTagDiscreteInOrder | settings.channels);
    SF_INFO info{};
    info.samplerate = static_cast<int>(settings.sampleRate);
    info.channels = static_cast<int>(settings.channels);
    info.format = format;
    SNDFILE* sf = sf_open(file->path_.c_str(), SFM_WRITE, &info);
    if (!sf) {
        return kAudioFilePermissionsError;
    }
    // Float input is clipped to full scale rather than wrapped when the file holds integers.
    sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    file->sndfile_ = sf;
    out = std::move(file);
    return au::kNoErr;
}

au::StreamDescription ProcessingFormatFile::processingFormat() const {
    return au::StreamDescription::float32(settings_.sampleRate, settings_.channels);
}

int64_t ProcessingFormatFile::length() const {
    std::lock_guard lock(mutex_);
    // A written file keeps its frame count after close(), while a closed reader reports 0.
    return stream_ ? stream_->length() : written_;
}

OSStatus ProcessingFormatFile::read(int64_t startFrame, uint32_t frames, au::BufferList& into, uint32_t* framesRead) {
    std::lock_guard lock(mutex_);
    *framesRead = 0;
    if (!stream_) {
        return kAudioFileNotOpenError;
    }
    const uint32_t channels = settings_.channels;
    if (into.count() < channels) {
        return au::kErrParam;
    }
    float* out[kMaximumChannels];
    for (uint32_t c = 0; c < channels; ++c) {
        // dataByteSize is the capacity on entry: 512 frames need 2048 bytes in each channel's
        // buffer.
        if (!into[c].data || into[c].dataByteSize < frames * sizeof(float)) {
            return au::kErrParam;
        }
        out[c] = into[c].floats();
    }
    const OSStatus status = stream_->read(startFrame, frames, out, framesRead);
    for (uint32_t c = 0; c < into.count(); ++c) {
        // On return dataByteSize is the amount read: 100 frames leave 400 bytes in a mono buffer.
        // Reset it before reusing the list, or a following request for 512 frames fails with
        // kErrParam.
        into[c].dataByteSize =
            *framesRead * static_cast<uint32_t>(sizeof(float)) * std::max(1u, into[c].numberChannels);
    }
    return status;
}

OSStatus ProcessingFormatFile::write(const au::BufferList& from, uint32_t frames) {
    std::lock_guard lock(mutex_);
    if (!sndfile_) {
        return kAudioFileNotOpenError;
    }
    const uint32_t channels = settings_.channels;
    if (from.count() < channels) {
        return au::kErrParam;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        if (!from[c].data || from[c].dataByteSize < frames * sizeof(float)) {
            return au::kErrParam;
        }
    }
    interleaved_.resize(static_cast<size_t>(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            // With two channels, frame 2 of channel 1 lands at index 5.
            interleaved_[f * channels + c] = from.floats(c)[f];
        }
    }
    // Counts frames, not samples, so the result compares directly with `frames`.
    const sf_count_t done = sf_writef_float(static_cast<SNDFILE*>(sndfile_), interleaved_.data(), frames);
    if (done != static_cast<sf_count_t>(frames)) {
        return kAudioFilePermissionsError;
    }
    written_ += frames;
    return au::kNoErr;
}

OSStatus ProcessingFormatFile::close() {
    std::lock_guard lock(mutex_);
    stream_.reset();
    if (sndfile_) {
        const int rc = sf_close(static_cast<SNDFILE*>(sndfile_));
        // Cleared before the result is checked, because the handle is gone even if closing failed.
        // A second close(), such as the destructor's, then finds nothing to do.
        sndfile_ = nullptr;
        if (rc != 0) {
            return kAudioFileUnspecifiedError;
        }
    }
    return au::kNoErr;
}

} // namespace media
