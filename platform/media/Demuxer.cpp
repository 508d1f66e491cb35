/*
 * Opens a media file through FFmpeg, describes its best audio stream in the platform's own terms
 * and hands out its packets one at a time. open() builds the object in a fixed order: it attaches
 * the read budget, opens and analyses the container, picks the stream, lets describe() fill info_,
 * and runs countLength() when the length is still a guess. Reading, counting and indexing share
 * one FFmpeg context, one packet and one file position, so each of them disturbs the others;
 * countLength() and a successful buildIndex() therefore go back to frame 0. Seeking and packet
 * durations convert between stream time and frames with the sample rate describe() stored.
 */
#include "platform/media/Demuxer.h"

#include "platform/media/FFmpegLibrary.h"
#include "platform/media/Mp3EncoderGap.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {
namespace {

// Only the two HE profiles get an id of their own; any other AAC profile, an unknown one included,
// reads as plain AAC. PCM of a fixed sample size does not come here, since describe() handles it
// first.
uint32_t formatIdForCodec(const AVCodecParameters& p) {
    switch (p.codec_id) {
    case AV_CODEC_ID_MP3:
        return kAudioFormatMPEGLayer3;
    case AV_CODEC_ID_MP2:
        return kAudioFormatMPEGLayer2;
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM:
        if (p.profile == FF_PROFILE_AAC_HE) {
            return kAudioFormatMPEG4AAC_HE;
        }
        if (p.profile == FF_PROFILE_AAC_HE_V2) {
            return kAudioFormatMPEG4AAC_HE_V2;
        }
        return kAudioFormatMPEG4AAC;
    case AV_CODEC_ID_AC3:
        return kAudioFormatAC3;
    case AV_CODEC_ID_EAC3:
        return kAudioFormatEnhancedAC3;
    case AV_CODEC_ID_FLAC:
        return kAudioFormatFLAC;
    case AV_CODEC_ID_ALAC:
        return kAudioFormatAppleLossless;
    case AV_CODEC_ID_OPUS:
        return kAudioFormatOpus;
    case AV_CODEC_ID_VORBIS:
        return kAudioFormatVorbis;
    default:
        return au::fourcc("????");
    }
}

// Where a channel of FFmpeg's sits, by the platform's labels. Side and back pairs both read as the surround pair
// unless the layout has both, when the back pair is the rear one.
uint32_t labelForChannel(AVChannel channel, bool hasSidePair) {
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
        return au::kChannelLabelLeft;
    case AV_CHAN_FRONT_RIGHT:
        return au::kChannelLabelRight;
    case AV_CHAN_FRONT_CENTER:
        return au::kChannelLabelCenter;
    case AV_CHAN_LOW_FREQUENCY:
        return au::kChannelLabelLFEScreen;
    case AV_CHAN_BACK_LEFT:
        return hasSidePair ? au::kChannelLabelRearSurroundLeft : au::kChannelLabelLeftSurround;
    case AV_CHAN_BACK_RIGHT:
        return hasSidePair ? au::kChannelLabelRearSurroundRight : au::kChannelLabelRightSurround;
    case AV_CHAN_SIDE_LEFT:
        return au::kChannelLabelLeftSurround;
    case AV_CHAN_SIDE_RIGHT:
        return au::kChannelLabelRightSurround;
    case AV_CHAN_FRONT_LEFT_OF_CENTER:
        return au::kChannelLabelLeftCenter;
    case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        return au::kChannelLabelRightCenter;
    case AV_CHAN_BACK_CENTER:
        return au::kChannelLabelCenterSurround;
    default:
        return au::kChannelLabelUnknown;
    }
}

// An unspecified order gives a channel count but no positions, so one and two channels are taken
// as mono and stereo, and more become a discrete layout whose tag carries the count in its low
// bits: six channels give the tag with 6 or-ed in. Otherwise each channel is labelled in stream
// order.
au::ChannelLayout layoutOf(const AVChannelLayout& layout) {
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        if (layout.nb_channels == 1) {
            return au::ChannelLayout(au::kChannelLayoutTagMono);
        }
        if (layout.nb_channels == 2) {
            return au::ChannelLayout(au::kChannelLayoutTagStereo);
        }
        return au::ChannelLayout(au::kChannelLayoutTagDiscreteInOrder | static_cast<uint32_t>(layout.nb_channels));
    }
    // The left side channel stands for the pair; the index is negative when the layout lacks it.
    const bool hasSide = av_channel_layout_index_from_channel(&layout, AV_CHAN_SIDE_LEFT) >= 0;
    std::vector<uint32_t> labels;
    for (int i = 0; i < layout.nb_channels; ++i) {
        labels.push_back(
            labelForChannel(av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i)), hasSide));
    }
    return Demuxer::layoutForLabels(labels);
}

} // namespace

// Finds a standard tag for labels in exactly this order, so {1, 2, 3, 4, 5, 6} becomes 5.1 A while
// {1, 3, 2, 5, 6, 4} becomes 5.1 C. Any other order or set keeps its explicit label list, because
// a tag that nearly fits would send channels to the wrong speakers.
au::ChannelLayout Demuxer::layoutForLabels(const std::vector<uint32_t>& labels) {
    struct Known {
        uint32_t tag;
        std::vector<uint32_t> labels;
    };
    static const Known kKnown[] = {
        {au::kChannelLayoutTagMono, {au::kChannelLabelCenter}}, {au::kChannelLayoutTagStereo, {1, 2}},
        {au::kChannelLayoutTagMPEG_5_1_A, {1, 2, 3, 4, 5, 6}},  {au::kChannelLayoutTagMPEG_5_1_B, {1, 2, 5, 6, 3, 4}},
        {au::kChannelLayoutTagMPEG_5_1_C, {1, 3, 2, 5, 6, 4}},  {au::kChannelLayoutTagMPEG_5_1_D, {3, 1, 2, 5, 6, 4}},
    };
    for (const Known& known : kKnown) {
        if (known.labels == labels) {
            return au::ChannelLayout(known.tag);
        }
    }
    return au::ChannelLayout::fromLabels(labels);
}

// Picks the demuxer from the first 12 bytes where the signature is unambiguous. Null is no error:
// open() passes it on, and FFmpeg then probes the content itself.
const AVInputFormat* Demuxer::containerNamedBy(const std::string& path) {
    uint8_t p[12] = {};
    // O_NONBLOCK keeps the open from waiting for a writer if the path names a FIFO; the check on
    // the descriptor then turns such a file away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t n = regular ? ::pread(fd, p, sizeof p, 0) : 0;
    ::close(fd);
    // The size is cast to signed because pread returns -1 on failure, which an unsigned comparison
    // would take for a huge count.
    if (n < static_cast<ssize_t>(sizeof p)) {
        return nullptr;
    }
    const char* name = nullptr;
    // Bytes 4 to 7 hold the chunk's size and are skipped; the form type that tells WAVE from other
    // RIFF files starts at byte 8.
    if ((!std::memcmp(p, "RIFF", 4) || !std::memcmp(p, "RF64", 4) || !std::memcmp(p, "BW64", 4)) &&
        !std::memcmp(p + 8, "WAVE", 4)) {
        name = "wav";
    } else if (!std::memcmp(p, "FORM", 4) && (!std::memcmp(p + 8, "AIFF", 4) || !std::memcmp(p + 8, "AIFC", 4))) {
        name = "aiff";
    } else if (!std::memcmp(p, "caff", 4)) {
        name = "caf";
    } else if (!std::memcmp(p, "fLaC", 4)) {
        name = "flac";
    }
    return name ? av_find_input_format(name) : nullptr;
}

// Both calls accept a null pointer, so an object dropped midway through open() is released the
// same way. Members are destroyed after this body, so budget_ still exists while the context it
// was installed on closes.
Demuxer::~Demuxer() {
    av_packet_free(&packet_);
    avformat_close_input(&format_);
}

// `out` is assigned only on success; every earlier return destroys the half-built demuxer and
// leaves the caller's pointer as it was.
OSStatus Demuxer::open(const std::string& path, std::unique_ptr<Demuxer>& out) {
    if (!FFmpegLibrary::available()) {
        return kAudioFileUnspecifiedError;
    }
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return errno == EACCES ? kAudioFilePermissionsError : kAudioFileFileNotFoundError;
    }
    if (!S_ISREG(st.st_mode)) {
        return kAudioFileUnsupportedFileTypeError;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        return kAudioFilePermissionsError;
    }
    std::unique_ptr<Demuxer> demuxer(new Demuxer());
    demuxer->path_ = path;
    demuxer->packet_ = av_packet_alloc();
    // The context is allocated here and not left to avformat_open_input, so that the budget is
    // installed before FFmpeg reads its first byte.
    demuxer->format_ = avformat_alloc_context();
    if (!demuxer->packet_ || !demuxer->format_) {
        return kAudioFileUnspecifiedError;
    }
    demuxer->budget_.install(demuxer->format_);
    if (const auto opened = demuxer->budget_.readFile(demuxer->format_, path); opened != MediaReadBudget::Opened::Yes) {
        // Saved at once, because freeing the context may change errno.
        const int why = errno;
        avformat_free_context(demuxer->format_);
        // The destructor would otherwise close a context that has already been freed.
        demuxer->format_ = nullptr;
        return opened == MediaReadBudget::Opened::NotRegularFile ? kAudioFileUnsupportedFileTypeError
               : why == EACCES                                   ? kAudioFilePermissionsError
                                                                 : kAudioFileFileNotFoundError;
    }
    AVDictionary* options = nullptr;
    // Playlists and concatenation formats would make a file open others; only the file itself is read.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // With the explicit prefix FFmpeg takes the rest as a plain path, even when the name has a
    // colon that would look like a protocol.
    const std::string url = "file:" + path;
    // On failure FFmpeg frees the context and sets format_ to null, so the early return below
    // leaves the destructor nothing to close twice.
    int rc = avformat_open_input(&demuxer->format_, url.c_str(), containerNamedBy(path), &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed before the result
    // is looked at, on both paths.
    av_dict_free(&options);
    if (rc < 0) {
        // AVERROR_EXIT is what FFmpeg returns when its interrupt callback stops the work; here it
        // counts as a bad file, not as an unsupported type.
        return rc == AVERROR_INVALIDDATA ? kAudioFileUnsupportedFileTypeError
               : rc == AVERROR_EXIT      ? kAudioFileInvalidFileError
                                         : kAudioFileUnspecifiedError;
    }
    const char* formatName = demuxer->format_->iformat->name;
    // The words are searched for inside the name, since FFmpeg may give a comma-separated list.
    // Longer names are caught too: "image2" also refuses "image2pipe".
    for (const char* refused : {"hls", "concat", "ffconcat", "image2", "tty", "lavfi", "data", "dash"}) {
        if (std::string_view(formatName).find(refused) != std::string_view::npos) {
            return kAudioFileUnsupportedFileTypeError;
        }
    }
    demuxer->budget_.begin(MediaReadBudget::kPacketStepBytes);
    // A short file followed by a long tail of zeros runs the analysis out of its step after the stream is known:
    // that is the end of its sound, not damage (describe() still refuses a stream it cannot tell).
    if (avformat_find_stream_info(demuxer->format_, nullptr) < 0 && !demuxer->budget_.exceeded()) {
        return kAudioFileInvalidFileError;
    }
    demuxer->stream_ = av_find_best_stream(demuxer->format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (demuxer->stream_ < 0) {
        return kAudioFileUnsupportedDataFormatError;
    }
    // Lets the demuxer drop video, artwork and other audio early. readPacket() still compares the
    // stream index, so nothing depends on the demuxer honouring this.
    for (unsigned i = 0; i < demuxer->format_->nb_streams; ++i) {
        if (static_cast<int>(i) != demuxer->stream_) {
            demuxer->format_->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    // Must come before countLength(), which needs the sample rate, the priming and the fallback
    // packet length from info_.
    if (OSStatus status = demuxer->describe(); status != au::kNoErr) {
        return status;
    }
    if (!demuxer->info_.lengthIsExact) {
        demuxer->countLength();
    }
    out = std::move(demuxer);
    return au::kNoErr;
}

// Fills info_ from the stream's parameters. The length comes from up to three sources, a later one
// replacing an earlier: the container's estimate, the stream's own duration unless it was guessed
// from the bit rate, and for MP3 the encoder's count.
OSStatus Demuxer::describe() {
    const AVStream* stream = format_->streams[stream_];
    const AVCodecParameters& p = *stream->codecpar;
    // The rate must be positive because it later serves as a divisor and as the denominator of a
    // time base.
    if (p.sample_rate <= 0 || p.sample_rate > 1'536'000 || p.ch_layout.nb_channels <= 0 ||
        p.ch_layout.nb_channels > static_cast<int>(kMaximumChannels)) {
        return kAudioFileUnsupportedDataFormatError;
    }
    if (!avcodec_find_decoder(p.codec_id)) {
        return kAudioFileUnsupportedDataFormatError;
    }
    info_.codecId = p.codec_id;
    info_.sampleRate = p.sample_rate;
    info_.channels = static_cast<uint32_t>(p.ch_layout.nb_channels);
    info_.layout = layoutOf(p.ch_layout);
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(p.codec_id);
    // The PCM ids lie together ahead of the first ADPCM id; the test on the sample size leaves out
    // any in that range without a fixed number of bits.
    const bool pcm = p.codec_id >= AV_CODEC_ID_PCM_S16LE && p.codec_id < AV_CODEC_ID_ADPCM_IMA_QT &&
                     av_get_bits_per_sample(p.codec_id) > 0;
    if (pcm) {
        info_.isPCM = true;
        info_.formatId = au::kFormatLinearPCM;
        info_.bitsPerChannel = static_cast<uint32_t>(av_get_bits_per_sample(p.codec_id));
        const std::string name = descriptor ? descriptor->name : "";
        // FFmpeg's codec names spell out the sample format: "pcm_f32be" is float by its prefix and
        // big-endian by its suffix, "pcm_s16le" neither.
        info_.isFloat = name.rfind("pcm_f", 0) == 0;
        info_.isBigEndian = name.size() > 2 && name.compare(name.size() - 2, 2, "be") == 0;
        // For 16-bit stereo, 16 / 8 * 2 = 4 bytes; a PCM packet is one frame across all channels.
        info_.bytesPerPacket = info_.bitsPerChannel / 8 * info_.channels;
        info_.framesPerPacket = 1;
    } else {
        info_.formatId = formatIdForCodec(p);
        // Zero stands for a packet length that is unknown or varies; framesIn() falls back on this
        // value when a packet has no duration.
        info_.framesPerPacket = p.frame_size > 0 ? static_cast<uint32_t>(p.frame_size) : 0;
        if (p.codec_id == AV_CODEC_ID_MP3 && !info_.framesPerPacket) {
            // Rates below 32000 belong to the MPEG-2 and 2.5 variants with half-length frames, so
            // 22050 gives 576 and 44100 gives 1152.
            info_.framesPerPacket = p.sample_rate < 32000 ? 576 : 1152;
        }
        if (p.codec_id == AV_CODEC_ID_AAC && !info_.framesPerPacket) {
            info_.framesPerPacket = 1024;
        }
        if (p.codec_id == AV_CODEC_ID_FLAC && p.extradata_size >= 34) {
            // STREAMINFO: equal minimum and maximum block sizes make every packet (but the last) that long.
            const uint32_t minimum = (uint32_t(p.extradata[0]) << 8) | p.extradata[1];
            const uint32_t maximum = (uint32_t(p.extradata[2]) << 8) | p.extradata[3];
            // Big-endian bytes 0x10 0x00 read as 4096. When the two sizes differ the result is 0,
            // even if FFmpeg had supplied a frame size above.
            info_.framesPerPacket = minimum == maximum ? maximum : 0;
        }
        if (p.codec_id == AV_CODEC_ID_AC3) {
            info_.framesPerPacket = 1536;
        }
        // Only the lossless codecs have a true sample depth to report; for the lossy ones 0 says
        // there is none.
        info_.bitsPerChannel = p.codec_id == AV_CODEC_ID_FLAC || p.codec_id == AV_CODEC_ID_ALAC
                                   ? static_cast<uint32_t>(p.bits_per_raw_sample)
                                   : 0;
        info_.primingFrames = p.initial_padding;
    }
    // Oversized extradata is left out and the cookie stays empty; the file itself is not refused
    // for it.
    if (p.extradata && p.extradata_size > 0 && p.extradata_size <= static_cast<int>(kMaximumPacketBytes)) {
        info_.magicCookie.assign(p.extradata, p.extradata + p.extradata_size);
    }
    // The duration counts microseconds, so 2500000 becomes 2.5 seconds. An unset duration is a
    // negative constant and fails this test too.
    if (format_->duration > 0) {
        info_.estimatedSeconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
    }
    const bool fromBitRate = format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE && !fromBitRate) {
        // With a time base of 1/90000, 180000 ticks at 44100 Hz become 88200 frames.
        info_.lengthFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, p.sample_rate});
        info_.lengthIsExact = true;
    } else if (info_.estimatedSeconds > 0) {
        // lengthIsExact is not set here, which is what makes open() go on to count the packets.
        info_.lengthFrames = static_cast<int64_t>(info_.estimatedSeconds * p.sample_rate);
    }
    Mp3EncoderGap gap;
    if (p.codec_id == AV_CODEC_ID_MP3 && gap.read(path_)) {
        // The encoder's own count beats FFmpeg's, which keeps the padding in the length and falls back to a guess
        // from the bit rate when anything follows the frames. The decoder itself drops the delay (plus its own 529
        // samples) and the padding.
        constexpr int64_t kDecoderDelay = 529;
        info_.lengthFrames = gap.lengthFrames();
        info_.lengthIsExact = true;
        // An encoder delay of 576 gives 576 + 529 = 1105 frames.
        info_.primingFrames = gap.delay + kDecoderDelay;
        info_.estimatedSeconds = static_cast<double>(info_.lengthFrames) / p.sample_rate;
    }
    if (info_.estimatedSeconds <= 0 && info_.lengthFrames > 0) {
        info_.estimatedSeconds = static_cast<double>(info_.lengthFrames) / p.sample_rate;
    }
    return au::kNoErr;
}

uint32_t Demuxer::fileType() const {
    const std::string name = format_->iformat->name;
    if (name == "wav" || name == "w64") {
        return kAudioFileWAVEType;
    }
    if (name == "aiff") {
        return info_.isPCM && !info_.isBigEndian ? kAudioFileAIFCType : kAudioFileAIFFType;
    }
    if (name == "caf") {
        return kAudioFileCAFType;
    }
    if (name == "flac") {
        return kAudioFileFLACType;
    }
    if (name == "mp3") {
        return kAudioFileMP3Type;
    }
    if (name == "aac") {
        return kAudioFileAAC_ADTSType;
    }
    if (name == "ac3") {
        return kAudioFileAC3Type;
    }
    // FFmpeg names this whole family with one comma-separated list, so the name is searched and
    // the file's major brand decides the type. Prefixes are compared because brands carry a
    // version or padding, such as "3gp4" or "M4A ". A file without a brand counts as MPEG-4.
    if (name.find("mp4") != std::string::npos) {
        const char* major = nullptr;
        if (AVDictionaryEntry* entry = av_dict_get(format_->metadata, "major_brand", nullptr, 0)) {
            major = entry->value;
        }
        const std::string brand = major ? major : "";
        if (brand.rfind("3gp", 0) == 0) {
            return kAudioFile3GPType;
        }
        if (brand.rfind("3g2", 0) == 0) {
            return kAudioFile3GP2Type;
        }
        return brand.rfind("M4A", 0) == 0 ? kAudioFileM4AType : kAudioFileMPEG4Type;
    }
    return au::fourcc("????");
}

// Hands out the next non-empty packet of the chosen stream. The packet is lent, not given: it is
// packet_ itself, and the next call clears it, so a caller must copy or consume what it needs
// first. On an error `packet` is left untouched.
OSStatus Demuxer::readPacket(AVPacket*& packet) {
    for (;;) {
        av_packet_unref(packet_);
        budget_.begin(MediaReadBudget::kPacketStepBytes);
        const int rc = av_read_frame(format_, packet_);
        // Tested before the return code, because a file cut while open can look like an ordinary
        // end of file.
        if (budget_.fileShrank()) {
            return kAudioFileInvalidFileError;
        }
        // A read stopped by the budget ends the stream if sound has already come out, as with a
        // long tail of zeros. Before the first packet the same stop means the file is invalid.
        if (rc == AVERROR_EOF || (rc == AVERROR_EXIT && packetSeen_)) {
            return kAudioFileEndOfFileError;
        }
        if (rc < 0) {
            return kAudioFileInvalidFileError;
        }
        if (packet_->stream_index != stream_) {
            continue;
        }
        if (packet_->size <= 0) {
            continue;
        }
        if (static_cast<uint32_t>(packet_->size) > kMaximumPacketBytes) {
            return kAudioFileInvalidFileError;
        }
        packet = packet_;
        packetSeen_ = true;
        return au::kNoErr;
    }
}

// Frame 0 is the stream's start time, not timestamp 0: with a 1/1000 time base, a start of 25 and
// 48000 Hz, timestamp 1025 is frame 48000.
int64_t Demuxer::frameForTimestamp(int64_t timestamp) const {
    const AVStream* stream = format_->streams[stream_];
    const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return av_rescale_q(timestamp - origin, stream->time_base, AVRational{1, static_cast<int>(info_.sampleRate)});
}

// The inverse of frameForTimestamp(), but only to the nearest tick: at 44100 Hz with a 1/1000 time
// base, frame 100 becomes tick 2, which converts back to frame 88.
int64_t Demuxer::timestampForFrame(int64_t frame) const {
    const AVStream* stream = format_->streams[stream_];
    const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return origin + av_rescale_q(frame, AVRational{1, static_cast<int>(info_.sampleRate)}, stream->time_base);
}

// Success means a position at or before the frame, not on it, since the backward flag picks an
// earlier seek point and the byte fallback goes to the start whatever frame was asked for. Callers
// must read forward from there.
OSStatus Demuxer::seekToFrame(int64_t frame) {
    const int64_t ts = timestampForFrame(frame < 0 ? 0 : frame);
    budget_.begin();
    if (av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
        return au::kNoErr;
    }
    // Some raw streams only seek by bytes; going back to the first byte is always right.
    budget_.begin();
    if (avformat_seek_file(format_, stream_, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) >= 0) {
        return au::kNoErr;
    }
    return kAudioFilePositionError;
}

// An MP3 packet of 368640 ticks at 1/14112000 is 1152 frames at 44100 Hz. The clamp to 1048576
// keeps a damaged duration from wrapping in the 32-bit result; 0 means that neither the packet nor
// the codec tells.
uint32_t Demuxer::framesIn(const AVPacket& packet) const {
    const AVStream* stream = format_->streams[stream_];
    const int64_t duration = packet.duration > 0 ? av_rescale_q(packet.duration, stream->time_base,
                                                                AVRational{1, static_cast<int>(info_.sampleRate)})
                                                 : info_.framesPerPacket;
    return static_cast<uint32_t>(std::clamp<int64_t>(duration, 0, 1 << 20));
}

void Demuxer::countLength() {
    // The container only guesses from its size and bit rate, which counts a tail of zeros or junk as sound: the
    // packets say how long it is, as far as a bounded read can tell; beyond that the guess stands.
    const int64_t start = budget_.bytesRead();
    int64_t frames = 0;
    for (;;) {
        // Measured from `start`, since opening and analysis have already read some bytes. Giving
        // up leaves lengthIsExact false, so buildIndex() can still settle the length later.
        if (budget_.bytesRead() - start > MediaReadBudget::kCountBytes) {
            seekToFrame(0);
            return;
        }
        AVPacket* packet = nullptr;
        const OSStatus status = readPacket(packet);
        if (status == kAudioFileEndOfFileError) {
            break;
        }
        if (status != au::kNoErr) {
            // Damage after some sound ends the count where it ends decoding.
            if (frames > 0 && !budget_.fileShrank()) {
                break;
            }
            seekToFrame(0);
            return;
        }
        frames += framesIn(*packet);
    }
    // The packets include the decoder's lead-in, which is not sound of the file: 100 packets of
    // 1024 with 1024 priming frames leave 101376. The floor at 0 covers a stream shorter than its
    // priming.
    info_.lengthFrames = std::max<int64_t>(0, frames - info_.primingFrames);
    info_.lengthIsExact = true;
    info_.estimatedSeconds = static_cast<double>(info_.lengthFrames) / info_.sampleRate;
    // The count used up the packets, so without this the first reader would find the end of the
    // file.
    seekToFrame(0);
}

// Reads the whole stream once to record where each packet lies; later calls return at once. Unlike
// countLength(), it has no byte limit and takes damage as an error, since a table that stops early
// would pass for a complete one.
OSStatus Demuxer::buildIndex() {
    if (indexed_) {
        return au::kNoErr;
    }
    if (OSStatus status = seekToFrame(0); status != au::kNoErr) {
        return status;
    }
    std::vector<PacketEntry> index;
    int64_t frames = 0;
    for (;;) {
        AVPacket* packet = nullptr;
        const OSStatus status = readPacket(packet);
        if (status == kAudioFileEndOfFileError) {
            break;
        }
        if (status != au::kNoErr) {
            return status;
        }
        // Bounds the table's memory: a stream of exactly the maximum still passes, one packet more
        // fails.
        if (index.size() >= kMaximumIndexedPackets) {
            return kAudioFileInvalidFileError;
        }
        PacketEntry entry;
        // FFmpeg gives -1 here when it does not know the packet's byte position.
        entry.position = packet->pos;
        entry.size = static_cast<uint32_t>(packet->size);
        entry.frames = framesIn(*packet);
        frames += entry.frames;
        index.push_back(entry);
    }
    // Stored only after the last packet was read, so a failed attempt leaves no partial index
    // behind and can be repeated.
    index_ = std::move(index);
    indexed_ = true;
    // Reached when countLength() gave up; an exact length already known, such as the MP3 encoder's
    // count, is not replaced.
    if (!info_.lengthIsExact) {
        info_.lengthFrames = std::max<int64_t>(0, frames - info_.primingFrames);
        info_.lengthIsExact = true;
    }
    return seekToFrame(0);
}

} // namespace media
