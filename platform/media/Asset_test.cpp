/*
 * Checks what an Asset reports about audio files that the tests write into a temporary folder:
 * tags, artwork, duration and tracks. Tones come from a ToneRecipe, while the WAVE files with
 * extra chunks are built byte by byte: chunk() frames a body, infoList() nests such chunks in a
 * list, and waveWithChunks() places the results around the sample data. Loading is tried in three
 * ways: by callback, which loadAsync() turns into a blocking call, by loadMetadataNow(), and by
 * getters called with no load before them.
 */
#include "platform/media/Asset.h"

#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <thread>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// Blocks until the load's callback has run and returns its status; if the callback never comes,
// the test hangs here. The thread the callback ran on is stored through the optional pointer. The
// mutex is not held while the load is started, so a callback that ran at once on this thread would
// not deadlock.
fnd::Status loadAsync(Asset& asset, std::thread::id* thread = nullptr) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<fnd::Status> outcome;
    asset.loadCommonMetadata([&](const fnd::Status& status) {
        std::lock_guard lock(mutex);
        outcome = status;
        if (thread) {
            *thread = std::this_thread::get_id();
        }
        // Notified with the mutex still held: the waiter cannot return, and so destroy these
        // locals, before the callback has finished using them.
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate covers a callback that ran before this wait began, whose notification would
    // otherwise be missed.
    done.wait(lock, [&] { return outcome.has_value(); });
    return *outcome;
}

// One format's expectations: the container to write and the keys under which its own key space
// holds the title and the artwork. The name serves as both file extension and test name.
struct TagCase {
    const char* name;
    const char* container;
    MetadataKeySpace space;
    const char* titleKey;
    const char* artworkKey;
};

class Tags : public ::testing::TestWithParam<TagCase> {};

TEST_P(Tags, TitleAlbumArtistAndArtworkInTheirKeySpacesAndInTheCommonOne) {
    const TagCase& c = GetParam();
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    // The container is kept apart from the extension because the two can differ: the m4a case
    // writes the container "ipod" into tagged.m4a.
    recipe.container = c.container;
    recipe.tags = {{"title", "Blue Tone"}, {"album", "Sines"}, {"artist", "The Oscillators"}};
    recipe.artwork = test::tinyPng();
    auto asset = Asset::assetWithURL(fnd::Url::fileURLWithPath(folder.tone(std::string("tagged.") + c.name, recipe)));
    std::thread::id completedOn;
    // An ASSERT, since nothing below means anything without a successful load.
    ASSERT_TRUE(loadAsync(*asset, &completedOn).ok());
    EXPECT_NE(completedOn, std::this_thread::get_id()); // a background queue
    EXPECT_EQ(asset->title(), "Blue Tone");
    EXPECT_EQ(asset->albumName(), "Sines");
    EXPECT_EQ(asset->artist(), "The Oscillators");
    ASSERT_TRUE(asset->artworkData());
    EXPECT_EQ(*asset->artworkData(), test::tinyPng()); // the stored bytes, not a decoded image

    // The same tags seen through the format's own key space: the key is the format's, such as TIT2
    // for the mp3 case, while commonKey ties the item to the shared title key.
    const auto own = asset->metadataForKeySpace(c.space);
    auto titled = std::find_if(own.begin(), own.end(), [&](const MetadataItem& i) { return i.key == c.titleKey; });
    ASSERT_NE(titled, own.end());
    EXPECT_EQ(titled->commonKey, kMetadataCommonKeyTitle);
    EXPECT_EQ(titled->stringValue, "Blue Tone");
    auto art = std::find_if(own.begin(), own.end(), [&](const MetadataItem& i) { return i.key == c.artworkKey; });
    ASSERT_NE(art, own.end());
    // Artwork is binary, so its item must offer no string.
    EXPECT_FALSE(art->stringValue);

    const auto common = asset->commonMetadata();
    // Exactly one artist, so a tag that is found twice in a file must not be listed twice here.
    EXPECT_EQ(MetadataItem::itemsWithCommonKey(common, kMetadataCommonKeyArtist).size(), 1u);
    for (const MetadataItem& item : common) {
        EXPECT_EQ(item.keySpace, MetadataKeySpace::Common);
        EXPECT_EQ(item.key, item.commonKey);
    }
}

// The last argument takes the test's name from TagCase::name, so a new case needs a unique name of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Formats, Tags,
                         ::testing::Values(TagCase{"mp3", "mp3", MetadataKeySpace::ID3, "TIT2", "APIC"},
                                           TagCase{"m4a", "ipod", MetadataKeySpace::iTunes, "\xC2\xA9nam", "covr"},
                                           TagCase{"flac", "flac", MetadataKeySpace::Vorbis, "TITLE",
                                                   "METADATA_BLOCK_PICTURE"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A WAVE file of a short silence with extra chunks after (or before) its data, as taggers write them.
std::vector<uint8_t> waveWithChunks(const std::vector<std::vector<uint8_t>>& before,
                                    const std::vector<std::vector<uint8_t>>& after) {
    std::vector<uint8_t> body = {'W', 'A', 'V',  'E',  'f', 'm', 't',  ' ',  16, 0, 0, 0, 1,  0,
                                 1,   0,   0x44, 0xac, 0,   0,   0x88, 0x58, 1,  0, 2, 0, 16, 0};
    auto add = [&](const std::vector<std::vector<uint8_t>>& chunks) {
        for (const auto& chunk : chunks) {
            body.insert(body.end(), chunk.begin(), chunk.end());
        }
    };
    add(before);
    // 44100 bytes at 2 bytes a sample are 22050 samples, which is the 0.5 seconds the WAVE test
    // expects at 44100 Hz. Chunks added around the data must not change that.
    const uint32_t dataBytes = 44100; // half a second of mono 16-bit
    for (uint8_t b : {'d', 'a', 't', 'a'}) {
        body.push_back(b);
    }
    // RIFF sizes are little-endian, lowest byte first: 44100 is 0xAC44, so the bytes are 44 AC 00
    // 00.
    for (int i = 0; i < 4; ++i) {
        body.push_back(static_cast<uint8_t>(dataBytes >> (8 * i)));
    }
    body.resize(body.size() + dataBytes, 0);
    add(after);
    // The RIFF size counts what follows the size field, which is just what body holds, its leading
    // "WAVE" included. With no extra chunks that is 28 + 8 + 44100 = 44136.
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    for (int i = 0; i < 4; ++i) {
        file.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    }
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Frames a body as a RIFF chunk: four name bytes, a little-endian size, then the body. The name
// must have at least four characters, as four are read whatever its length.
std::vector<uint8_t> chunk(const char* name, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes(name, name + 4);
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    // Chunks start at even offsets, so an odd body gets a pad byte that the size leaves out. A
    // body of 3 bytes makes a chunk of 12 with the size 3; without the pad, a reader would look
    // for the next chunk one byte off.
    if (body.size() % 2) {
        bytes.push_back(0);
    }
    return bytes;
}

std::vector<uint8_t> infoList(const std::vector<std::pair<const char*, std::string>>& items) {
    std::vector<uint8_t> body = {'I', 'N', 'F', 'O'};
    for (const auto& [id, text] : items) {
        std::vector<uint8_t> value(text.begin(), text.end());
        // INFO texts end in a zero byte that counts towards the size, so "Sines" is stored with
        // the size 6.
        value.push_back(0);
        const auto item = chunk(id, value);
        body.insert(body.end(), item.begin(), item.end());
    }
    return chunk("LIST", body);
}

TEST(Asset, WaveFilesAreTaggedByTheirId3OrInfoChunksWhereverTheySit) {
    TemporaryMediaFolder folder;
    const std::vector<std::pair<std::string, std::string>> frames = {
        {"TIT2", "Blue Tone"}, {"TALB", "Sines"}, {"TPE1", "The Oscillators"}};
    const std::vector<std::pair<const char*, std::string>> info = {
        {"INAM", "Blue Tone"}, {"IPRD", "Sines"}, {"IART", "The Oscillators"}};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cases vary the tag's kind, the case of the chunk's name and its place before or after
    // the data. In the last two the list holds only a comment, so title, album and artist can come
    // only from the ID3 chunk behind it: a reader that stopped at the first tag chunk would fail
    // there.
    const Case cases[] = {
        {"id3-after-data", waveWithChunks({}, {chunk("id3 ", test::id3v2Tag(frames))})},
        {"ID3-after-data", waveWithChunks({}, {chunk("ID3 ", test::id3v2Tag(frames))})},
        {"id3-before-data", waveWithChunks({chunk("id3 ", test::id3v2Tag(frames))}, {})},
        {"info-after-data", waveWithChunks({}, {infoList(info)})},
        {"info-before-data", waveWithChunks({infoList(info)}, {})},
        {"info-and-id3", waveWithChunks({infoList(info)}, {chunk("id3 ", test::id3v2Tag(frames))})},
        {"id3v24-after-info",
         waveWithChunks({}, {infoList({{"ICMT", "x"}}), chunk("id3 ", test::id3v2Tag(frames, 4))})},
        {"id3v23-after-info", waveWithChunks({}, {infoList({{"ICMT", "x"}}), chunk("id3 ", test::id3v2Tag(frames))})},
    };
    for (const Case& c : cases) {
        const std::string path = folder.path(std::string(c.name) + ".wav");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the asset opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        auto asset = Asset::assetWithURL(fnd::Url::fileURLWithPath(path));
        ASSERT_TRUE(asset->loadMetadataNow().ok()) << c.name;
        EXPECT_EQ(asset->title(), "Blue Tone") << c.name;
        EXPECT_EQ(asset->albumName(), "Sines") << c.name;
        EXPECT_EQ(asset->artist(), "The Oscillators") << c.name;
        EXPECT_NEAR(asset->durationSeconds(), 0.5, 0.001) << c.name;
    }
}

TEST(Asset, EachFormatsDurationAndAudioTrack) {
    TemporaryMediaFolder folder;
    struct Case {
        const char* name;
        const char* container;
        const char* codec;
    };
    const Case cases[] = {{"wav", "wav", ""},   {"aiff", "aiff", ""},       {"caf", "caf", ""},
                          {"flac", "flac", ""}, {"mp3", "mp3", ""},         {"aac", "adts", ""},
                          {"m4a", "ipod", ""},  {"alac", "ipod", "alac"},   {"ac3", "ac3", ""},
                          {"ogg", "ogg", ""},   {"opus", "ogg", "libopus"}, {"tta", "tta", "tta"},
                          {"3gp", "3gp", ""}};
    for (const Case& c : cases) {
        ToneRecipe recipe;
        recipe.container = c.container;
        recipe.codec = c.codec;
        recipe.seconds = 1.5;
        // Opus takes 48000 Hz but not 44100, so its tone needs a rate of its own.
        recipe.sampleRate = std::string(c.codec) == "libopus" ? 48000 : 44100;
        auto asset = Asset::assetWithURL(fnd::Url::fileURLWithPath(folder.tone(std::string("t.") + c.name, recipe)));
        // No load comes first, so the getter has to read the file by itself. The margin of 0.06 s
        // is 2646 frames at 44100 Hz, a little over two MP3 frames of 1152, which leaves room for
        // lengths counted in whole packets.
        EXPECT_NEAR(asset->durationSeconds(), 1.5, 0.06) << c.name;
        const auto audio = asset->tracksWithMediaType(MediaType::Audio);
        ASSERT_EQ(audio.size(), 1u) << c.name;
        EXPECT_EQ(audio[0].sampleRate, recipe.sampleRate) << c.name;
        EXPECT_EQ(audio[0].channels, 2u) << c.name;
        EXPECT_TRUE(asset->tracksWithMediaType(MediaType::Video).empty()) << c.name;
    }
    ToneRecipe pcm;
    pcm.codec = "pcm_s24le";
    auto deep = Asset::assetWithURL(fnd::Url::fileURLWithPath(folder.tone("deep.wav", pcm)));
    // at(0) throws if no audio track was found, which fails the test rather than reading past the
    // end.
    EXPECT_EQ(deep->tracksWithMediaType(MediaType::Audio).at(0).bitsPerChannel, 24u);
}

TEST(Asset, ReadsNothingUntilAskedAndAnswersZeroForWhatItCannotRead) {
    TemporaryMediaFolder folder;
    const std::string path = folder.path("later.mp3");
    // Made before the file exists: only the URL is kept.
    auto asset = Asset::assetWithURL(fnd::Url::fileURLWithPath(path));
    EXPECT_FALSE(asset->isMetadataLoaded());
    ToneRecipe recipe;
    recipe.container = "mp3";
    recipe.tags = {{"title", "Written Afterwards"}};
    ASSERT_EQ(test::writeTone(path, recipe), "");
    ASSERT_TRUE(loadAsync(*asset).ok());
    EXPECT_EQ(asset->title(), "Written Afterwards");

    const std::string text = folder.path("notes.mp3");
    std::ofstream(text) << "not audio";
    // The extension says MP3 but the content is text: the load must report failure, and the
    // getters must still answer with zero and nothing.
    auto broken = Asset::assetWithURL(fnd::Url::fileURLWithPath(text));
    EXPECT_FALSE(loadAsync(*broken).ok());
    EXPECT_EQ(broken->durationSeconds(), 0.0);
    EXPECT_FALSE(broken->title());
    // No load is asked for on the missing file, so its getters meet the failure themselves and
    // must answer as quietly.
    auto missing = Asset::assetWithURL(fnd::Url::fileURLWithPath(folder.path("gone.flac")));
    EXPECT_EQ(missing->durationSeconds(), 0.0);
    EXPECT_TRUE(missing->tracksWithMediaType(MediaType::Audio).empty());
}

} // namespace
} // namespace media
