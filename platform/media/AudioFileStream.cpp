/*
 * Takes an audio stream piece by piece, works out its format from the bytes, and hands properties
 * and whole packets to two callbacks. parseBytes appends input to pending_, decideMode picks a
 * path once, and then either parseFrames cuts self-framed audio or parseContainer waits for a
 * complete header, lets FFmpeg read it and cuts packets by the resulting table. pendingOffset_
 * ties the first pending byte to its place in the stream, so both paths can drop used bytes and
 * still report offsets. Callbacks run inside parseBytes, and state is stored before the matching
 * notification, so a listener can query it at once.
 */
#include "platform/media/AudioFileStream.h"

#include "platform/media/FFmpegLibrary.h"
#include "platform/media/MediaReadBudget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace media {
namespace {

// The two info limits bound the metadata that openContainer copies from a file: at most 64 tags,
// each value cut to 4096 bytes.
constexpr size_t kMaximumInfoEntries = 64;
constexpr size_t kMaximumInfoValueBytes = 4096;
// Threshold, not a ceiling: deliver adds the packet first and compares afterwards, so a batch can
// exceed it by up to one packet.
constexpr size_t kBatchBytes = 64 * 1024;

// Big-endian read, assembled from bytes so that it needs no alignment. The caller must have
// checked that four bytes are there.
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Shared tail of the fixed-size properties. A larger room than needed is accepted and the size is
// lowered to what was written; on failure neither the size nor the output is touched.
template <typename T> OSStatus answer(const T& value, uint32_t* ioDataSize, void* outData) {
    if (!ioDataSize || !outData || *ioDataSize < sizeof(T)) {
        return kAudioFileBadPropertySizeError;
    }
    std::memcpy(outData, &value, sizeof(T));
    *ioDataSize = sizeof(T);
    return au::kNoErr;
}

// Only called with headers that parse accepted. The default branch is MPEG audio, where the layer
// picks the id, and anything but layer 3 or 2 is reported as layer 1.
uint32_t formatIdForFrames(const FrameHeader& h) {
    switch (h.kind) {
    case FrameHeader::Kind::ADTS:
        return kAudioFormatMPEG4AAC;
    case FrameHeader::Kind::AC3:
        return kAudioFormatAC3;
    default:
        return h.layer == 3 ? kAudioFormatMPEGLayer3 : h.layer == 2 ? kAudioFormatMPEGLayer2 : au::fourcc(".mp1");
    }
}

// Reads an MPEG-4 AudioSpecificConfig far enough to tell HE-AAC (SBR, and PS) from plain AAC.
struct AacConfig {
    // With SBR or PS signalled this is the type of the AAC core that follows the extension rate,
    // not the 5 or 29 that announced it.
    uint32_t objectType = 0;
    uint32_t sampleRate = 0;
    // Output rate after SBR, set only when sbr is true; sampleRate is then the rate of the core.
    uint32_t extensionRate = 0;
    uint32_t channels = 0;
    bool sbr = false;
    bool ps = false;
};

// Reads fields from the most significant bit down. The bytes 0x12 0x10 start 00010 0100 0010,
// which gives object type 2, rate index 4 (44100 Hz) and 2 channels. On false, out may already be
// partly filled, so callers must use it only on true. Nothing after the object type is read.
bool readAacConfig(const std::vector<uint8_t>& bytes, AacConfig& out) {
    size_t bit = 0;
    // Returns the next n bits, or -1 when the bytes run out part-way. The signed 64-bit result
    // keeps -1 distinct from every value the bits can form.
    auto take = [&](uint32_t n) -> int64_t {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++bit) {
            if (bit / 8 >= bytes.size()) {
                return -1;
            }
            v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    };
    static constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
    // Index 15 means the rate itself follows in 24 bits; 13 and 14 have no table entry and fail
    // like truncated input.
    auto rate = [&]() -> int64_t {
        const int64_t index = take(4);
        if (index < 0) {
            return -1;
        }
        if (index == 15) {
            return take(24);
        }
        return index < 13 ? kRates[index] : -1;
    };
    // These three reads move one shared bit cursor, so their order is the layout of the config and
    // must not change.
    int64_t type = take(5);
    const int64_t sampleRate = rate();
    const int64_t channels = take(4);
    if (type < 0 || sampleRate <= 0 || channels < 0) {
        return false;
    }
    out.sampleRate = static_cast<uint32_t>(sampleRate);
    out.channels = static_cast<uint32_t>(channels);
    // Types 5 and 29 are wrappers: the extension rate and then the real object type follow. The
    // rate has to be read before the type, because both advance the cursor. A config that ends
    // inside this part is rejected as a whole.
    if (type == 5 || type == 29) {
        out.sbr = true;
        out.ps = type == 29;
        const int64_t extension = rate();
        type = take(5);
        if (extension <= 0 || type < 0) {
            return false;
        }
        out.extensionRate = static_cast<uint32_t>(extension);
    }
    out.objectType = static_cast<uint32_t>(type);
    return true;
}

// FFmpeg reads the header through this, from the bytes that have arrived; the end of them reads as the end.
struct BufferReader {
    // Borrowed, not copied: the vector must outlive the reader and stay unchanged while FFmpeg
    // uses it. openContainer points it at pending_.
    const std::vector<uint8_t>* bytes = nullptr;
    int64_t cursor = 0;

    // Gives at most what is left, so short reads are normal. At or beyond the end it returns
    // AVERROR_EOF, since FFmpeg expects that code and not 0 for the end.
    static int read(void* opaque, uint8_t* buffer, int size) {
        auto& self = *static_cast<BufferReader*>(opaque);
        const int64_t left = static_cast<int64_t>(self.bytes->size()) - self.cursor;
        if (left <= 0) {
            return AVERROR_EOF;
        }
        const int n = static_cast<int>(std::min<int64_t>(left, size));
        std::memcpy(buffer, self.bytes->data() + self.cursor, static_cast<size_t>(n));
        self.cursor += n;
        return n;
    }
    // A target past the last byte is accepted, and the next read then reports the end. SEEK_END is
    // refused along with negative targets, because the final length is unknown.
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto& self = *static_cast<BufferReader*>(opaque);
        if (whence & AVSEEK_SIZE) {
            return -1; // the length of a stream is not known
        }
        whence &= ~AVSEEK_FORCE;
        const int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? self.cursor + offset : -1;
        if (target < 0) {
            return -1;
        }
        self.cursor = target;
        return target;
    }
};

// Internal status, positive so that it differs from the platform's codes used here. parseBytes
// turns it into success before returning: the bytes stay in pending_ and the next call tries
// again.
enum : OSStatus { kNeedMoreBytes = 1 };

} // namespace

AudioFileStream::~AudioFileStream() {
    close();
}

// Both callbacks are required because they are later called without a null check. out is assigned
// only on success, so a failed open leaves the caller's pointer as it was.
OSStatus AudioFileStream::open(void* clientData, PropertyListenerProc listener, PacketsProc packets,
                               uint32_t fileTypeHint, std::unique_ptr<AudioFileStream>& out) {
    if (!listener || !packets) {
        return au::kErrParam;
    }
    if (!FFmpegLibrary::available()) {
        return kAudioFileUnspecifiedError;
    }
    std::unique_ptr<AudioFileStream> stream(new AudioFileStream());
    stream->clientData_ = clientData;
    stream->listener_ = listener;
    stream->packetsProc_ = packets;
    stream->hint_ = fileTypeHint;
    out = std::move(stream);
    return au::kNoErr;
}

// Can be called repeatedly, and the destructor calls it too. Only parseBytes tests closed_, so
// properties and seek still answer from what was learned before closing.
OSStatus AudioFileStream::close() {
    closed_ = true;
    pending_.clear();
    // clear() alone keeps the capacity; this asks for the memory back, which matters because a
    // container's header may have made the buffer large.
    pending_.shrink_to_fit();
    return au::kNoErr;
}

// The flags are a local passed by address to satisfy the callback's signature; whatever the
// listener writes there is dropped.
void AudioFileStream::notify(AudioFilePropertyId id) {
    uint32_t flags = 0;
    listener_(clientData_, this, id, &flags);
}

// Sets mode_, fileType_ and, for frames, kind_. Content beats the hint: a RIFF/WAVE start is a
// container even when the hint says MP3. Twelve bytes are needed because the form type or MP4
// brand sits at bytes 8 to 11.
OSStatus AudioFileStream::decideMode(const uint8_t* p, size_t size) {
    if (size < 12) {
        return kNeedMoreBytes;
    }
    const bool riff = (!std::memcmp(p, "RIFF", 4) || !std::memcmp(p, "RF64", 4)) && !std::memcmp(p + 8, "WAVE", 4);
    const bool form = !std::memcmp(p, "FORM", 4) && (!std::memcmp(p + 8, "AIFF", 4) || !std::memcmp(p + 8, "AIFC", 4));
    const bool caff = !std::memcmp(p, "caff", 4);
    const bool mp4 = !std::memcmp(p + 4, "ftyp", 4);
    if (riff || form || caff || mp4) {
        mode_ = Mode::Container;
        // For MP4 the brand after 'ftyp' chooses the type: "3gp", "3g2" or "M4A" by their first
        // three letters, and any other brand falls back to the general MPEG-4 type.
        fileType_ = riff   ? kAudioFileWAVEType
                    : form ? (!std::memcmp(p + 8, "AIFC", 4) ? kAudioFileAIFCType : kAudioFileAIFFType)
                    : caff ? kAudioFileCAFType
                    : !std::memcmp(p + 8, "3gp", 3) ? kAudioFile3GPType
                    : !std::memcmp(p + 8, "3g2", 3) ? kAudioFile3GP2Type
                    : !std::memcmp(p + 8, "M4A", 3) ? kAudioFileM4AType
                                                    : kAudioFileMPEG4Type;
        return au::kNoErr;
    }
    // A container hint matters only after the signatures above failed. It does not select a
    // reader; it turns unrecognised bytes into an error instead of a search for MPEG frames.
    const bool containerHint = hint_ == kAudioFileWAVEType || hint_ == kAudioFileAIFFType ||
                               hint_ == kAudioFileAIFCType || hint_ == kAudioFileCAFType ||
                               hint_ == kAudioFileM4AType || hint_ == kAudioFileMPEG4Type ||
                               hint_ == kAudioFile3GPType || hint_ == kAudioFile3GP2Type;
    mode_ = Mode::Frames;
    // A frame hint is taken without looking at the bytes. parseFrames then searches for headers of
    // that kind only, so a wrong frame hint yields no packets rather than another format.
    if (hint_ == kAudioFileAAC_ADTSType) {
        kind_ = FrameHeader::Kind::ADTS;
    } else if (hint_ == kAudioFileAC3Type) {
        kind_ = FrameHeader::Kind::AC3;
    } else if (hint_ == kAudioFileMP3Type) {
        kind_ = FrameHeader::Kind::MPEGAudio;
    } else {
        // No hint, or a container hint for bytes that are no container: the first bytes say which frames follow.
        FrameHeader h;
        // The cheap two-byte test comes first, then ADTS before MPEG audio: both of those headers
        // begin with a run of set bits, so the order decides which parser gets the first say.
        if (p[0] == 0x0B && p[1] == 0x77) {
            kind_ = FrameHeader::Kind::AC3;
        } else if (FrameHeader::parse(FrameHeader::Kind::ADTS, p, size, h)) {
            kind_ = FrameHeader::Kind::ADTS;
        } else if (!std::memcmp(p, "ID3", 3) || FrameHeader::parse(FrameHeader::Kind::MPEGAudio, p, size, h)) {
            kind_ = FrameHeader::Kind::MPEGAudio;
        } else if (containerHint) {
            return kAudioFileInvalidFileError;
        } else {
            kind_ = FrameHeader::Kind::MPEGAudio; // framing finds what checks out, or nothing
        }
    }
    fileType_ = kind_ == FrameHeader::Kind::ADTS  ? kAudioFileAAC_ADTSType
                : kind_ == FrameHeader::Kind::AC3 ? kAudioFileAC3Type
                                                  : kAudioFileMP3Type;
    return au::kNoErr;
}

// Stores the format and list before the first notification, since a listener may call getProperty
// from inside the callback. magicCookie_ must be set by the caller beforehand, or its notification
// is left out.
void AudioFileStream::announceFormat(const au::StreamDescription& format,
                                     const std::vector<AudioFormatListItem>& list) {
    format_ = format;
    formatList_ = list;
    notify(kAudioFileStreamPropertyFileFormat);
    notify(kAudioFileStreamPropertyDataFormat);
    if (!formatList_.empty()) {
        notify(kAudioFileStreamPropertyFormatList);
    }
    if (!magicCookie_.empty()) {
        notify(kAudioFileStreamPropertyMagicCookieData);
    }
}

// Adds one whole packet to the batch. In frame mode the first call also fixes the data offset and
// announces readiness; parseContainer has done both before it gets here. absoluteOffset is -1 when
// the position is unknown, as after a discontinuity.
void AudioFileStream::deliver(const uint8_t* bytes, uint32_t size, uint32_t frames, int64_t absoluteOffset) {
    if (dataOffset_ < 0) {
        dataOffset_ = absoluteOffset;
        notify(kAudioFileStreamPropertyDataOffset);
    }
    if (!ready_) {
        ready_ = true;
        notify(kAudioFileStreamPropertyReadyToProducePackets);
    }
    // Builds the table that seek reads. Offsets are relative to the first packet and strictly
    // increasing, so bytes fed a second time from an earlier position add no duplicates. At the
    // size limit the table stops growing but packets are still delivered.
    if (absoluteOffset >= 0 && packetOffsets_.size() < kMaximumIndexedPackets) {
        const int64_t relative = absoluteOffset - dataOffset_;
        if (packetOffsets_.empty() || relative > packetOffsets_.back()) {
            packetOffsets_.push_back(relative);
        }
    }
    packetBytesSeen_ += size;
    maximumPacketSize_ = std::max(maximumPacketSize_, size);
    PacketDescription description;
    // Relative to the batch buffer, not to the stream, so it must be taken before the packet's
    // bytes are appended.
    description.startOffset = static_cast<int64_t>(batch_.size());
    // Zero tells the client to use the format's constant frame count; a per-packet count is given
    // only when the format has none.
    description.variableFramesInPacket = format_.framesPerPacket ? 0 : frames;
    description.dataByteSize = size;
    batch_.insert(batch_.end(), bytes, bytes + size);
    batchDescriptions_.push_back(description);
    if (batch_.size() >= kBatchBytes) {
        flushDelivery();
    }
}

// The client gets pointers into batch_ and batchDescriptions_, which are emptied right after the
// call, so anything it wants to keep must be copied inside the callback. An empty batch makes no
// call.
void AudioFileStream::flushDelivery() {
    if (batchDescriptions_.empty()) {
        return;
    }
    packetsProc_(clientData_, static_cast<uint32_t>(batch_.size()), static_cast<uint32_t>(batchDescriptions_.size()),
                 batch_.data(), batchDescriptions_.data());
    batch_.clear();
    batchDescriptions_.clear();
}

// Input may be cut anywhere, even inside a header or packet, since the unused remainder stays in
// pending_. Zero bytes with a null pointer are allowed and simply run the parser over what is
// pending.
OSStatus AudioFileStream::parseBytes(uint32_t dataByteSize, const void* data, uint32_t flags) {
    if (closed_) {
        return kAudioFileNotOpenError;
    }
    if (dataByteSize > 0 && !data) {
        return au::kErrParam;
    }
    const bool discontinuity = (flags & kAudioFileStreamParseFlagDiscontinuity) != 0;
    // Only frame streams can pick up in the middle, by searching for the next header. For a
    // container the flag has no effect, and the bytes are taken as following on.
    if (discontinuity && mode_ == Mode::Frames) {
        // The bytes do not follow what came before: a partial frame is dropped, and where they sit is unknown.
        pending_.clear();
        // -1 marks the position as unknown, and it stays so: later packets are delivered but no
        // longer enter the offset table.
        pendingOffset_ = -1;
        synced_ = false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    pending_.insert(pending_.end(), bytes, bytes + dataByteSize);
    OSStatus status = au::kNoErr;
    if (mode_ == Mode::Undecided) {
        status = decideMode(pending_.data(), pending_.size());
        if (status == kNeedMoreBytes) {
            return au::kNoErr;
        }
        if (status != au::kNoErr) {
            return status;
        }
    }
    status = mode_ == Mode::Frames ? parseFrames(discontinuity) : parseContainer();
    // Flushing on every call, even when parsing failed, means no batch is held over: packets
    // completed by these bytes reach the client before parseBytes returns.
    flushDelivery();
    return status == kNeedMoreBytes ? au::kNoErr : status;
}

// Cuts self-framed audio. pos moves over pending_ and the used part is erased once at the end,
// because p points into the vector and erasing inside the loop would shift the bytes beneath it.
OSStatus AudioFileStream::parseFrames(bool /*discontinuity*/) {
    size_t pos = 0;
    const uint8_t* p = pending_.data();
    const size_t size = pending_.size();
    // Turns an index in pending_ into a stream position, passing on the unknown state as -1.
    auto absolute = [&](size_t at) { return pendingOffset_ < 0 ? int64_t(-1) : pendingOffset_ + int64_t(at); };
    // An ID3v2 tag before the first frame is skipped whole (its size is in its header).
    if (!headerSeen_ && pendingOffset_ == 0 && size >= 10 && !std::memcmp(p, "ID3", 3)) {
        // The tag size holds 7 bits per byte. Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, plus
        // the 10-byte tag header makes 267, and a footer, if flagged, adds 10 more.
        const uint32_t tagBytes = 10 +
                                  ((p[6] & 0x7Fu) << 21 | (p[7] & 0x7Fu) << 14 | (p[8] & 0x7Fu) << 7 | (p[9] & 0x7Fu)) +
                                  ((p[5] & 0x10) ? 10 : 0);
        skipTag_ = tagBytes;
    }
    // The tag may be longer than the bytes at hand, so the remainder is carried in skipTag_ to
    // later calls. Skipping a counted length keeps sync patterns inside the tag, such as in cover
    // art, from being taken for frames.
    if (skipTag_ > 0) {
        const size_t skip = std::min<size_t>(skipTag_, size);
        skipTag_ -= skip;
        pos = skip;
    }
    while (size - pos >= 8) {
        FrameHeader h;
        // After the first accepted header, later ones must also describe the same stream, which
        // rejects chance matches in damaged data. A mismatch drops sync and moves on by one byte,
        // so the search misses no start position.
        if (!FrameHeader::parse(kind_, p + pos, size - pos, h) || (headerSeen_ && !h.sameStreamAs(streamHeader_))) {
            synced_ = false;
            ++pos;
            continue;
        }
        if (size - pos < h.frameBytes) {
            break; // the rest of the frame is still to come
        }
        if (!synced_) {
            // Resynchronising: a frame counts only when another of the same stream follows right after it.
            if (size - pos < h.frameBytes + 8) {
                break;
            }
            FrameHeader next;
            if (!FrameHeader::parse(kind_, p + pos + h.frameBytes, size - pos - h.frameBytes, next) ||
                !next.sameStreamAs(h)) {
                ++pos;
                continue;
            }
            synced_ = true;
        }
        // Runs once per stream, for the first confirmed frame. The format is announced here,
        // before deliver signals readiness, so clients know the format when packets start.
        if (!headerSeen_) {
            headerSeen_ = true;
            streamHeader_ = h;
            bitRate_ = h.bitRate;
            au::StreamDescription format;
            format.sampleRate = h.sampleRate;
            format.formatId = formatIdForFrames(h);
            format.formatFlags = h.kind == FrameHeader::Kind::ADTS ? h.profile : 0;
            format.framesPerPacket = h.framesPerPacket;
            format.channelsPerFrame = h.channels;
            std::vector<AudioFormatListItem> list;
            // ADTS gets a format list with just this entry; the other kinds send no list
            // notification, and getProperty builds a one-item list for them on request.
            if (h.kind == FrameHeader::Kind::ADTS) {
                list.push_back(AudioFormatListItem{format, 0});
            }
            // A limit by kind, so clients can size buffers before packets have been measured.
            packetSizeUpperBound_ = h.kind == FrameHeader::Kind::ADTS  ? 8191
                                    : h.kind == FrameHeader::Kind::AC3 ? 3840
                                                                       : 2881;
            announceFormat(format, list);
            notify(kAudioFileStreamPropertyPacketSizeUpperBound);
            if (bitRate_) {
                notify(kAudioFileStreamPropertyBitRate);
            }
            // An encoder's info frame (Xing or Info) carries counts, not sound.
            if (h.kind == FrameHeader::Kind::MPEGAudio && h.layer == 3) {
                // The info tag sits where the sound data would start, after the 4-byte header and
                // the side information, whose size depends on MPEG version and channels. For 44100
                // Hz stereo that is 4 + 32 = 36 bytes into the frame, and the frame must hold at
                // least 52 bytes for the tag to be read.
                const bool mpeg1 = h.sampleRate >= 32000;
                const size_t side = mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
                const uint8_t* tag = p + pos + 4 + side;
                if (4 + side + 16 <= h.frameBytes && (!std::memcmp(tag, "Xing", 4) || !std::memcmp(tag, "Info", 4))) {
                    const uint32_t tagFlags = be32(tag + 4);
                    // The fields are optional and packed: each exists only if its flag is set. The
                    // byte count is at 12 when the packet count is present and at 8 when it is
                    // not, hence the running position.
                    size_t at = 8;
                    if (tagFlags & 1) {
                        packetCount_ = be32(tag + at);
                        at += 4;
                        notify(kAudioFileStreamPropertyAudioDataPacketCount);
                    }
                    if ((tagFlags & 2) && 4 + side + at + 4 <= h.frameBytes) {
                        dataByteCount_ = be32(tag + at);
                        notify(kAudioFileStreamPropertyAudioDataByteCount);
                    }
                    // Passing over the frame without deliver keeps it out of the packet table and
                    // makes the data offset point at the first frame of sound.
                    pos += h.frameBytes;
                    continue;
                }
            }
        }
        deliver(p + pos, h.frameBytes, h.framesPerPacket, absolute(pos));
        pos += h.frameBytes;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
    // Moves with the erase so that it keeps naming the first pending byte; an unknown position
    // must stay -1 and not start counting.
    if (pendingOffset_ >= 0) {
        pendingOffset_ += static_cast<int64_t>(pos);
    }
    return au::kNoErr;
}

// Reads the header from pending_ with FFmpeg and fills in format, cookie, packet table, counts and
// tags. Nothing of FFmpeg's survives the call: packets are later cut from pending_ by the table.
// Returns kNeedMoreBytes when the header cannot be read yet, and parseContainer then tries again
// with more input.
OSStatus AudioFileStream::openContainer() {
    BufferReader reader;
    reader.bytes = &pending_;
    constexpr int kIoBuffer = 4096;
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    AVIOContext* io =
        avio_alloc_context(ioBuffer, kIoBuffer, 0, &reader, &BufferReader::read, nullptr, &BufferReader::seek);
    AVFormatContext* format = avformat_alloc_context();
    if (!io || !format) {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(format);
        return au::kErrMemFull;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Duplicated with av_strdup because the context owns the string and frees it with its own
    // allocator.
    format->format_whitelist = av_strdup("wav,w64,aiff,caf,mov,mp4,m4a,3gp,3g2,mj2");
    MediaReadBudget budget;
    budget.install(format);
    // The first bytes already said which container this is; probing again would let a RIFF file that also carries
    // an MP4 'ftyp' reach the MP4 reader, which would trust the RIFF size as its first box's.
    const char* container = fileType_ == kAudioFileWAVEType                                      ? "wav"
                            : fileType_ == kAudioFileAIFFType || fileType_ == kAudioFileAIFCType ? "aiff"
                            : fileType_ == kAudioFileCAFType                                     ? "caf"
                                                                                                 : "mov";
    // Stands if opening fails, so a failure counts as too little data. Retrying ends when the
    // pending bytes pass kMaximumHeaderBytes.
    OSStatus status = kNeedMoreBytes;
    if (avformat_open_input(&format, nullptr, av_find_input_format(container), nullptr) >= 0) {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0) {
            status = kAudioFileUnsupportedDataFormatError;
        } else {
            AVStream* stream = format->streams[index];
            const AVCodecParameters& cp = *stream->codecpar;
            // Whole bytes per sample only: the packets are cut by frame size, which must not be zero.
            const bool pcm = cp.codec_id >= AV_CODEC_ID_PCM_S16LE && cp.codec_id < AV_CODEC_ID_ADPCM_IMA_QT &&
                             av_get_bits_per_sample(cp.codec_id) >= 8;
            // A stream without a rate or channels is refused here, before these values are used as
            // divisors and factors below.
            if (cp.sample_rate <= 0 || cp.ch_layout.nb_channels <= 0 ||
                cp.ch_layout.nb_channels > static_cast<int>(kMaximumChannels)) {
                status = kAudioFileUnsupportedDataFormatError;
            } else {
                status = au::kNoErr;
                au::StreamDescription f;
                f.sampleRate = cp.sample_rate;
                f.channelsPerFrame = static_cast<uint32_t>(cp.ch_layout.nb_channels);
                std::vector<AudioFormatListItem> list;
                if (cp.extradata && cp.extradata_size > 0 && cp.extradata_size <= int(kMaximumPacketBytes)) {
                    magicCookie_.assign(cp.extradata, cp.extradata + cp.extradata_size);
                }
                if (pcm) {
                    const AVCodecDescriptor* d = avcodec_descriptor_get(cp.codec_id);
                    const std::string name = d ? d->name : "";
                    const auto bits = static_cast<uint32_t>(av_get_bits_per_sample(cp.codec_id));
                    f.formatId = au::kFormatLinearPCM;
                    f.formatFlags =
                        au::kFormatFlagIsPacked |
                        (name.rfind("pcm_f", 0) == 0 ? au::kFormatFlagIsFloat : au::kFormatFlagIsSignedInteger) |
                        (name.size() > 2 && name.compare(name.size() - 2, 2, "be") == 0 ? au::kFormatFlagIsBigEndian
                                                                                        : 0);
                    // Every PCM name without "pcm_f" was marked signed above; plain 8-bit unsigned
                    // is corrected here.
                    if (bits == 8 && name == "pcm_u8") {
                        f.formatFlags &= ~au::kFormatFlagIsSignedInteger;
                    }
                    f.bitsPerChannel = bits;
                    // PCM packets are single frames: 16-bit stereo gives 16 / 8 * 2 = 4 bytes for
                    // both frame and packet.
                    f.bytesPerFrame = f.bytesPerPacket = bits / 8 * f.channelsPerFrame;
                    f.framesPerPacket = 1;
                    pcmContainer_ = true;
                    pcmBytesPerFrame_ = f.bytesPerFrame;
                    // Whatever extradata the header carried is not offered for PCM, so clients see
                    // no cookie property.
                    magicCookie_.clear();
                    // The first packet's position is where the samples start.
                    AVPacket* packet = av_packet_alloc();
                    if (av_read_frame(format, packet) >= 0 && packet->pos >= 0) {
                        dataOffset_ = packet->pos;
                        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
                            const int64_t frames =
                                av_rescale_q(stream->duration, stream->time_base, AVRational{1, cp.sample_rate});
                            // The header may claim any length: one no file could hold stays unknown.
                            if (frames >= 0 && frames <= (INT64_MAX - dataOffset_) / pcmBytesPerFrame_) {
                                dataByteCount_ = frames * pcmBytesPerFrame_;
                                pcmDataEnd_ = dataOffset_ + dataByteCount_;
                            }
                        }
                    } else {
                        // Without a readable first packet the start of the samples is unknown.
                        // Nothing has been announced at this point, so the whole read can be
                        // repeated.
                        status = kNeedMoreBytes;
                    }
                    av_packet_free(&packet);
                } else {
                    switch (cp.codec_id) {
                    case AV_CODEC_ID_AAC: {
                        f.formatId = kAudioFormatMPEG4AAC;
                        // Stays as the answer when the config cannot be read, together with the
                        // container's rate and channels.
                        f.framesPerPacket = 1024;
                        AacConfig config;
                        if (readAacConfig(magicCookie_, config)) {
                            f.formatFlags = config.objectType;
                            f.sampleRate = config.sampleRate;
                            // For a mono 22050 Hz core extended to 44100 Hz with PS, the list is
                            // v2 (44100 Hz, 2048 frames, 2 channels), HE (44100 Hz, 2048 frames)
                            // and AAC (22050 Hz, 1024 frames). Rate and frame count double
                            // together, so a packet lasts equally long in all three. The announced
                            // data format remains the core.
                            if (config.sbr) {
                                // The richest format first: the platform's list puts HE-AAC v2, then HE-AAC, then
                                // the AAC core.
                                au::StreamDescription he = f;
                                he.sampleRate = config.extensionRate;
                                he.framesPerPacket = 2048;
                                if (config.ps) {
                                    au::StreamDescription v2 = he;
                                    v2.formatId = kAudioFormatMPEG4AAC_HE_V2;
                                    v2.formatFlags = 29;
                                    v2.channelsPerFrame = 2;
                                    list.push_back({v2, 0});
                                }
                                he.formatId = kAudioFormatMPEG4AAC_HE;
                                he.formatFlags = 5;
                                list.push_back({he, 0});
                            }
                        }
                        list.push_back({f, 0});
                        break;
                    }
                    case AV_CODEC_ID_ALAC:
                        f.formatId = kAudioFormatAppleLossless;
                        f.framesPerPacket = cp.frame_size > 0 ? static_cast<uint32_t>(cp.frame_size) : 4096;
                        break;
                    case AV_CODEC_ID_MP3:
                        f.formatId = kAudioFormatMPEGLayer3;
                        f.framesPerPacket = 1152;
                        break;
                    case AV_CODEC_ID_AC3:
                        f.formatId = kAudioFormatAC3;
                        f.framesPerPacket = 1536;
                        break;
                    case AV_CODEC_ID_FLAC:
                        // framesPerPacket stays 0 here, so the descriptions carry a per-packet
                        // value, which is also 0 for these container packets.
                        f.formatId = kAudioFormatFLAC;
                        break;
                    default:
                        status = kAudioFileUnsupportedDataFormatError;
                        break;
                    }
                    const int entries = avformat_index_get_entries_count(stream);
                    if (status == au::kNoErr && entries <= 0) {
                        status = kAudioFileUnsupportedDataFormatError; // fragmented files are not read as streams
                    }
                    for (int i = 0; status == au::kNoErr && i < entries; ++i) {
                        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
                        // The table comes from the file, so each entry is checked before use:
                        // parseContainer computes ranges from it and waits for that many bytes.
                        // One bad entry rejects the file.
                        if (!entry || entry->pos < 0 || entry->size <= 0 ||
                            static_cast<uint32_t>(entry->size) > kMaximumPacketBytes ||
                            containerPackets_.size() >= kMaximumIndexedPackets) {
                            status = kAudioFileInvalidFileError;
                            break;
                        }
                        containerPackets_.push_back(
                            {entry->pos, static_cast<uint32_t>(entry->size), f.framesPerPacket});
                    }
                    if (status == au::kNoErr) {
                        packetCount_ = static_cast<int64_t>(containerPackets_.size());
                        // Bytes arrive in file order and parseContainer walks the table once, so
                        // it must be sorted by position. It also makes the front entry the data
                        // offset.
                        std::sort(
                            containerPackets_.begin(), containerPackets_.end(),
                            [](const ContainerPacket& a, const ContainerPacket& b) { return a.position < b.position; });
                        dataByteCount_ = 0;
                        // Sums only the audio packets, so interleaved data of other tracks is not
                        // counted.
                        for (const ContainerPacket& packet : containerPackets_) {
                            dataByteCount_ += packet.size;
                        }
                    }
                }
                if (status == au::kNoErr) {
                    const AVDictionaryEntry* tag = nullptr;
                    while ((tag = av_dict_get(format->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) &&
                           info_.size() < kMaximumInfoEntries) {
                        info_[tag->key] = std::string(tag->value).substr(0, kMaximumInfoValueBytes);
                    }
                    // Counts and tags are already stored at this point, so a listener told of the
                    // format can read them too. Ready is signalled later, by parseContainer.
                    announceFormat(f, list);
                    if (!info_.empty()) {
                        notify(kAudioFileStreamPropertyInfoDictionary);
                    }
                    if (packetCount_ >= 0) {
                        notify(kAudioFileStreamPropertyAudioDataPacketCount);
                    }
                    if (dataByteCount_ >= 0) {
                        notify(kAudioFileStreamPropertyAudioDataByteCount);
                    }
                }
            }
        }
    }
    // The custom I/O context is not closed with the format context, so it is released separately
    // afterwards. The buffer is freed through io->buffer because FFmpeg may have replaced the one
    // allocated above. A failed open has already set format to null, which this call accepts.
    avformat_close_input(&format);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    return status;
}

// Walks the chunks or boxes itself to tell whether FFmpeg would find a whole header, which avoids
// a full open attempt for each small piece of input. It relies on pending_ still starting at the
// file's first byte, which holds because parseContainer erases nothing until the header is read.
bool AudioFileStream::containerHeaderComplete() const {
    const uint8_t* p = pending_.data();
    const size_t size = pending_.size();
    auto le32 = [&](size_t at) {
        return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
    };
    auto be64 = [&](size_t at) { return uint64_t(be32(p + at)) << 32 | be32(p + at + 4); };
    // How many bytes of sound must follow the data chunk's start before the header is read: a frame's worth.
    constexpr uint64_t kSomeData = 64;
    if (fileType_ == kAudioFileWAVEType) {
        bool format = false;
        // With a 16-byte "fmt " chunk at 12 the next chunk starts at 12 + 8 + 16 = 36. If that is
        // "data", the header counts as complete at 36 + 8 + 64 = 108 bytes. The 64-bit position
        // keeps a large 32-bit length from wrapping.
        for (uint64_t at = 12; at + 8 <= size;) {
            const uint64_t length = le32(static_cast<size_t>(at) + 4);
            if (!std::memcmp(p + at, "data", 4)) {
                return format && at + 8 + kSomeData <= size;
            }
            if (!std::memcmp(p + at, "fmt ", 4)) {
                format = at + 8 + length <= size;
            }
            // Chunks are padded to an even length, and the pad byte is not part of the stated
            // length.
            at += 8 + length + (length & 1);
        }
        return false;
    }
    if (fileType_ == kAudioFileAIFFType || fileType_ == kAudioFileAIFCType) {
        bool common = false;
        for (uint64_t at = 12; at + 8 <= size;) {
            const uint64_t length = be32(p + at + 4);
            if (!std::memcmp(p + at, "SSND", 4)) {
                // 16 and not 8: the SSND chunk has two more 4-byte fields between its header and
                // the samples.
                return common && at + 16 + kSomeData <= size;
            }
            if (!std::memcmp(p + at, "COMM", 4)) {
                common = at + 8 + length <= size;
            }
            at += 8 + length + (length & 1);
        }
        return false;
    }
    if (fileType_ == kAudioFileCAFType) {
        bool description = false;
        // CAF has an 8-byte file header, 12-byte chunk headers with 64-bit lengths, and no
        // padding. The data chunk begins with a 4-byte edit count, hence 16 below.
        for (uint64_t at = 8; at + 12 <= size;) {
            const uint64_t length = be64(static_cast<size_t>(at) + 4);
            if (!std::memcmp(p + at, "data", 4)) {
                return description && at + 16 + kSomeData <= size;
            }
            if (!std::memcmp(p + at, "desc", 4)) {
                description = at + 12 + length <= size;
            }
            // Such a chunk could not fit within the header limit anyway, and stopping here keeps
            // the 64-bit sum below from wrapping.
            if (length > kMaximumHeaderBytes) {
                return false;
            }
            at += 12 + length;
        }
        return false;
    }
    // MPEG-4: the movie box, wherever it is, holds everything about the packets.
    for (uint64_t at = 0; at + 8 <= size;) {
        uint64_t length = be32(p + at);
        uint64_t header = 8;
        // A 32-bit length of 1 means that the real length follows the type as 64 bits, making the
        // box header 16 bytes.
        if (length == 1) {
            if (at + 16 > size) {
                return false;
            }
            length = be64(static_cast<size_t>(at) + 8);
            header = 16;
        }
        if (length == 0 || length < header) {
            return false; // a box to the end, or a damaged one: wait for the size limit
        }
        // The box must have arrived to its end. When it comes after the media data, that data is
        // held in pending_ until then and counts towards the header limit.
        if (!std::memcmp(p + at + 4, "moov", 4)) {
            return at + length <= size;
        }
        at += length;
    }
    return false;
}

OSStatus AudioFileStream::parseContainer() {
    // True until openContainer has announced a format; from then on each call goes straight to
    // cutting packets.
    if (!ready_ && nextContainerPacket_ == 0 && format_.formatId == 0) {
        if (pending_.size() > kMaximumHeaderBytes) {
            return kAudioFileInvalidFileError;
        }
        if (!containerHeaderComplete()) {
            return kNeedMoreBytes;
        }
        const OSStatus status = openContainer();
        if (status == kNeedMoreBytes) {
            return status;
        }
        if (status != au::kNoErr) {
            return status;
        }
        if (containerPackets_.empty() && !pcmContainer_) {
            return kAudioFileUnsupportedDataFormatError;
        }
        // The compressed case takes the lowest packet position; for PCM openContainer has already
        // set the offset from the first packet it read.
        if (!containerPackets_.empty()) {
            dataOffset_ = containerPackets_.front().position;
        }
        notify(kAudioFileStreamPropertyDataOffset);
        ready_ = true;
        notify(kAudioFileStreamPropertyReadyToProducePackets);
    }
    // Positions from here on are file offsets, and subtracting pendingOffset_ turns them into
    // indexes. keepFrom is the first byte that later calls still need.
    const int64_t end = pendingOffset_ + static_cast<int64_t>(pending_.size());
    int64_t keepFrom = end;
    if (pcmContainer_) {
        // PCM goes to the client straight from pending_, without batching and without
        // descriptions, since all packets are one frame. With 4-byte frames, data at 44 and 1002
        // bytes pending, 958 / 4 gives 239 frames; keepFrom is 1000 and the 2 bytes of the split
        // frame wait.
        const int64_t from = std::max(dataOffset_, pendingOffset_);
        const int64_t limit = pcmDataEnd_ >= 0 ? std::min(end, pcmDataEnd_) : end;
        const int64_t frames = limit > from ? (limit - from) / pcmBytesPerFrame_ : 0;
        if (frames > 0) {
            const uint8_t* start = pending_.data() + (from - pendingOffset_);
            const auto bytes = static_cast<uint32_t>(frames * pcmBytesPerFrame_);
            packetsProc_(clientData_, bytes, static_cast<uint32_t>(frames), start, nullptr);
            maximumPacketSize_ = pcmBytesPerFrame_;
        }
        keepFrom = from + frames * pcmBytesPerFrame_;
    } else {
        while (nextContainerPacket_ < containerPackets_.size()) {
            const ContainerPacket& packet = containerPackets_[nextContainerPacket_];
            if (packet.position < pendingOffset_) {
                ++nextContainerPacket_; // its bytes went by before the header was whole
                continue;
            }
            // Packets are delivered whole and in order, so an incomplete one stops the loop until
            // the rest arrives.
            if (packet.position + packet.size > end) {
                break;
            }
            deliver(pending_.data() + (packet.position - pendingOffset_), packet.size, packet.frames, packet.position);
            ++nextContainerPacket_;
        }
        // Bytes between packets are dropped as early as possible. With input up to 5200, a next
        // packet at 5000 keeps 200 bytes, while one at 9000 keeps none.
        keepFrom = nextContainerPacket_ < containerPackets_.size()
                       ? std::min(end, containerPackets_[nextContainerPacket_].position)
                       : end;
    }
    keepFrom = std::max(keepFrom, pendingOffset_);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(keepFrom - pendingOffset_));
    pendingOffset_ = keepFrom;
    return au::kNoErr;
}

// Tells sizes without checking most values, so getProperty can still refuse a property that has a
// size here but no value yet. Both outputs are optional, and no property is writable.
OSStatus AudioFileStream::getPropertyInfo(AudioFilePropertyId id, uint32_t* outDataSize, bool* outWritable) {
    uint32_t size = 0;
    switch (id) {
    case kAudioFileStreamPropertyReadyToProducePackets:
    case kAudioFileStreamPropertyFileFormat:
    case kAudioFileStreamPropertyMaximumPacketSize:
    case kAudioFileStreamPropertyPacketSizeUpperBound:
    case kAudioFileStreamPropertyBitRate:
        size = 4;
        break;
    case kAudioFileStreamPropertyDataFormat:
        size = sizeof(au::StreamDescription);
        break;
    case kAudioFileStreamPropertyFormatList:
        // Depends on the stream: several items for HE-AAC, one for plain AAC.
        size = static_cast<uint32_t>(formatList_.size() * sizeof(AudioFormatListItem));
        break;
    case kAudioFileStreamPropertyMagicCookieData:
        if (magicCookie_.empty()) {
            return kAudioFileUnsupportedPropertyError;
        }
        size = static_cast<uint32_t>(magicCookie_.size());
        break;
    case kAudioFileStreamPropertyAudioDataByteCount:
    case kAudioFileStreamPropertyAudioDataPacketCount:
    case kAudioFileStreamPropertyDataOffset:
        size = 8;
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

// Values that are not known yet answer kAudioFileUnsupportedPropertyError, with negative counts
// and offsets or a zero type, id or rate as the mark for unknown. A client can ask again after the
// matching notification.
OSStatus AudioFileStream::getProperty(AudioFilePropertyId id, uint32_t* ioDataSize, void* outData) {
    switch (id) {
    case kAudioFileStreamPropertyReadyToProducePackets:
        return answer(uint32_t{ready_ ? 1u : 0u}, ioDataSize, outData);
    case kAudioFileStreamPropertyFileFormat:
        return fileType_ ? answer(fileType_, ioDataSize, outData) : kAudioFileUnsupportedPropertyError;
    case kAudioFileStreamPropertyDataFormat:
        return format_.formatId ? answer(format_, ioDataSize, outData) : kAudioFileUnsupportedPropertyError;
    case kAudioFileStreamPropertyFormatList: {
        std::vector<AudioFormatListItem> list = formatList_;
        if (list.empty() && format_.formatId) {
            list.push_back({format_, 0});
        }
        const auto bytes = static_cast<uint32_t>(list.size() * sizeof(AudioFormatListItem));
        if (!ioDataSize || !outData || *ioDataSize < sizeof(AudioFormatListItem)) {
            return kAudioFileBadPropertySizeError;
        }
        // Rounds the room down to whole items, so space for two and a half items receives the
        // first two. As the richest format comes first, a short buffer loses the plainer ones.
        const uint32_t n = std::min(bytes, *ioDataSize / uint32_t(sizeof(AudioFormatListItem)) *
                                               uint32_t(sizeof(AudioFormatListItem)));
        std::memcpy(outData, list.data(), n);
        *ioDataSize = n;
        return au::kNoErr;
    }
    case kAudioFileStreamPropertyMagicCookieData: {
        if (magicCookie_.empty()) {
            return kAudioFileUnsupportedPropertyError;
        }
        // Unlike the format list, a cookie is all or nothing, since part of it would be useless to
        // a decoder.
        if (!ioDataSize || !outData || *ioDataSize < magicCookie_.size()) {
            return kAudioFileBadPropertySizeError;
        }
        std::memcpy(outData, magicCookie_.data(), magicCookie_.size());
        *ioDataSize = static_cast<uint32_t>(magicCookie_.size());
        return au::kNoErr;
    }
    case kAudioFileStreamPropertyAudioDataByteCount:
        return dataByteCount_ >= 0 ? answer(static_cast<uint64_t>(dataByteCount_), ioDataSize, outData)
                                   : kAudioFileUnsupportedPropertyError;
    case kAudioFileStreamPropertyAudioDataPacketCount:
        return packetCount_ >= 0 ? answer(static_cast<uint64_t>(packetCount_), ioDataSize, outData)
                                 : kAudioFileUnsupportedPropertyError;
    case kAudioFileStreamPropertyDataOffset:
        return dataOffset_ >= 0 ? answer(dataOffset_, ioDataSize, outData) : kAudioFileUnsupportedPropertyError;
    case kAudioFileStreamPropertyMaximumPacketSize:
        // The largest packet delivered so far, so it can grow while the stream is read.
        return answer(maximumPacketSize_, ioDataSize, outData);
    case kAudioFileStreamPropertyPacketSizeUpperBound:
        // Containers set no bound of their own, so they fall back to the largest packet seen.
        return answer(packetSizeUpperBound_ ? packetSizeUpperBound_ : maximumPacketSize_, ioDataSize, outData);
    case kAudioFileStreamPropertyBitRate:
        return bitRate_ ? answer(bitRate_, ioDataSize, outData) : kAudioFileUnsupportedPropertyError;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
}

// Only answers where a packet starts, relative to the data offset; parser state is left alone. The
// sources are tried from exact to estimated: constant packet size, container table, offsets
// recorded so far, and last the average. Readiness is required because the format and data offset
// are not settled before it.
OSStatus AudioFileStream::seek(int64_t packetOffset, int64_t* outDataByteOffset, uint32_t* ioFlags) {
    if (!outDataByteOffset || !ioFlags || packetOffset < 0) {
        return au::kErrParam;
    }
    if (!ready_) {
        return kAudioFileUnspecifiedError;
    }
    *ioFlags = 0;
    // Constant packet size, as with PCM: packet 1000 of 4-byte frames is at 4000. The number is
    // not compared with the packet count.
    if (format_.bytesPerPacket > 0) {
        *outDataByteOffset = packetOffset * format_.bytesPerPacket;
        return au::kNoErr;
    }
    if (!containerPackets_.empty()) {
        // The container's table is complete, so a number beyond it is an error and not a case for
        // estimating.
        if (packetOffset >= static_cast<int64_t>(containerPackets_.size())) {
            return kAudioFileInvalidPacketOffsetError;
        }
        *outDataByteOffset = containerPackets_[static_cast<size_t>(packetOffset)].position - dataOffset_;
        return au::kNoErr;
    }
    if (packetOffset < static_cast<int64_t>(packetOffsets_.size())) {
        *outDataByteOffset = packetOffsets_[static_cast<size_t>(packetOffset)];
        return au::kNoErr;
    }
    if (packetOffsets_.empty()) {
        return kAudioFileUnspecifiedError;
    }
    // With 100 offsets recorded and 41800 bytes seen the average is 418, so packet 1000 is placed
    // at 418000. The flag tells the caller that this may fall inside a packet. The empty table was
    // ruled out above, which keeps the divisor from being zero.
    const double average = static_cast<double>(packetBytesSeen_) / static_cast<double>(packetOffsets_.size());
    *outDataByteOffset = static_cast<int64_t>(average * static_cast<double>(packetOffset));
    *ioFlags = kAudioFileStreamSeekFlagOffsetIsEstimated;
    return au::kNoErr;
}

} // namespace media
