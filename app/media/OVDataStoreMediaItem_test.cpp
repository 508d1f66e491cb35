/*
 * Runs the stored track's item against real temporary media files and against a loader that only
 * counts and answers. Answers that may come from a background queue are collected in a shared
 * record and awaited with eventually(); those expected on the calling thread go through small
 * helpers that fail if no answer came. Tests reach the caches from outside, by deleting a file
 * between two requests, by comparing image pointers or by counting loader calls. Many depend on
 * request order, since a duration is known only after the URL has been resolved.
 */
#include "app/media/OVDataStoreMediaItem.h"
#include "app/media/testsupport/MediaObjectStore.h"

#include "app/core/OVUtilities.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/players/OrvoHighResFilePlayerInterface.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using media::test::MediaObjectStore;
using media::test::TemporaryMediaFolder;
using media::test::ToneRecipe;

// What an item's artwork requests answered. Completions arrive on background queues, possibly after a failed
// assertion has ended the case, so they hold this record (shared), never the test's stack.
class Answers : public std::enable_shared_from_this<Answers> {
public:
    // The record must be owned by a shared_ptr before completion() is called, because
    // shared_from_this() throws otherwise.
    static std::shared_ptr<Answers> make() { return std::make_shared<Answers>(); }

    // The returned function keeps the record alive and may be called many times, each call adding
    // one entry. Several requests can therefore share one record.
    std::function<void(std::shared_ptr<ui::Image>)> completion() {
        return [self = shared_from_this()](std::shared_ptr<ui::Image> image) {
            std::lock_guard lock(self->mutex_);
            self->artwork_.push_back(std::move(image));
        };
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return artwork_.size();
    }
    // Hands out a copy, so a test can look through it while further completions arrive.
    std::vector<std::shared_ptr<ui::Image>> artwork() {
        std::lock_guard lock(mutex_);
        return artwork_;
    }
    // Per completion so far: an image or none.
    std::vector<bool> images() {
        std::vector<bool> found;
        for (const auto& image : artwork()) {
            found.push_back(image != nullptr);
        }
        return found;
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<ui::Image>> artwork_;
};

// Capturing the local by reference works because requestPlayURL() calls its completion before it
// returns.
std::optional<fnd::Url> playURL(OVDataStoreMediaItem& item) {
    std::optional<fnd::Url> url;
    item.requestPlayURL([&](std::optional<fnd::Url> answer) { url = std::move(answer); });
    return url;
}

// The optional tells "answered no" from "not answered": the second fails the expectation, and then
// counts as not available.
bool available(OVDataStoreMediaItem& item) {
    std::optional<bool> answer;
    item.requestAvailability([&](bool value) { answer = value; });
    EXPECT_TRUE(answer.has_value()) << "answered on the calling thread";
    return answer.value_or(false);
}

// For requests answered before the call returns: no known URL, a kept value, an ordinary file, or
// a CountingLoader. The real loader answers later from another queue, when the captured local
// would be gone. An answer that did not come shows as -1, which no test expects.
double duration(OVDataStoreMediaItem& item) {
    std::optional<double> answer;
    item.requestDuration([&](double value) { answer = value; });
    EXPECT_TRUE(answer.has_value()) << "answered on the calling thread";
    return answer.value_or(-1);
}

// A loader standing in for the high-resolution player: counts its calls and answers at once.
class CountingLoader {
public:
    explicit CountingLoader(std::shared_ptr<ui::Image> image, double seconds) {
        // The installed function points at this object, so the object must stay in place and alive
        // while items may use the loader.
        OVDataStoreMediaItem::setAssetDetailsLoader(
            [this, image, seconds](const fnd::Url& url, OVDataStoreMediaItem::AssetDetailsHandler handler) {
                ++calls;
                urls.push_back(url);
                handler(image, seconds);
            });
    }
    // An empty loader brings back the default. Without this, later items would call into a
    // destroyed counter.
    ~CountingLoader() { OVDataStoreMediaItem::setAssetDetailsLoader({}); }

    int calls = 0;
    std::vector<fnd::Url> urls;
};

// A decodable 2 x 2 red PNG (the media fixtures' own picture is stored, never decoded, by the media layer).
std::vector<uint8_t> redPng() {
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
            0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD,
            0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
            0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x10, 0x0A, 0x00, 0x1F, 0xEE, 0x03, 0xFD, 0x8B, 0x5F, 0x14,
            0xD4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An ID3v2.3 tag holding one picture frame per entry (PNG when it starts like one, else JPEG).
std::vector<uint8_t> id3Tag(const std::vector<std::vector<uint8_t>>& pictures) {
    std::vector<uint8_t> frames;
    uint8_t type = 3;
    for (const auto& picture : pictures) {
        // The size test comes first so that index 1 exists. The garbage picture used below is
        // filled with 0x5a, which is not 'P', and is therefore labelled as JPEG.
        const bool png = picture.size() > 4 && picture[1] == 'P';
        const std::string mime = png ? "image/png" : "image/jpeg";
        // An ID3v2.3 picture frame is an encoding byte, the MIME text with its closing zero, a
        // type byte, a description with its closing zero, and then the picture. For 64 bytes
        // labelled "image/jpeg" that is 1 + 10 + 1 + 1 + 1 + 64 = 78 bytes.
        std::vector<uint8_t> body{0};
        body.insert(body.end(), mime.begin(), mime.end());
        body.push_back(0);
        body.push_back(type++);
        body.push_back(0); // empty description
        body.insert(body.end(), picture.begin(), picture.end());
        const auto size = static_cast<uint32_t>(body.size());
        // In version 2.3 the frame size is a plain big-endian number that leaves out the ten
        // header bytes, so a body of 78 is written as 0, 0, 0, 78.
        const uint8_t header[] = {
            'A', 'P', 'I', 'C', uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 0, 0};
        frames.insert(frames.end(), std::begin(header), std::end(header));
        frames.insert(frames.end(), body.begin(), body.end());
    }
    const auto size = static_cast<uint32_t>(frames.size());
    // Unlike the frame sizes, the tag size uses seven bits per byte. The 73-byte PNG and the
    // 64-byte garbage make frames of 96 and 88 bytes, 184 together, written as 0, 0, 1, 56 because
    // 128 + 56 is 184. Plain bytes here would make a reader misjudge where the tag ends.
    std::vector<uint8_t> tag{'I',
                             'D',
                             '3',
                             3,
                             0,
                             0,
                             uint8_t((size >> 21) & 0x7f),
                             uint8_t((size >> 14) & 0x7f),
                             uint8_t((size >> 7) & 0x7f),
                             uint8_t(size & 0x7f)};
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

// Builds tracks and the media files behind them; the store and the folder live as long as one
// test.
class MediaItemTest : public testing::Test {
protected:
    // Each call wraps a newly inserted track in a new item, so the caches start empty. The path
    // doubles as the identifier. Source 0 reads as local, which the loader path requires; 4 reads
    // as the Music library. The item is owned by a shared_ptr, without which background answers
    // could not be cached.
    std::shared_ptr<OVDataStoreMediaItem> item(const std::string& path, int64_t source = 0) {
        auto track = objects_.insertTrack(path, path);
        track->setValue("mediaSource", fnd::Value(source));
        return std::make_shared<OVDataStoreMediaItem>(track);
    }

    // Writes a tone file in the given container and returns its path; empty artwork leaves the
    // file without a picture.
    std::string tone(const std::string& name, const char* container, std::vector<uint8_t> artwork = {}) {
        ToneRecipe recipe;
        recipe.container = container;
        recipe.artwork = std::move(artwork);
        return files_.tone(name, recipe);
    }

    settings::test::TemporaryHome home_;
    MediaObjectStore objects_;
    TemporaryMediaFolder files_;
};

TEST_F(MediaItemTest, ValuesComeFromTheStoredTrack) {
    auto track = objects_.insert("OVMedia", "id-1");
    track->setValue("name", fnd::Value("Song"));
    track->setValue("albumName", fnd::Value("Album"));
    track->setValue("mediaSource", fnd::Value(4));
    // A plain local is enough here, as these getters need no weak pointer to the item.
    OVDataStoreMediaItem stored(track);
    EXPECT_EQ(stored.identifier(), "id-1");
    EXPECT_EQ(stored.name(), "Song");
    EXPECT_EQ(stored.albumName(), "Album");
    // An artist that was not set reads as none, while a missing name, checked further down, reads
    // as the empty string.
    EXPECT_EQ(stored.artistName(), std::nullopt);
    EXPECT_FALSE(stored.isCollection());
    EXPECT_EQ(stored.mediaType(), OVMediaContentType::audio);
    EXPECT_EQ(stored.mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    EXPECT_EQ(stored.media(), track);

    OVDataStoreMediaItem bare(objects_.insert("OVMedia", "id-2"));
    EXPECT_EQ(bare.name(), "") << "no name reads as empty";
    EXPECT_EQ(bare.mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
}

// The URL is parsed from the stored string once; availability asks the file system each time, for a regular file.
TEST_F(MediaItemTest, PlayURLAndAvailability) {
    const std::string path = tone("Song.wav", "wav");
    const auto song = item(path);
    EXPECT_EQ(playURL(*song), fnd::Url::fileURLWithPath(path));
    EXPECT_TRUE(available(*song));
    // With the file gone the two answers must part: availability looks at the disk again, and the
    // URL comes from the cache.
    std::filesystem::remove(path);
    EXPECT_FALSE(available(*song)) << "removed since";
    EXPECT_EQ(playURL(*song), fnd::Url::fileURLWithPath(path)) << "the URL stays";

    struct Case {
        const char* name;
        std::optional<std::string> playUrl;
        bool hasURL;
    };
    // A folder whose name ends like a music file: it exists and has a fitting extension, so only
    // the check for a regular file can turn it down.
    std::filesystem::create_directory(files_.path("Folder.mp3"));
    const std::string folderURL = fnd::Url::fileURLWithPath(files_.path("Folder.mp3")).absoluteString();
    // The last two rows have a URL and are still unavailable, for different reasons: one path is a
    // directory, the other URL does not point to a file at all.
    const Case cases[] = {
        {"no play URL", std::nullopt, false},
        {"not a URL", std::string("not a url at all"), false},
        {"a folder", folderURL, true},
        {"not a file URL", std::string("https://example.invalid/a.mp3"), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto track = objects_.insert("OVMedia", test.name);
        if (test.playUrl) {
            track->setValue("playUrl", fnd::Value(*test.playUrl));
        }
        OVDataStoreMediaItem odd(track);
        EXPECT_EQ(playURL(odd).has_value(), test.hasURL);
        EXPECT_FALSE(available(odd));
        std::optional<bool> none;
        odd.requestArtwork([&](std::shared_ptr<ui::Image> image) { none = image == nullptr; });
        if (!test.hasURL) {
            EXPECT_EQ(none, true) << "no URL: no artwork, at once";
        }
    }
}

// The duration is 0 until another request has found the URL, then the file's own, read once.
TEST_F(MediaItemTest, DurationAfterThePlayURLIsKnown) {
    const std::string path = tone("Song.mp3", "mp3");
    const auto song = item(path);
    // This 0 must not be kept. If it were, the call after playURL() would return it again and miss
    // the one-second tone.
    EXPECT_EQ(duration(*song), 0);
    ASSERT_TRUE(playURL(*song));
    EXPECT_NEAR(duration(*song), 1.0, 0.05);
    // With the file removed, a second reading could not give one second again, so the value must
    // come from the cache.
    std::filesystem::remove(path);
    EXPECT_NEAR(duration(*song), 1.0, 0.05) << "kept";
}

// One completion per picture, whatever the tag kind; a picture that does not decode answers none and keeps an image
// found before it.
TEST_F(MediaItemTest, OneArtworkCompletionPerPicture) {
    const std::vector<uint8_t> png = redPng();
    const std::vector<uint8_t> garbage(64, 0x5a);
    const std::string twoPictures = files_.path("Two.mp3");
    {
        // The good picture comes first on purpose: the bad one after it must answer none without
        // wiping the image already kept.
        std::vector<uint8_t> bytes = id3Tag({png, garbage});
        const std::vector<uint8_t> sound = readFile(tone("Plain.mp3", "mp3"));
        bytes.insert(bytes.end(), sound.begin(), sound.end());
        std::ofstream(twoPictures, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    struct Case {
        const char* name;
        std::string path;
        std::vector<bool> images; // per completion: an image or none
    };
    // The expected list has one entry per completion. A file without pictures and a file that does
    // not exist both give a single empty answer, so a caller is not left waiting.
    const std::vector<Case> cases = {
        {"MP3 with an ID3 picture", tone("Cover.mp3", "mp3", png), {true}},
        {"M4A with a cover", tone("Cover.m4a", "ipod", png), {true}},
        {"FLAC with a picture", tone("Cover.flac", "flac", png), {true}},
        {"untagged WAV", tone("Plain.wav", "wav"), {false}},
        {"a picture that does not decode", tone("Bad.mp3", "mp3", garbage), {false}},
        {"a good picture, then a bad one", twoPictures, {true, false}},
        {"no file", files_.path("Missing.mp3"), {false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto song = item(test.path);
        const auto answers = Answers::make();
        song->requestArtwork(answers->completion());
        // Completions come from the asset's loading queue, so the test waits for the expected
        // number. The comparison after it is exact, in count and in order.
        ASSERT_TRUE(fnd::test::eventually([&] { return answers->count() >= test.images.size(); }));
        EXPECT_EQ(answers->images(), test.images);

        // A found image is the item's from then on, answered at once; without one the file is read again, with the
        // same answer.
        const bool found = std::find(test.images.begin(), test.images.end(), true) != test.images.end();
        const auto again = Answers::make();
        song->requestArtwork(again->completion());
        if (found) {
            // Exactly one answer, even for the file with two pictures, because the kept image is
            // returned before any metadata is read. Comparing the pointers shows that it is the
            // same image and not a second decoding.
            ASSERT_EQ(again->count(), 1u) << "answered on the calling thread";
            EXPECT_EQ(again->artwork().front(), answers->artwork().front());
        } else {
            ASSERT_TRUE(fnd::test::eventually([&] { return again->count() >= test.images.size(); }));
            EXPECT_EQ(again->images(), test.images);
        }
    }
}

// Local files the high-resolution player takes (any case of the extension) get artwork and duration from one loader
// call; other sources and other files never call it.
TEST_F(MediaItemTest, HighResolutionFilesAskTheLoaderOnce) {
    const std::shared_ptr<ui::Image> cover = *ui::Image::fromData(redPng());
    {
        CountingLoader loader(cover, 2.5);
        const auto song = item(files_.path("Song.DSF"));
        const auto answers = Answers::make();
        song->requestArtwork(answers->completion());
        ASSERT_EQ(answers->count(), 1u);
        EXPECT_EQ(answers->artwork()[0], cover);
        // No playURL() call is needed first: the artwork request has resolved the URL, and its
        // loader answer has already brought the duration.
        EXPECT_EQ(duration(*song), 2.5);
        song->requestArtwork(answers->completion());
        ASSERT_EQ(answers->count(), 2u);
        EXPECT_EQ(answers->artwork().back(), cover);
        // Three requests and one call: the first filled both caches, and the other two were served
        // from them.
        EXPECT_EQ(loader.calls, 1);
        EXPECT_EQ(loader.urls, std::vector<fnd::Url>{fnd::Url::fileURLWithPath(files_.path("Song.DSF"))});
    }
    {
        // Duration first (after the URL is known); the loader gave no image, and a later artwork request says so
        // at once.
        CountingLoader loader(nullptr, 0);
        const auto song = item(files_.path("Song.ape"));
        ASSERT_TRUE(playURL(*song));
        // A duration of 0 from the loader is kept like any other, and that marks the details as
        // known. The artwork request below can then answer none at once, without asking the loader
        // a second time.
        EXPECT_EQ(duration(*song), 0);
        const auto answers = Answers::make();
        song->requestArtwork(answers->completion());
        ASSERT_EQ(answers->count(), 1u);
        EXPECT_EQ(answers->artwork()[0], nullptr);
        EXPECT_EQ(loader.calls, 1);
    }
    {
        CountingLoader loader(cover, 2.5);
        // Source 4 fails the local check, so the extension is not even looked at and the duration
        // comes from the asset.
        const auto library = item(tone("Library.ogg", "ogg"), 4);
        ASSERT_TRUE(playURL(*library));
        EXPECT_NEAR(duration(*library), 1.0, 0.05) << "a Music-library track reads its own file";
        const auto plain = item(tone("Plain.wav", "wav"));
        ASSERT_TRUE(playURL(*plain));
        EXPECT_NEAR(duration(*plain), 1.0, 0.05);
        // The loader would have reported 2.5 seconds; the count also rules out a call whose answer
        // was dropped.
        EXPECT_EQ(loader.calls, 0);
    }
}

// The real loader answers on a background queue; without the plug-in it has no reader: 0 and no image.
TEST_F(MediaItemTest, TheLoaderWithoutThePlugInAnswersNothing) {
    const std::string path = tone("Song.3gp", "3gp");
    struct Answer {
        // Set last by the handler and read first by the test. The atomic store and load order the
        // two plain fields, so once it reads true the image and the seconds can be read without a
        // lock.
        std::atomic<bool> done{false};
        std::shared_ptr<ui::Image> image;
        // Starts at a value the loader does not give, so a 0 seen later was really delivered.
        double seconds = -1;
    };
    // Held by the handler too: it runs on a global queue, even after a failed wait has ended the test.
    const auto answer = std::make_shared<Answer>();
    OVDataStoreMediaItem::loadAssetDetailsAsync(fnd::Url::fileURLWithPath(path),
                                                [answer](std::shared_ptr<ui::Image> found, double length) {
                                                    answer->image = std::move(found);
                                                    answer->seconds = length;
                                                    answer->done = true;
                                                });
    ASSERT_TRUE(fnd::test::eventually([&] { return answer->done.load(); }));
    // The expected answer depends on the machine: an error here means that there is no plug-in and
    // so no reader, while with the plug-in the real length of the tone is expected.
    if (OrvoHighResFilePlayerInterface::plugInError(OVUtilities::isAppleSiliconSystem())) {
        EXPECT_EQ(answer->seconds, 0);
        EXPECT_EQ(answer->image, nullptr);
    } else {
        EXPECT_NEAR(answer->seconds, 1.0, 0.05);
    }
}

} // namespace
