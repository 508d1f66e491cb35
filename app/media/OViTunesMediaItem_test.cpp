/*
 * These tests check a media item against hand-made library records, without a library behind it.
 * Since requests answer before they return, each result is read directly after the call. Only the
 * availability test needs real files, which it puts in a temporary home.
 */
#include "app/media/OViTunesMediaItem.h"

#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using media::LibraryMediaItem;

// The persistent ID has its top bit set, so a conversion through a signed type would show up as a
// negative number.
LibraryMediaItem record(std::optional<std::string> path) {
    LibraryMediaItem item;
    item.persistentID = 0xFEDCBA9876543210ull;
    item.title = "Song";
    if (path) {
        item.location = fnd::Url::fileURLWithPath(*path);
    }
    return item;
}

// The optional tells an answer of false from no answer at all.
bool availability(OViTunesMediaItem& item) {
    std::optional<bool> answer;
    item.requestAvailability([&](bool available) { answer = available; });
    EXPECT_TRUE(answer) << "answered at once";
    return answer.value_or(false);
}

TEST(ITunesMediaItemTest, MediaTypeFollowsTheLibraryKind) {
    // Kind 2 is audio, 3 and 7 are video. The neighbours 1, 4 and 8 and the unlisted 42 must fall
    // to other.
    const std::vector<std::pair<int64_t, OVMediaContentType>> cases = {
        {2, OVMediaContentType::audio}, {3, OVMediaContentType::video},  {7, OVMediaContentType::video},
        {0, OVMediaContentType::other}, {1, OVMediaContentType::other},  {4, OVMediaContentType::other},
        {8, OVMediaContentType::other}, {42, OVMediaContentType::other},
    };
    for (const auto& [kind, type] : cases) {
        LibraryMediaItem item = record(std::nullopt);
        item.mediaKind = kind;
        EXPECT_EQ(OViTunesMediaItem(item).mediaType(), type) << "kind " << kind;
    }
}

TEST(ITunesMediaItemTest, ValuesComeFromTheRecord) {
    LibraryMediaItem item = record("/music/song.mp3");
    item.albumTitle = "Album";
    item.totalTime = 61'234;
    OViTunesMediaItem song(item);

    // 0xFEDCBA9876543210 read as unsigned; as a signed number it would be -81985529216486896.
    EXPECT_EQ(song.identifier(), "18364758544493064720");
    EXPECT_EQ(song.name(), "Song");
    EXPECT_FALSE(song.isCollection());
    EXPECT_EQ(song.mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    EXPECT_EQ(song.albumName(), "Album");
    // The record's artist name was left empty, which must come out as no value and not as an empty
    // string.
    EXPECT_EQ(song.artistName(), std::nullopt);
    double seconds = 0;
    song.requestDuration([&](double answer) { seconds = answer; });
    EXPECT_DOUBLE_EQ(seconds, 61.234);
    std::optional<fnd::Url> url;
    song.requestPlayURL([&](std::optional<fnd::Url> answer) { url = std::move(answer); });
    EXPECT_EQ(url, item.location);
    bool asked = false;
    song.requestArtwork([&](std::shared_ptr<ui::Image> image) {
        EXPECT_FALSE(image);
        asked = true;
    });
    EXPECT_TRUE(asked);
}

TEST(ITunesMediaItemTest, AvailableOnlyWithALocalRegularFileThere) {
    fnd::test::TemporaryHome home;
    const std::string file = home.file("song.mp3");
    std::ofstream(file) << "x";
    // The name looks like a song, so only the check for a regular file turns it down.
    const std::string folder = home.file("folder.mp3");
    std::filesystem::create_directory(folder);

    OViTunesMediaItem present(record(file));
    EXPECT_TRUE(availability(present));
    EXPECT_FALSE(availability(*OViTunesMediaItem::make(record(home.file("gone.mp3")))));
    EXPECT_FALSE(availability(*OViTunesMediaItem::make(record(folder))));

    // The same file was available a moment ago, which leaves the cloud flag as the only cause of
    // the refusal.
    LibraryMediaItem cloud = record(file);
    cloud.isCloud = true;
    EXPECT_FALSE(availability(*OViTunesMediaItem::make(cloud)));

    OViTunesMediaItem unlocated(record(std::nullopt));
    EXPECT_FALSE(availability(unlocated));
    // Starts out with a value, so that an empty result shows the callback really overwrote it.
    std::optional<fnd::Url> url = fnd::Url::fileURLWithPath("/not/asked");
    unlocated.requestPlayURL([&](std::optional<fnd::Url> answer) { url = std::move(answer); });
    EXPECT_FALSE(url);
}

} // namespace
