#pragma once

#include "platform/audio/units/StreamDescription.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioFileStatus.h"
#include "platform/media/FrameHeader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;

namespace media {

// Properties a stream parser announces and answers (value types in brackets).
constexpr AudioFilePropertyId kAudioFileStreamPropertyReadyToProducePackets = au::fourcc("redy"); // uint32_t
constexpr AudioFilePropertyId kAudioFileStreamPropertyFileFormat = au::fourcc("ffmt");            // uint32_t
constexpr AudioFilePropertyId kAudioFileStreamPropertyDataFormat = au::fourcc("dfmt");         // au::StreamDescription
constexpr AudioFilePropertyId kAudioFileStreamPropertyFormatList = au::fourcc("flst");         // AudioFormatListItem[]
constexpr AudioFilePropertyId kAudioFileStreamPropertyMagicCookieData = au::fourcc("mgic");    // bytes
constexpr AudioFilePropertyId kAudioFileStreamPropertyAudioDataByteCount = au::fourcc("bcnt"); // uint64_t
constexpr AudioFilePropertyId kAudioFileStreamPropertyAudioDataPacketCount = au::fourcc("pcnt"); // uint64_t
constexpr AudioFilePropertyId kAudioFileStreamPropertyMaximumPacketSize = au::fourcc("psze");    // uint32_t
constexpr AudioFilePropertyId kAudioFileStreamPropertyDataOffset = au::fourcc("doff");           // int64_t
constexpr AudioFilePropertyId kAudioFileStreamPropertyPacketSizeUpperBound = au::fourcc("pkub"); // uint32_t
constexpr AudioFilePropertyId kAudioFileStreamPropertyInfoDictionary = au::fourcc("info");       // see infoDictionary()
constexpr AudioFilePropertyId kAudioFileStreamPropertyBitRate = au::fourcc("brat");              // uint32_t

constexpr uint32_t kAudioFileStreamParseFlagDiscontinuity = 1;
constexpr uint32_t kAudioFileStreamSeekFlagOffsetIsEstimated = 1;
constexpr uint32_t kAudioFileStreamPropertyFlagPropertyIsCached = 1;

// One format a stream can be decoded as, richest first (HE-AAC before its AAC core).
struct AudioFormatListItem {
    au::StreamDescription format;
    uint32_t channelLayoutTag = 0;
};
static_assert(sizeof(AudioFormatListItem) == 48);

// Parses an audio file's bytes as they arrive (from the network, in any chunking) into packets, announcing what
// it learns as property notices: MP3, ADTS AAC and AC-3 frame by frame; WAVE, AIFF, CAF and MPEG-4 once their header
// has arrived (up to kMaximumHeaderBytes). Packets and notices are delivered from inside parseBytes, on the caller's
// thread. Malformed bytes are skipped to the next frame that checks out; nothing delivered is taken back.
class AudioFileStream {
public:
    using PropertyListenerProc = void (*)(void* clientData, AudioFileStream* stream, AudioFilePropertyId property,
                                          uint32_t* ioFlags);
    using PacketsProc = void (*)(void* clientData, uint32_t numberBytes, uint32_t numberPackets, const void* inputData,
                                 const PacketDescription* packetDescriptions);
    // Headers of container files are parsed once whole; a header larger than this is refused.
    static constexpr size_t kMaximumHeaderBytes = 16u << 20;

    ~AudioFileStream();
    AudioFileStream(const AudioFileStream&) = delete;
    AudioFileStream& operator=(const AudioFileStream&) = delete;

    // The hint names the file type ('MPG3', 'WAVE', 'AIFC', 'AIFF', 'm4af', 'mp4f', 'caff', 'adts', 'ac-3', '3gpp',
    // '3gp2') or is 0; the first bytes decide when it is missing or wrong.
    static OSStatus open(void* clientData, PropertyListenerProc listener, PacketsProc packets, uint32_t fileTypeHint,
                         std::unique_ptr<AudioFileStream>& out);

    // kAudioFileStreamParseFlagDiscontinuity: the bytes do not follow the previous ones (a seek); a partial frame
    // is dropped and framing starts again. Fails with kAudioFileInvalidFileError when a container's header is
    // malformed or too large; frame streams never fail, they wait for a frame that checks out.
    OSStatus parseBytes(uint32_t dataByteSize, const void* data, uint32_t flags);
    OSStatus getPropertyInfo(AudioFilePropertyId id, uint32_t* outDataSize, bool* outWritable);
    OSStatus getProperty(AudioFilePropertyId id, uint32_t* ioDataSize, void* outData);
    // The byte offset (from the start of the audio data) of a packet; exact for packets already parsed (and for
    // PCM), else estimated from the average packet size and flagged kAudioFileStreamSeekFlagOffsetIsEstimated.
    OSStatus seek(int64_t packetOffset, int64_t* outDataByteOffset, uint32_t* ioFlags);
    OSStatus close();

    // The file's tags ("title", "artist", ...), as the information dictionary property announces them.
    const std::map<std::string, std::string>& infoDictionary() const { return info_; }

private:
    enum class Mode { Undecided, Frames, Container };

    AudioFileStream() = default;
    void notify(AudioFilePropertyId id);
    OSStatus decideMode(const uint8_t* data, size_t size);
    OSStatus parseFrames(bool discontinuity);
    OSStatus parseContainer();
    OSStatus openContainer();
    // True once the bytes hold what the container's header needs (walking its boxes or chunks).
    bool containerHeaderComplete() const;
    void announceFormat(const au::StreamDescription& format, const std::vector<AudioFormatListItem>& list);
    void deliver(const uint8_t* bytes, uint32_t size, uint32_t frames, int64_t absoluteOffset);
    void flushDelivery();

    void* clientData_ = nullptr;
    PropertyListenerProc listener_ = nullptr;
    PacketsProc packetsProc_ = nullptr;
    uint32_t hint_ = 0;
    Mode mode_ = Mode::Undecided;
    bool closed_ = false;

    // Bytes not yet consumed, and the stream offset of the first of them.
    std::vector<uint8_t> pending_;
    int64_t pendingOffset_ = 0;

    // What has been learnt.
    uint32_t fileType_ = 0;
    au::StreamDescription format_;
    std::vector<AudioFormatListItem> formatList_;
    std::vector<uint8_t> magicCookie_;
    int64_t dataOffset_ = -1;
    int64_t dataByteCount_ = -1;
    int64_t packetCount_ = -1;
    uint32_t maximumPacketSize_ = 0;
    uint32_t packetSizeUpperBound_ = 0;
    uint32_t bitRate_ = 0;
    bool ready_ = false;
    std::map<std::string, std::string> info_;

    // Frame streams.
    FrameHeader::Kind kind_ = FrameHeader::Kind::MPEGAudio;
    bool synced_ = false;
    FrameHeader streamHeader_;
    bool headerSeen_ = false;
    uint32_t skipTag_ = 0;

    // Containers: the header is parsed by FFmpeg over the bytes buffered from the start.
    std::vector<uint8_t> header_;
    size_t nextAttempt_ = 0;
    struct ContainerPacket {
        int64_t position;
        uint32_t size;
        uint32_t frames;
    };
    std::vector<ContainerPacket> containerPackets_;
    size_t nextContainerPacket_ = 0;
    bool pcmContainer_ = false;
    uint32_t pcmBytesPerFrame_ = 0;
    int64_t pcmDataEnd_ = -1;

    // Packets seen so far: their offsets from the data start, for seeking.
    std::vector<int64_t> packetOffsets_;
    uint64_t packetBytesSeen_ = 0;

    // One delivery batch.
    std::vector<uint8_t> batch_;
    std::vector<PacketDescription> batchDescriptions_;
};

} // namespace media
