/*
 * Reads a media file's tags, artwork, tracks and length with FFmpeg, once per asset, and answers
 * later questions from what was stored. Public methods take the mutex, and those that need the
 * file call loadLocked, which opens it, copies everything out and closes it again. Tag names are
 * translated to the key space that suits the container, with a common key beside them where one
 * exists. The length comes from the first source that yields one, from MP3 encoder data through
 * counted packets to the container's own figures. A read budget bounds how much of a damaged or
 * padded file is read.
 */
#include "platform/media/Asset.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/AudioFileStatus.h"
#include "platform/media/Demuxer.h"
#include "platform/media/FFmpegLibrary.h"
#include "platform/media/MediaReadBudget.h"
#include "platform/media/Mp3EncoderGap.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <map>
#include <sys/stat.h>

namespace media {
namespace {

constexpr const char* kNoFile = "The file does not exist.";
constexpr const char* kNotRegularFile = "The file is not a regular file.";
constexpr const char* kUnreadable = "The file is not a media file that can be read.";

// FFmpeg names the MP4 family with a comma-separated list such as "mov,mp4,m4a,3gp,3g2,mj2", hence
// the substring test there; the other names are compared whole.
MetadataKeySpace keySpaceOf(const std::string& format) {
    if (format == "mp3" || format == "aiff" || format == "wav") {
        return MetadataKeySpace::ID3;
    }
    if (format.find("mp4") != std::string::npos || format.find("mov") != std::string::npos) {
        return MetadataKeySpace::iTunes;
    }
    if (format == "flac" || format == "ogg") {
        return MetadataKeySpace::Vorbis;
    }
    return MetadataKeySpace::Other;
}

struct KeyNames {
    const char* generic; // FFmpeg's name
    const char* common;  // the common key, or ""
    const char* id3;
    const char* itunes;
};

// Some literals are split because a hex escape takes in every hex digit after it: \xA9 followed by
// "alb" would swallow the a and b. "nam", "gen" and "wrt" start with other letters and can stay
// joined.
constexpr KeyNames kKeys[] = {
    {"title", kMetadataCommonKeyTitle, "TIT2", "\xC2\xA9nam"},
    {"album", kMetadataCommonKeyAlbumName, "TALB",
     "\xC2\xA9"
     "alb"},
    {"artist", kMetadataCommonKeyArtist, "TPE1",
     "\xC2\xA9"
     "ART"},
    {"album_artist", "", "TPE2", "aART"},
    {"genre", "", "TCON", "\xC2\xA9gen"},
    {"date", "", "TDRC",
     "\xC2\xA9"
     "day"},
    {"track", "", "TRCK", "trkn"},
    {"comment", "", "COMM",
     "\xC2\xA9"
     "cmt"},
    {"composer", "", "TCOM", "\xC2\xA9wrt"},
};

std::string lower(std::string text) {
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The tag's key in its own key space, and the common key it stands for.
std::pair<std::string, std::string> namesFor(MetadataKeySpace space, const std::string& generic) {
    // Matching ignores case: "Artist" in a FLAC file finds the row for "artist" and gives the key
    // "ARTIST" with the common artist key.
    const std::string key = lower(generic);
    for (const KeyNames& names : kKeys) {
        if (key == names.generic) {
            switch (space) {
            case MetadataKeySpace::ID3:
                return {names.id3, names.common};
            case MetadataKeySpace::iTunes:
                return {names.itunes, names.common};
            case MetadataKeySpace::Vorbis:
                return {upper(key), names.common};
            default:
                return {key, names.common};
            }
        }
    }
    // A tag outside the table keeps its own spelling, or upper case for Vorbis, whose field names
    // ignore case. The empty common key keeps it out of commonMetadata.
    return {space == MetadataKeySpace::Vorbis ? upper(key) : generic, ""};
}

const char* artworkKey(MetadataKeySpace space) {
    switch (space) {
    case MetadataKeySpace::ID3:
        return "APIC";
    case MetadataKeySpace::iTunes:
        return "covr";
    case MetadataKeySpace::Vorbis:
        return "METADATA_BLOCK_PICTURE";
    default:
        return "artwork";
    }
}

// The audio stream's length by its packets, read until the end or until a step of the budget finds none; 0 when
// the count would read more than its share of the file (the container's guess then stands, as for the decoder).
double countedSeconds(AVFormatContext* format, MediaReadBudget& budget) {
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    if (index < 0 || !packet) {
        av_packet_free(&packet);
        return 0;
    }
    const AVStream* stream = format->streams[index];
    int64_t total = 0;
    const int64_t start = budget.bytesRead();
    for (;;) {
        // Checked before each packet. Going over the share discards the sum instead of returning a
        // part of it, as a partial length would look like a real one.
        if (budget.bytesRead() - start > MediaReadBudget::kCountBytes) {
            total = 0;
            break;
        }
        // Every packet gets a fresh allowance, so a long stretch without packets ends the count
        // but a long file does not.
        budget.begin(MediaReadBudget::kPacketStepBytes);
        if (av_read_frame(format, packet) < 0) {
            break;
        }
        // Packets of other streams, such as a picture, are read but not counted; an unknown
        // duration is 0 and adds nothing.
        if (packet->stream_index == index && packet->duration > 0) {
            total += packet->duration;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Durations are in stream ticks: 100 packets of 1152 ticks at a time base of 1/44100 give
    // 115200 / 44100, about 2.61 seconds.
    return static_cast<double>(total) * av_q2d(stream->time_base);
}

struct DictionaryFree {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
using Dictionary = std::unique_ptr<AVDictionary, DictionaryFree>;

// A WAVE file's ID3 tags, read by opening it again with its INFO lists hidden (only the header is read).
Dictionary waveId3Tags(const std::string& path) {
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return nullptr;
    }
    MediaReadBudget budget;
    budget.install(format);
    if (budget.readFile(format, path) != MediaReadBudget::Opened::Yes) {
        // The context has not been opened yet, so it is freed rather than closed.
        avformat_free_context(format);
        return nullptr;
    }
    // Has to come before the open below, which is when the header is parsed.
    budget.hideInfoLists();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The prefix makes FFmpeg take the rest as a file name even when it contains a colon.
    const std::string address = "file:" + path;
    const int rc = avformat_open_input(&format, address.c_str(), av_find_input_format("wav"), &options);
    av_dict_free(&options);
    // A failed avformat_open_input has already freed the context, so nothing is left to release
    // here.
    if (rc < 0) {
        return nullptr;
    }
    AVDictionary* tags = nullptr;
    // Copied because closing the input frees the context's own dictionary.
    av_dict_copy(&tags, format->metadata, 0);
    avformat_close_input(&format);
    return Dictionary(tags);
}

} // namespace

std::shared_ptr<Asset> Asset::assetWithURL(const fnd::Url& url) {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required by
    // loadCommonMetadata, which calls shared_from_this.
    return std::shared_ptr<Asset>(new Asset(url));
}

const std::vector<std::string>& Asset::audioFileExtensions() {
    static const std::vector<std::string> kExtensions = {"mp3", "m4a",  "m4b",  "mp4", "aac",  "adts", "ac3", "wav",
                                                         "aif", "aiff", "aifc", "caf", "flac", "dsf",  "dff", "ape",
                                                         "ogg", "oga",  "opus", "tta", "3gp",  "3g2",  "wv",  "alac"};
    return kExtensions;
}

// The caller must hold mutex_. The first call does the work and later ones return its outcome.
fnd::Status Asset::loadLocked() {
    if (loaded_) {
        return failure_ ? fnd::Status(*failure_) : fnd::Status::success();
    }
    // Set before anything can fail, so a failure is final too: a file that appears later is not
    // tried again by this asset.
    loaded_ = true;
    auto fail = [&](int64_t code, const std::string& why) {
        failure_ = fnd::Error::make(kErrorDomain, code, why);
        return fnd::Status(*failure_);
    };
    if (!FFmpegLibrary::available()) {
        return fail(-1, FFmpegLibrary::load());
    }
    if (!url_.isFileURL()) {
        return fail(-1, "Only local files have assets here.");
    }
    const std::string path = url_.path();
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return fail(kAudioFileFileNotFoundError, kNoFile);
    }
    // Tested before opening, since opening a pipe could block. readFile below reports the file's
    // type again because the path may name something else by then.
    if (!S_ISREG(st.st_mode)) {
        return fail(kAudioFileUnsupportedFileTypeError, kNotRegularFile);
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return fail(-1, kUnreadable);
    }
    // A tail of zeros or junk must not keep the reader (and its memory) busy: metadata comes from the first
    // megabytes or not at all.
    MediaReadBudget budget;
    budget.install(format);
    if (const auto opened = budget.readFile(format, path); opened != MediaReadBudget::Opened::Yes) {
        avformat_free_context(format);
        return opened == MediaReadBudget::Opened::NotRegularFile
                   ? fail(kAudioFileUnsupportedFileTypeError, kNotRegularFile)
                   : fail(kAudioFileFileNotFoundError, kNoFile);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string address = "file:" + path;
    const int rc = avformat_open_input(&format, address.c_str(), Demuxer::containerNamedBy(path), &options);
    av_dict_free(&options);
    // FFmpeg has freed the context on failure; its negative code becomes the error's code.
    if (rc < 0) {
        return fail(rc, kUnreadable);
    }
    const std::string name = format->iformat->name;
    // Formats such as hls, concat and dash name other files to open instead of holding the sound
    // themselves. Being a substring test, "image2" also covers "image2pipe".
    for (const char* refused : {"hls", "concat", "image2", "tty", "lavfi", "dash"}) {
        if (name.find(refused) != std::string::npos) {
            avformat_close_input(&format);
            return fail(-1, kUnreadable);
        }
    }
    // In microseconds, so probing looks at two seconds of media at most. The result of the probe
    // is not checked: if it fails, whatever the header gave is still used.
    format->max_analyze_duration = 2 * AV_TIME_BASE;
    budget.begin(MediaReadBudget::kPacketStepBytes);
    avformat_find_stream_info(format, nullptr);
    const MetadataKeySpace space = keySpaceOf(name);
    // The first 256 items win. Container tags are added before artwork, so they have first claim
    // on the places.
    auto add = [&](MetadataItem item) {
        if (items_.size() < kMaximumItems) {
            items_.push_back(std::move(item));
        }
    };
    auto addTags = [&](AVDictionary* tags) {
        const AVDictionaryEntry* tag = nullptr;
        // An empty key with the ignore-suffix flag matches every entry, and passing the previous
        // entry moves on to the next. A null dictionary gives no entries.
        while ((tag = av_dict_get(tags, "", tag, AV_DICT_IGNORE_SUFFIX))) {
            const std::string value = tag->value;
            // Exactly 65536 bytes still passes; a longer text is skipped whole, not cut.
            if (value.size() > kMaximumTextBytes) {
                continue;
            }
            auto [key, common] = namesFor(space, tag->key);
            add(MetadataItem{space, key, common, value, {}});
        }
    };
    addTags(format->metadata);
    if (name == "wav" && budget.header().hasId3AndInfoLists()) {
        // The ID3 chunk's tags come first; the INFO list's fill in what they lack.
        std::vector<MetadataItem> info = std::move(items_);
        // A moved-from vector has unspecified contents, so it is emptied before being filled
        // again.
        items_.clear();
        // The temporary dictionary lives until this statement ends, and addTags copies the texts
        // it needs.
        addTags(waveId3Tags(path).get());
        for (MetadataItem& item : info) {
            // Both sources use ID3 names here, so an INFO artist becomes TPE1 and is dropped if
            // the ID3 chunk had a TPE1. Items just added count as well, so a repeated INFO key is
            // kept once.
            if (std::none_of(items_.begin(), items_.end(), [&](const MetadataItem& i) { return i.key == item.key; })) {
                add(std::move(item));
            }
        }
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters& p = *stream->codecpar;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            const AVPacket& picture = stream->attached_pic;
            // The size must be known to be positive before the cast, as a negative one would turn
            // into a huge unsigned number.
            if (picture.data && picture.size > 0 && static_cast<size_t>(picture.size) <= kMaximumArtworkBytes) {
                add(MetadataItem{space, artworkKey(space), kMetadataCommonKeyArtwork, std::nullopt,
                                 std::vector<uint8_t>(picture.data, picture.data + picture.size)});
            }
            // Artwork is not listed as a track, so a song with a cover has no video track on that
            // account.
            continue;
        }
        if (p.codec_type == AVMEDIA_TYPE_AUDIO) {
            AssetTrack track;
            track.mediaType = MediaType::Audio;
            track.sampleRate = p.sample_rate;
            track.channels = static_cast<uint32_t>(std::max(p.ch_layout.nb_channels, 0));
            // The stored precision comes first, for example 24 for 24-bit FLAC. Otherwise the
            // codec decides: 16 for 16-bit PCM, 0 for lossy formats.
            track.bitsPerChannel = static_cast<uint32_t>(
                p.bits_per_raw_sample > 0 ? p.bits_per_raw_sample : av_get_bits_per_sample(p.codec_id));
            tracks_.push_back(track);
            if (space == MetadataKeySpace::Vorbis || space == MetadataKeySpace::Other) {
                addTags(stream->metadata); // Ogg keeps its comments with the stream
            }
        } else if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
            tracks_.push_back(AssetTrack{MediaType::Video, 0, 0, 0, false});
        }
    }
    Mp3EncoderGap gap;
    const int best = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The rate is checked because it divides the frame count: 441000 frames at 44100 Hz make 10
    // seconds. A length found here skips the estimates below.
    if (best >= 0 && format->streams[best]->codecpar->codec_id == AV_CODEC_ID_MP3 &&
        format->streams[best]->codecpar->sample_rate > 0 && gap.read(path)) {
        duration_ = static_cast<double>(gap.lengthFrames()) / format->streams[best]->codecpar->sample_rate;
    }
    if (duration_ <= 0 &&
        (format->duration <= 0 || format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)) {
        // A guess from the bit rate counts every byte of the file as sound, a tail of zeros too, and a header
        // may not say at all: the packets say how long it really is, as the decoder counts them.
        duration_ = countedSeconds(format, budget);
    }
    // Also reached when counting gave 0, in which case even a bit-rate guess is accepted. The
    // value is in microseconds, so 5000000 becomes 5 seconds.
    if (duration_ <= 0 && format->duration > 0) {
        duration_ = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    // Last resort: the audio streams' own lengths, each in its stream's time base. With several,
    // the last one that has a length stands.
    if (duration_ <= 0) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream->duration > 0) {
                duration_ = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
            }
        }
    }
    avformat_close_input(&format);
    // Asked after all reading through this budget is done, so that a cut at any point of it
    // counts.
    if (budget.fileShrank()) {
        // Cut while it was read: what was learnt may describe a file that no longer exists.
        items_.clear();
        tracks_.clear();
        duration_ = 0;
        return fail(kAudioFileInvalidFileError, kUnreadable);
    }
    return fnd::Status::success();
}

void Asset::loadCommonMetadata(std::function<void(const fnd::Status&)> completion) {
    // The captured shared pointer keeps the asset alive until the task ends. The mutex is released
    // when loadMetadataNow returns, so the completion may call title() or other getters without
    // deadlock.
    fnd::DispatchQueue::global(fnd::QoS::Utility)
        ->async([self = shared_from_this(), completion = std::move(completion)] {
            const fnd::Status status = self->loadMetadataNow();
            if (completion) {
                completion(status);
            }
        });
}

// A second caller waits here while the first reads, then gets the stored outcome.
fnd::Status Asset::loadMetadataNow() {
    std::lock_guard lock(mutex_);
    return loadLocked();
}

bool Asset::isMetadataLoaded() const {
    std::lock_guard lock(mutex_);
    // True after a failed load as well. The lock is held for a whole load, so asking during one
    // waits for it to finish.
    return loaded_;
}

std::vector<MetadataItem> Asset::commonMetadata() const {
    std::lock_guard lock(mutex_);
    std::vector<MetadataItem> common;
    for (const MetadataItem& item : items_) {
        // Copies are relabelled and the stored items stay as they are: an item with key TIT2 is
        // returned here under the common title key. Composer, genre and others without a common
        // key are left out.
        if (!item.commonKey.empty()) {
            MetadataItem copy = item;
            copy.keySpace = MetadataKeySpace::Common;
            copy.key = item.commonKey;
            common.push_back(std::move(copy));
        }
    }
    return common;
}

std::vector<MetadataItem> Asset::metadataForKeySpace(MetadataKeySpace space) const {
    // Must come before the lock: commonMetadata takes the same mutex, which is not recursive.
    if (space == MetadataKeySpace::Common) {
        return commonMetadata();
    }
    std::lock_guard lock(mutex_);
    std::vector<MetadataItem> found;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(found),
                 [&](const MetadataItem& item) { return item.keySpace == space; });
    return found;
}

namespace {

std::optional<std::string> firstText(const std::vector<MetadataItem>& items, const char* key) {
    for (const MetadataItem& item : items) {
        // The first match in stored order wins, so in a WAVE file with both kinds of tags an ID3
        // title goes ahead of an INFO one.
        if (item.commonKey == key && item.stringValue) {
            return item.stringValue;
        }
    }
    return std::nullopt;
}

} // namespace

// Does not start a load; until one has run there are no items and the answer is nullopt. The same
// goes for the album, artist and artwork getters.
std::optional<std::string> Asset::title() const {
    std::lock_guard lock(mutex_);
    return firstText(items_, kMetadataCommonKeyTitle);
}

std::optional<std::string> Asset::albumName() const {
    std::lock_guard lock(mutex_);
    return firstText(items_, kMetadataCommonKeyAlbumName);
}

std::optional<std::string> Asset::artist() const {
    std::lock_guard lock(mutex_);
    return firstText(items_, kMetadataCommonKeyArtist);
}

std::optional<std::vector<uint8_t>> Asset::artworkData() const {
    std::lock_guard lock(mutex_);
    for (const MetadataItem& item : items_) {
        if (item.commonKey == kMetadataCommonKeyArtwork && !item.dataValue.empty()) {
            return item.dataValue;
        }
    }
    return std::nullopt;
}

double Asset::durationSeconds() {
    std::lock_guard lock(mutex_);
    // The status can be ignored because every failure leaves the duration at 0.
    loadLocked();
    return duration_;
}

std::vector<AssetTrack> Asset::tracksWithMediaType(MediaType type) {
    std::lock_guard lock(mutex_);
    // After a failure the track list is empty, so the caller gets an empty result rather than an
    // error.
    loadLocked();
    std::vector<AssetTrack> found;
    std::copy_if(tracks_.begin(), tracks_.end(), std::back_inserter(found),
                 [&](const AssetTrack& track) { return track.mediaType == type; });
    return found;
}

} // namespace media
