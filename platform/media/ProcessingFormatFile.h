#pragma once

#include "platform/audio/units/AudioFileReader.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/foundation/Url.h"
#include "platform/media/AudioFileStatus.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace media {

class DecodedStream;

// How a file is (or is to be) stored: its type, its data format and the shape of its samples.
struct AudioFileSettings {
    uint32_t fileType = kAudioFileWAVEType;   // WAVE, AIFF, AIFC, caff or flac when writing
    uint32_t formatId = au::kFormatLinearPCM; // linear PCM, or FLAC in a flac file
    double sampleRate = 44100;
    uint32_t channels = 2;
    uint32_t bitDepth = 16;
    bool isFloat = false;

    bool operator==(const AudioFileSettings&) const = default;
};

// An audio file seen in its processing format: 32-bit float, non-interleaved, at the file's own rate, whatever it
// stores. Read from any frame (a player node reads it this way), or opened for writing with given settings and fed
// in the processing format. Calls are serialised; reads may block on I/O and decoding, so never on a render thread.
class ProcessingFormatFile : public au::AudioFileReader {
public:
    ~ProcessingFormatFile() override;

    // Only file URLs.
    static OSStatus openForReading(const fnd::Url& url, std::shared_ptr<ProcessingFormatFile>& out);
    // Creates (replacing) a file. kAudioFileUnsupportedFileTypeError for a type we do not write,
    // kAudioFileUnsupportedDataFormatError for settings the type cannot hold (float FLAC, 32-bit FLAC, a rate or
    // channel count out of range).
    static OSStatus openForWriting(const fnd::Url& url, const AudioFileSettings& settings,
                                   std::shared_ptr<ProcessingFormatFile>& out);

    au::StreamDescription processingFormat() const override;
    int64_t length() const override;
    OSStatus read(int64_t startFrame, uint32_t frames, au::BufferList& into, uint32_t* framesRead) override;

    const au::ChannelLayout& channelLayout() const { return layout_; }
    const AudioFileSettings& fileFormatSettings() const { return settings_; }
    uint32_t channelCount() const { return settings_.channels; }
    double sampleRate() const { return settings_.sampleRate; }
    bool isWritable() const { return sndfile_ != nullptr; }
    const std::string& path() const { return path_; }

    // Appends frames given in the processing format (one buffer per channel). kAudioFileNotOpenError for a file
    // opened for reading or already closed.
    OSStatus write(const au::BufferList& from, uint32_t frames);
    // Finishes a written file (its header, FLAC's last block); reading files just let go.
    OSStatus close();

private:
    ProcessingFormatFile() = default;

    mutable std::mutex mutex_;
    std::string path_;
    AudioFileSettings settings_;
    au::ChannelLayout layout_;
    std::unique_ptr<DecodedStream> stream_;
    void* sndfile_ = nullptr; // SNDFILE*, kept out of this header
    std::vector<float> interleaved_;
    int64_t written_ = 0;
};

} // namespace media
