/*
 * Checks media items against real files: the folder writes a tone from a recipe, an item is made
 * from the returned path, and its answers are compared with the recipe. Requests answer through
 * callbacks that write to locals captured by reference. Availability, duration and play URL are
 * read right after the call, so they must answer before it returns, while a first artwork request
 * is polled for. Two tests delete the file midway to tell what an item remembers from what it
 * looks up again.
 */
#include "app/media/OVFinderMediaItem.h"

#include "platform/foundation/testsupport/Eventually.h"
#include "platform/media/testsupport/MediaFixtures.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using media::test::TemporaryMediaFolder;
using media::test::ToneRecipe;

// Works only while the callback runs inside `requestAvailability`, as it writes to a local of this
// function. Without an answer the expectation fails and false is returned, so the calling test
// still runs on.
bool available(OVMediaItem& item) {
    std::optional<bool> answer;
    item.requestAvailability([&](bool value) { answer = value; });
    EXPECT_TRUE(answer.has_value()) << "answered on the calling thread";
    return answer.value_or(false);
}

TEST(FinderMediaItem, TellsWhatItsFileSaysElseItsName) {
    TemporaryMediaFolder files;
    ToneRecipe tagged;
    tagged.container = "flac";
    tagged.seconds = 2;
    tagged.tags = {{"title", "Blue in Green"}, {"album", "Kind of Blue"}, {"artist", "Miles Davis"}};
    ToneRecipe bare;
    bare.container = "wav";

    const struct {
        std::string file;
        // Refers to `tagged` or `bare` above, so both must outlive the table.
        const ToneRecipe& recipe;
        std::string name;
        std::optional<std::string> album;
        std::optional<std::string> artist;
        // The bare recipe sets no length, so its expected 1 is the recipe's default.
        double seconds;
    } cases[] = {
        {"Tagged.flac", tagged, "Blue in Green", "Kind of Blue", "Miles Davis", 2},
        {"Untitled Song.wav", bare, "Untitled Song.wav", std::nullopt, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto item = OVFinderMediaItem::make(files.tone(c.file, c.recipe));
        EXPECT_EQ(item->name(), c.name);
        EXPECT_EQ(item->albumName(), c.album);
        EXPECT_EQ(item->artistName(), c.artist);
        EXPECT_EQ(item->mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
        EXPECT_EQ(item->mediaType(), OVMediaContentType::audio);
        // Starting at -1 makes an unanswered request fail: -1 is not within 0.05 of 1 or 2.
        double seconds = -1;
        item->requestDuration([&](double value) { seconds = value; });
        EXPECT_NEAR(seconds, c.seconds, 0.05);
        std::optional<fnd::Url> url;
        item->requestPlayURL([&](std::optional<fnd::Url> answer) { url = std::move(answer); });
        EXPECT_EQ(url, item->mediaURL());
    }
}

TEST(FinderMediaItem, IdentifiersAreKeptOrMadeOnceAndAvailabilityFollowsTheFile) {
    TemporaryMediaFolder files;
    const std::string path = files.tone("Song.wav", ToneRecipe{});
    auto first = OVFinderMediaItem::make(path);
    auto second = OVFinderMediaItem::make(path);
    EXPECT_FALSE(first->identifier().empty());
    EXPECT_NE(first->identifier(), second->identifier()) << "two items of one file are two items";
    // Read twice to catch an identifier that is made anew on each call.
    EXPECT_EQ(first->identifier(), first->identifier());
    EXPECT_EQ(OVFinderMediaItem::make(path, "kept-id")->identifier(), "kept-id");

    EXPECT_TRUE(available(*first));
    std::filesystem::remove(path);
    // The same item said true before the removal, so a remembered answer would fail here.
    EXPECT_FALSE(available(*first));
    EXPECT_EQ(first->name(), "Song.wav") << "a file gone still has its name";
}

TEST(FinderMediaItem, ArtworkIsTheFilesPictureOrNone) {
    TemporaryMediaFolder files;
    ToneRecipe withCover;
    withCover.container = "mp3";
    withCover.artwork = media::test::tinyPng();
    for (const bool cover : {true, false}) {
        SCOPED_TRACE(cover ? "cover" : "none");
        auto item =
            OVFinderMediaItem::make(files.tone(cover ? "Cover.mp3" : "Plain.wav", cover ? withCover : ToneRecipe{}));
        // Atomic because the answer may arrive on a background thread. `gotImage` is stored before
        // `answers` is raised, so once the wait sees a count above 0 the flag is settled. Counting
        // answers also tells "no picture" from "no answer": Plain.wav must end with a count of at
        // least 1 and the flag still false.
        std::atomic<int> answers = 0;
        std::atomic<bool> gotImage = false;
        item->requestArtwork([&](std::shared_ptr<ui::Image> image) {
            gotImage = image != nullptr;
            ++answers;
        });
        ASSERT_TRUE(fnd::test::eventually([&] { return answers.load() > 0; }));
        EXPECT_EQ(gotImage.load(), cover);
    }
}

TEST(FinderMediaItem, TheFileIsReadOnceAndItsAnswersAreKept) {
    TemporaryMediaFolder files;
    ToneRecipe song;
    song.container = "mp3";
    song.seconds = 2;
    song.artwork = media::test::tinyPng();
    const std::string path = files.tone("Kept.mp3", song);
    auto item = OVFinderMediaItem::make(path);
    EXPECT_EQ(item->ensureAsset(), item->ensureAsset()) << "one asset per item";

    double seconds = 0;
    item->requestDuration([&](double answer) { seconds = answer; });
    EXPECT_NEAR(seconds, 2.0, 0.1);
    std::atomic<bool> gotImage = false;
    item->requestArtwork([&](std::shared_ptr<ui::Image> image) { gotImage = image != nullptr; });
    // The picture must have arrived before the file is removed below; otherwise the item might
    // have nothing to keep.
    ASSERT_TRUE(fnd::test::eventually([&] { return gotImage.load(); }));

    // Gone from disk, the item still answers from what it read, at once.
    std::filesystem::remove(path);
    double again = 0;
    item->requestDuration([&](double answer) { again = answer; });
    // Exact, unlike the 0.1 allowed above: the kept number itself must come back. An unanswered
    // request would leave 0 and fail.
    EXPECT_EQ(again, seconds);
    EXPECT_EQ(item->mediaType(), OVMediaContentType::audio);
    // No atomic and no wait here: the pointer is checked straight after the call, so an answer
    // from another thread would come too late.
    std::shared_ptr<ui::Image> cached;
    item->requestArtwork([&](std::shared_ptr<ui::Image> image) { cached = std::move(image); });
    EXPECT_TRUE(cached) << "a second request answers on the calling thread";

    // An item of nothing: its name, no tags, no kind of content.
    auto missing = OVFinderMediaItem::make(files.path("Never There.ogg"));
    EXPECT_EQ(missing->name(), "Never There.ogg");
    EXPECT_EQ(missing->albumName(), std::nullopt);
    EXPECT_EQ(missing->mediaType(), OVMediaContentType::other);
}

} // namespace
