/*
 * Answers questions about a local audio file and hands out its raw, undecoded packets. A Demuxer
 * parses the file and supplies the stream's description and packet index, while a separate
 * descriptor, fd_, reads the bytes at the positions found. PCM needs no index, because its packet
 * positions are computed; compressed files go through ensureIndex() first. The property, length
 * and read calls hold mutex_ and check closed_ before touching the demuxer, which close()
 * destroys.
 */
#include "platform/media/AudioFile.h"

#include "platform/media/Demuxer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace media {
namespace {

// Copies a fixed-size property out. A larger buffer is fine and the size is set to what was
// written; a smaller one gets an error and nothing is written.
template <typename T> OSStatus answer(const T& value, uint32_t* ioDataSize, void* outData) {
    if (!ioDataSize || !outData || *ioDataSize < sizeof(T)) {
        return kAudioFileBadPropertySizeError;
    }
    std::memcpy(outData, &value, sizeof(T));
    *ioDataSize = sizeof(T);
    return au::kNoErr;
}

// Copies as much as fits and still reports success: a buffer of 16 bytes gets the first 16 of a
// longer cookie. A caller who needs it whole asks getPropertyInfo() for the size first.
OSStatus answerBytes(const std::vector<uint8_t>& bytes, uint32_t* ioDataSize, void* outData) {
    if (!ioDataSize || !outData) {
        return kAudioFileBadPropertySizeError;
    }
    const auto n = static_cast<uint32_t>(std::min<size_t>(bytes.size(), *ioDataSize));
    std::memcpy(outData, bytes.data(), n);
    *ioDataSize = n;
    return au::kNoErr;
}

} // namespace

AudioFile::~AudioFile() {
    close();
}

// Opens files only, by path; the type hint is ignored and the demuxer decides what the file is. On
// any failure the half-open object cleans up after itself and the caller's pointer stays
// unchanged.
OSStatus AudioFile::openURL(const fnd::Url& url, uint32_t /*typeHint*/, std::unique_ptr<AudioFile>& out) {
    if (!url.isFileURL() || url.path().empty()) {
        return kAudioFileUnsupportedFileTypeError;
    }
    std::unique_ptr<AudioFile> file(new AudioFile());
    file->path_ = url.path();
    if (OSStatus status = Demuxer::open(file->path_, file->demuxer_); status != au::kNoErr) {
        return status;
    }
    // A second handle to the same file, so that packet reads do not disturb the demuxer's
    // position. O_CLOEXEC keeps it from being inherited by programs this process starts.
    file->fd_ = ::open(file->path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd_ < 0) {
        return kAudioFilePermissionsError;
    }
    out = std::move(file);
    return au::kNoErr;
}

// May be called more than once: the destructor calls it again after an explicit close, and the
// flag makes that a no-op. Taking the mutex lets a read in progress finish before its descriptor
// goes away.
OSStatus AudioFile::close() {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return au::kNoErr;
    }
    closed_ = true;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    demuxer_.reset();
    return au::kNoErr;
}

// Builds the description afresh from the demuxer's info. It takes no lock, so getProperty() can
// call it while holding the mutex, and it must not be called after close(), when there is no
// demuxer. For compressed formats the flags, bit depth and bytes per frame keep their defaults.
au::StreamDescription AudioFile::dataFormat() const {
    const StreamInfo& info = demuxer_->info();
    au::StreamDescription format;
    format.sampleRate = info.sampleRate;
    format.formatId = info.formatId;
    format.channelsPerFrame = info.channels;
    format.framesPerPacket = info.framesPerPacket;
    format.bytesPerPacket = info.bytesPerPacket;
    if (info.isPCM) {
        format.formatFlags = au::kFormatFlagIsPacked |
                             (info.isFloat ? au::kFormatFlagIsFloat : au::kFormatFlagIsSignedInteger) |
                             (info.isBigEndian ? au::kFormatFlagIsBigEndian : 0);
        if (info.bitsPerChannel == 8 && !info.isFloat) {
            format.formatFlags &= ~au::kFormatFlagIsSignedInteger; // 8-bit WAVE samples are unsigned
        }
        format.bitsPerChannel = info.bitsPerChannel;
        // A PCM packet is a single frame, so both have the same size.
        format.bytesPerFrame = info.bytesPerPacket;
    }
    return format;
}

// To be called, with the mutex held, before the packet index is used.
OSStatus AudioFile::ensureIndex() {
    if (demuxer_->info().isPCM) {
        return au::kNoErr;
    }
    return demuxer_->buildIndex();
}

int64_t AudioFile::lengthFrames() {
    std::lock_guard lock(mutex_);
    // closed_ is tested first because ensureIndex() needs the demuxer. If the index cannot be
    // built, the length the demuxer states is returned instead of an error.
    if (closed_ || ensureIndex() != au::kNoErr) {
        return closed_ ? 0 : demuxer_->info().lengthFrames;
    }
    return demuxer_->info().lengthFrames;
}

// Finds where the PCM samples begin by asking the demuxer for the first packet and noting its
// position in the file. The result is kept, with a negative value meaning not known yet, so a
// failed attempt is repeated at the next call. It moves the demuxer's read position.
OSStatus AudioFile::dataOffset(int64_t& offset) {
    if (pcmDataOffset_ < 0) {
        if (OSStatus status = demuxer_->seekToFrame(0); status != au::kNoErr) {
            return status;
        }
        AVPacket* packet = nullptr;
        if (OSStatus status = demuxer_->readPacket(packet); status != au::kNoErr) {
            return status;
        }
        // FFmpeg gives -1 when it does not know a packet's place in the file; direct reads are
        // then impossible.
        if (packet->pos < 0) {
            return kAudioFileOperationNotSupportedError;
        }
        pcmDataOffset_ = packet->pos;
    }
    offset = pcmDataOffset_;
    return au::kNoErr;
}

// Tells sizes without building the index. They must match the types getProperty() hands to
// answer(), or a caller who allocates by them is refused. A missing cookie has size 0 here, while
// getProperty() answers that it is unsupported. Both output pointers may be null.
OSStatus AudioFile::getPropertyInfo(AudioFilePropertyId id, uint32_t* outDataSize, bool* outWritable) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return kAudioFileNotOpenError;
    }
    uint32_t size = 0;
    switch (id) {
    case kAudioFilePropertyFileFormat:
    case kAudioFilePropertyMaximumPacketSize:
        size = 4;
        break;
    case kAudioFilePropertyDataFormat:
        size = sizeof(au::StreamDescription);
        break;
    case kAudioFilePropertyEstimatedDuration:
    case kAudioFilePropertyAudioDataPacketCount:
    case kAudioFilePropertyAudioDataByteCount:
        size = 8;
        break;
    case kAudioFilePropertyPacketTableInfo:
        size = sizeof(PacketTableInfo);
        break;
    case kAudioFilePropertyMagicCookieData:
        size = static_cast<uint32_t>(demuxer_->info().magicCookie.size());
        break;
    case kAudioFilePropertyChannelLayout:
        size = static_cast<uint32_t>(demuxer_->info().layout.toBytes().size());
        break;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
    if (outDataSize) {
        *outDataSize = size;
    }
    if (outWritable) {
        *outWritable = false;
    }
    return au::kNoErr;
}

OSStatus AudioFile::getProperty(AudioFilePropertyId id, uint32_t* ioDataSize, void* outData) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return kAudioFileNotOpenError;
    }
    const StreamInfo& info = demuxer_->info();
    // These are answered from the stream's description alone. The other ids go on to the second
    // switch, after the index, which may mean going through the whole file.
    switch (id) {
    case kAudioFilePropertyFileFormat:
        return answer(demuxer_->fileType(), ioDataSize, outData);
    case kAudioFilePropertyDataFormat:
        return answer(dataFormat(), ioDataSize, outData);
    case kAudioFilePropertyEstimatedDuration:
        return answer(info.estimatedSeconds, ioDataSize, outData);
    case kAudioFilePropertyMagicCookieData:
        if (info.magicCookie.empty()) {
            return kAudioFileUnsupportedPropertyError;
        }
        return answerBytes(info.magicCookie, ioDataSize, outData);
    case kAudioFilePropertyChannelLayout:
        return answerBytes(info.layout.toBytes(), ioDataSize, outData);
    default:
        break;
    }
    if (OSStatus status = ensureIndex(); status != au::kNoErr) {
        return status;
    }
    const std::vector<PacketEntry>& index = demuxer_->index();
    switch (id) {
    case kAudioFilePropertyAudioDataPacketCount:
        // For PCM each frame counts as a packet.
        return answer(static_cast<uint64_t>(info.isPCM ? info.lengthFrames : static_cast<int64_t>(index.size())),
                      ioDataSize, outData);
    case kAudioFilePropertyAudioDataByteCount: {
        uint64_t bytes = 0;
        if (info.isPCM) {
            bytes = static_cast<uint64_t>(info.lengthFrames) * info.bytesPerPacket;
        } else {
            for (const PacketEntry& entry : index) {
                bytes += entry.size;
            }
        }
        return answer(bytes, ioDataSize, outData);
    }
    case kAudioFilePropertyMaximumPacketSize: {
        // Starting from the constant packet size gives PCM its answer without an index; for
        // compressed files the index entries raise it.
        uint32_t largest = info.bytesPerPacket;
        for (const PacketEntry& entry : index) {
            largest = std::max(largest, entry.size);
        }
        return answer(largest, ioDataSize, outData);
    }
    case kAudioFilePropertyPacketTableInfo: {
        PacketTableInfo table;
        table.numberValidFrames = info.lengthFrames;
        if (!info.isPCM) {
            int64_t packetFrames = 0;
            for (const PacketEntry& entry : index) {
                packetFrames += entry.frames;
            }
            table.primingFrames = static_cast<int32_t>(std::clamp<int64_t>(info.primingFrames, 0, INT32_MAX));
            // What remains of all packets' frames after the valid and the priming ones. Ten
            // packets of 1024 are 10240 frames; with 7000 valid and 2112 priming, 1128 remain. A
            // negative result, from a length longer than the packets, becomes 0.
            table.remainderFrames = static_cast<int32_t>(
                std::clamp<int64_t>(packetFrames - info.lengthFrames - table.primingFrames, 0, INT32_MAX));
        }
        return answer(table, ioDataSize, outData);
    }
    default:
        return kAudioFileUnsupportedPropertyError;
    }
}

// On entry the two counts are the buffer's size and the packets wanted; on return they are what
// was read. Only success and end of file update them, so after another error they still hold the
// request, and the buffer may be partly written.
OSStatus AudioFile::readPacketData(bool /*useCache*/, uint32_t* ioNumBytes, PacketDescription* outDescriptions,
                                   int64_t startPacket, uint32_t* ioNumPackets, void* outBuffer) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return kAudioFileNotOpenError;
    }
    if (!ioNumBytes || !ioNumPackets || !outBuffer || startPacket < 0) {
        return au::kErrParam;
    }
    const StreamInfo& info = demuxer_->info();
    auto* bytes = static_cast<uint8_t*>(outBuffer);
    if (info.isPCM) {
        int64_t offset = 0;
        if (OSStatus status = dataOffset(offset); status != au::kNoErr) {
            return status;
        }
        const int64_t available = info.lengthFrames - startPacket;
        if (available <= 0) {
            *ioNumBytes = 0;
            *ioNumPackets = 0;
            return kAudioFileEndOfFileError;
        }
        const uint32_t frameBytes = std::max<uint32_t>(info.bytesPerPacket, 1);
        // The smallest of three limits: the packets asked for, those left in the file and those
        // that fit. Asking for 1000 packets of 4 bytes with a 2048-byte buffer gives 512.
        int64_t packets = std::min<int64_t>({static_cast<int64_t>(*ioNumPackets), available, *ioNumBytes / frameBytes});
        const ssize_t got =
            ::pread(fd_, bytes, static_cast<size_t>(packets * frameBytes), offset + startPacket * frameBytes);
        if (got < 0) {
            return kAudioFileInvalidFileError;
        }
        // A read cut short by the end of the file is rounded down to whole frames: 4094 bytes of
        // 4-byte frames count as 1023.
        packets = got / frameBytes;
        *ioNumPackets = static_cast<uint32_t>(packets);
        *ioNumBytes = static_cast<uint32_t>(packets * frameBytes);
        if (outDescriptions) {
            for (int64_t i = 0; i < packets; ++i) {
                // Offsets are relative to the caller's buffer, not to the file.
                outDescriptions[i] = PacketDescription{i * frameBytes, 0, frameBytes};
            }
        }
        return au::kNoErr;
    }
    if (OSStatus status = ensureIndex(); status != au::kNoErr) {
        return status;
    }
    const std::vector<PacketEntry>& index = demuxer_->index();
    if (startPacket >= static_cast<int64_t>(index.size())) {
        *ioNumBytes = 0;
        *ioNumPackets = 0;
        return kAudioFileEndOfFileError;
    }
    uint32_t used = 0;
    uint32_t count = 0;
    for (auto i = static_cast<size_t>(startPacket); i < index.size() && count < *ioNumPackets; ++i) {
        const PacketEntry& entry = index[i];
        // Such a packet has no known place in the file, so its bytes cannot be fetched by
        // position.
        if (entry.position < 0) {
            return kAudioFileOperationNotSupportedError;
        }
        // Packets are never split. If not even the first one fits, the call succeeds with 0
        // packets, so the buffer should hold at least kAudioFilePropertyMaximumPacketSize bytes.
        if (used + entry.size > *ioNumBytes) {
            break;
        }
        const ssize_t got = ::pread(fd_, bytes + used, entry.size, entry.position);
        // Unlike PCM, a compressed packet is of no use in part, so a short read is an error.
        if (got != static_cast<ssize_t>(entry.size)) {
            return kAudioFileInvalidFileError;
        }
        if (outDescriptions) {
            // The frame count is given only when it varies from packet to packet; 0 means that the
            // format's framesPerPacket applies.
            outDescriptions[count] = PacketDescription{used, info.framesPerPacket ? 0 : entry.frames, entry.size};
        }
        used += entry.size;
        ++count;
    }
    *ioNumBytes = used;
    *ioNumPackets = count;
    return au::kNoErr;
}

} // namespace media
