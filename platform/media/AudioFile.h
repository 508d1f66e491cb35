#pragma once

#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/Url.h"
#include "platform/media/AudioFileStatus.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace media {

class Demuxer;

using AudioFilePropertyId = uint32_t;

// Properties of an open audio file (value types in brackets).
constexpr AudioFilePropertyId kAudioFilePropertyFileFormat = au::fourcc("ffmt");           // uint32_t file type
constexpr AudioFilePropertyId kAudioFilePropertyDataFormat = au::fourcc("dfmt");           // au::StreamDescription
constexpr AudioFilePropertyId kAudioFilePropertyEstimatedDuration = au::fourcc("edur");    // double seconds
constexpr AudioFilePropertyId kAudioFilePropertyAudioDataPacketCount = au::fourcc("pcnt"); // uint64_t
constexpr AudioFilePropertyId kAudioFilePropertyAudioDataByteCount = au::fourcc("bcnt");   // uint64_t
constexpr AudioFilePropertyId kAudioFilePropertyPacketTableInfo = au::fourcc("pnfo");      // PacketTableInfo
constexpr AudioFilePropertyId kAudioFilePropertyMagicCookieData = au::fourcc("mgic");      // bytes
constexpr AudioFilePropertyId kAudioFilePropertyMaximumPacketSize = au::fourcc("psze");    // uint32_t
constexpr AudioFilePropertyId kAudioFilePropertyChannelLayout = au::fourcc("cmap");        // au::ChannelLayout bytes

// Which frames of the packets are the audio: the rest is the encoder's priming at the start and padding at the end.
struct PacketTableInfo {
    int64_t numberValidFrames = 0;
    int32_t primingFrames = 0;
    int32_t remainderFrames = 0;
};
static_assert(sizeof(PacketTableInfo) == 16);

// Where one packet of a buffer starts and how long it is.
struct PacketDescription {
    int64_t startOffset = 0;
    uint32_t variableFramesInPacket = 0;
    uint32_t dataByteSize = 0;
};
static_assert(sizeof(PacketDescription) == 16);

// A local audio file opened for reading its packets and properties, as the graph path and the file preview use it
// (the file-player unit takes one as its scheduled file). Whatever FFmpeg reads is accepted; a PCM file's packets
// are its frames. Calls may come from several threads.
class AudioFile {
public:
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Only file URLs. The type hint (0, 'm4af' or another file type) is a hint: the content decides.
    static OSStatus openURL(const fnd::Url& url, uint32_t typeHint, std::unique_ptr<AudioFile>& out);

    OSStatus getPropertyInfo(AudioFilePropertyId id, uint32_t* outDataSize, bool* outWritable);
    // *ioDataSize is the room at outData on entry and the bytes written on return; kAudioFileBadPropertySizeError
    // when the room is too small for a fixed-size value.
    OSStatus getProperty(AudioFilePropertyId id, uint32_t* ioDataSize, void* outData);
    // Reads up to *ioNumPackets packets from startPacket and up to *ioNumBytes bytes into buffer; both say on
    // return what was read. Descriptions are filled for compressed data (may be null for PCM).
    // kAudioFileEndOfFileError with no packets when startPacket is past the end.
    OSStatus readPacketData(bool useCache, uint32_t* ioNumBytes, PacketDescription* outDescriptions,
                            int64_t startPacket, uint32_t* ioNumPackets, void* outBuffer);
    OSStatus close();

    const std::string& path() const { return path_; }
    // The data format, as 'dfmt' answers it.
    au::StreamDescription dataFormat() const;
    // Frames of audio in the file (priming and padding excluded), once known exactly (compressed files are
    // indexed on the first call).
    int64_t lengthFrames();

private:
    AudioFile() = default;
    OSStatus ensureIndex();
    OSStatus dataOffset(int64_t& offset);

    std::mutex mutex_;
    std::string path_;
    std::unique_ptr<Demuxer> demuxer_;
    int fd_ = -1;
    int64_t pcmDataOffset_ = -1;
    bool closed_ = false;
};

} // namespace media
