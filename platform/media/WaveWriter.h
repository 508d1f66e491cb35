#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/Url.h"
#include "platform/media/AudioFileStatus.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

namespace media {

// A WAVE file of 32-bit float interleaved samples being written from a client format: frames arrive in the client's
// rate and channel count and are converted on the way (channels beyond the file's dropped, missing ones silent; the
// rate converted). Not for the render thread: a capturer hands frames over through its own ring and lets its
// writer thread call write(); close() writes what the converter still holds and finishes the file.
class WaveWriter {
public:
    static constexpr double kDefaultFileSampleRate = 44100;

    ~WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // Creates the file, replacing one of that name. Only file URLs; kAudioFilePermissionsError when it cannot be
    // created, kAudioFileUnsupportedDataFormatError for no channels or an impossible rate.
    static OSStatus create(const fnd::Url& url, uint32_t fileChannels, std::unique_ptr<WaveWriter>& out,
                           double fileSampleRate = kDefaultFileSampleRate);

    // The format frames arrive in: 32-bit float, interleaved or not, any rate and channel count. Until set it is
    // the file's own format.
    OSStatus setClientFormat(const au::StreamDescription& client);
    const au::StreamDescription& clientFormat() const { return client_; }
    au::StreamDescription fileFormat() const;

    // Appends frames given interleaved in the client's channel count.
    OSStatus write(const float* interleaved, uint32_t frames);
    // Appends frames of a buffer list in the client format (one buffer per channel, or one interleaved).
    OSStatus write(const au::BufferList& data, uint32_t frames);
    // Writes what the rate converter holds back and closes the file; later writes answer kAudioFileNotOpenError.
    OSStatus close();

    uint64_t framesWritten() const { return written_; }

private:
    WaveWriter() = default;
    OSStatus writeFileFrames(const float* interleaved, size_t frames);

    void* sndfile_ = nullptr; // SNDFILE*
    SwrContext* resampler_ = nullptr;
    uint32_t fileChannels_ = 0;
    double fileRate_ = kDefaultFileSampleRate;
    au::StreamDescription client_;
    std::vector<float> mapped_;
    std::vector<float> converted_;
    uint64_t written_ = 0;
};

} // namespace media
