#pragma once

#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/media/AudioFileStatus.h"
#include "platform/media/MediaReadBudget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVInputFormat;
struct AVPacket;
struct AVIOContext;

namespace media {

// What a demuxed audio stream carries, in the platform's terms.
struct StreamInfo {
    uint32_t formatId = 0; // 'lpcm' or a compressed format
    bool isPCM = false;
    bool isFloat = false;
    bool isBigEndian = false;
    uint32_t bitsPerChannel = 0;
    double sampleRate = 0;
    uint32_t channels = 0;
    au::ChannelLayout layout;
    uint32_t framesPerPacket = 0; // 0 when packets vary
    uint32_t bytesPerPacket = 0;  // 0 when packets vary
    int64_t primingFrames = 0;
    double estimatedSeconds = 0;
    // Exact when the container says so (sample counts, edit lists, an encoder header), else estimated from the bit
    // rate until the packets have been indexed.
    int64_t lengthFrames = 0;
    bool lengthIsExact = false;
    std::vector<uint8_t> magicCookie;
    int codecId = 0;
};

// One packet of the stream: where its bytes are in the file and how many frames it decodes to.
struct PacketEntry {
    int64_t position = -1;
    uint32_t size = 0;
    uint32_t frames = 0;
};

// The best audio stream of a local file, read through libavformat with the file protocol only (nothing in a file
// can make it open another file or a network address). Packets and header values are bounded (AudioFileStatus.h).
class Demuxer {
public:
    ~Demuxer();
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    // kAudioFileFileNotFoundError, kAudioFilePermissionsError, kAudioFileUnsupportedFileTypeError (not media),
    // kAudioFileUnsupportedDataFormatError (no audio stream we decode), kAudioFileInvalidFileError (damaged),
    // kAudioFileUnspecifiedError (FFmpeg's libraries cannot be loaded). Every step (the open, each packet, each seek)
    // reads within a MediaReadBudget; a file that cannot be opened within it is damaged (kAudioFileInvalidFileError).
    static OSStatus open(const std::string& path, std::unique_ptr<Demuxer>& out);
    // Maps a channel layout of FFmpeg's (by its channel order) to the platform's: a tag where one fits (mono,
    // stereo, the four MPEG 5.1 orders), else channel descriptions.
    static au::ChannelLayout layoutForLabels(const std::vector<uint32_t>& labels);
    // The container a file's first bytes name without doubt, else null (FFmpeg then probes). FFmpeg's own probe
    // scores every reader on the same bytes, and a RIFF file that also carries an MP4 'ftyp' at the right place
    // would go to the MP4 reader, which trusts the atom sizes it finds; a file that says what it is is read as that.
    static const AVInputFormat* containerNamedBy(const std::string& path);

    const StreamInfo& info() const { return info_; }
    const std::string& path() const { return path_; }
    // The platform's file type for the container ('WAVE', 'caff', 'm4af', ...), '????' for others.
    uint32_t fileType() const;
    AVFormatContext* context() const { return format_; }
    int streamIndex() const { return stream_; }

    // The next packet of the audio stream; kAudioFileEndOfFileError at the end, kAudioFileInvalidFileError for an
    // oversized packet or a file cut short while it is read. The packet is owned by the demuxer and valid until the
    // next call. A file whose tail holds no packet within a step's budget ends where its packets end.
    OSStatus readPacket(AVPacket*& packet);
    // Positions the demuxer before the packet that holds `frame`, or earlier.
    OSStatus seekToFrame(int64_t frame);
    // Reads every packet once to learn where each starts and how many frames it holds; makes the length exact.
    OSStatus buildIndex();
    bool hasIndex() const { return indexed_; }
    // True once a read found the file shorter than when it was opened.
    bool fileShrank() const { return budget_.fileShrank(); }
    const std::vector<PacketEntry>& index() const { return index_; }

    // Conversions between stream time and frames from the stream's start.
    int64_t frameForTimestamp(int64_t timestamp) const;
    int64_t timestampForFrame(int64_t frame) const;

private:
    Demuxer() = default;
    OSStatus describe();
    void countLength();
    uint32_t framesIn(const AVPacket& packet) const;

    std::string path_;
    MediaReadBudget budget_;
    AVFormatContext* format_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    StreamInfo info_;
    bool indexed_ = false;
    bool packetSeen_ = false;
    std::vector<PacketEntry> index_;
};

} // namespace media
