/*
 * Checks that a library read from an exported property list equals a scripted one built from the
 * same data, and that a failed reload leaves the earlier contents in place. One fixture holds the
 * expected items and playlists and derives the export from them, so both sides of a comparison
 * share a single source. Tests encode that export to XML in a temporary folder, open it through
 * the public entry point or the reader itself, and compare the results with the fixture. Damaged
 * or odd exports are made by overwriting the file or altering the exported value.
 */
#include "platform/media/ExportedMusicLibrary.h"
#include "platform/media/ScriptedMusicLibrary.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace media {

// Readable failures for item comparisons.
void PrintTo(const LibraryMediaItem& i, std::ostream* os) {
    *os << std::hex << i.persistentID << std::dec << " '" << i.title << "' '" << i.albumTitle << "' '" << i.artistName
        << "' kind " << i.mediaKind << " cloud " << i.isCloud << " drm " << i.isDRMProtected << " at "
        << (i.location ? i.location->absoluteString() : "-") << " " << i.totalTime << " ms art "
        << i.hasArtworkAvailable;
}

namespace {

using test::TemporaryMediaFolder;

// One library, as items and playlists and as the export that describes them.
struct LibraryFixture {
    std::vector<LibraryMediaItem> items;
    std::vector<LibraryPlaylist> playlists;
    fnd::Value exported;

    // Builds the expected values first and then the export from them, tracks before playlists,
    // because playlist entries need the track IDs handed out in the first loop.
    LibraryFixture() {
        auto item = [](uint64_t id, std::string title, int64_t kind, std::optional<std::string> location) {
            LibraryMediaItem i;
            i.persistentID = id;
            i.title = std::move(title);
            i.albumTitle = "Album of " + i.title;
            i.artistName = "Artist of " + i.title;
            i.mediaKind = kind;
            // Gives each item its own duration from the low byte of its ID: 0xA1 is 161, so 161000
            // ms, and the ID ending in F0 gives 240000 ms.
            i.totalTime = 1000 * (id & 0xFF);
            if (location) {
                i.location = fnd::Url::parse(*location);
            }
            return i;
        };
        // The last ID has its top bit set, so a reader that parsed IDs as signed or narrower
        // numbers would fail the comparison.
        items = {item(0xA1, "Song", kLibraryMediaKindSong, "file:///music/a%20song.mp3"),
                 item(0xB2, "Film", kLibraryMediaKindMovie, "file:///movies/film.m4v"),
                 item(0xC3, "Clip", kLibraryMediaKindMusicVideo, std::nullopt),
                 item(0xFFFFFFFFFFFFFFF0, "Streamed", kLibraryMediaKindSong, std::nullopt)};
        items[2].isDRMProtected = true;
        items[3].isCloud = true;
        items[0].hasArtworkAvailable = true;
        // Covers an empty folder, nesting (0x13 and 0x14 sit inside 0x12) and a playlist whose
        // order, 0xC3 then 0xB2, differs from the library's, so losing the order shows up.
        playlists = {{0x10, 0, "Library", 0, {0xA1, 0xB2, 0xC3, 0xFFFFFFFFFFFFFFF0}},
                     {0x11, 0, "Music", 3, {0xA1}},
                     {0x12, 0, "Folder", 0, {}},
                     {0x13, 0x12, "Videos", 42, {0xC3, 0xB2}},
                     {0x14, 0x12, "Loved", 48, {}}};

        fnd::Dictionary tracks;
        int64_t trackID = 100;
        for (const LibraryMediaItem& i : items) {
            // Sixteen hex digits and the terminator: 0xA1 becomes "00000000000000A1".
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(i.persistentID));
            fnd::Dictionary track{{"Track ID", trackID},    {"Persistent ID", hex},
                                  {"Name", i.title},        {"Album", i.albumTitle},
                                  {"Artist", i.artistName}, {"Total Time", static_cast<int64_t>(i.totalTime)}};
            // Kinds are written as flags, and a song gets none, so the reader has to arrive at the
            // song kind when no flag is present.
            if (i.mediaKind == kLibraryMediaKindMovie) {
                track["Movie"] = true;
            }
            if (i.mediaKind == kLibraryMediaKindMusicVideo) {
                track["Music Video"] = true;
            }
            if (i.isDRMProtected) {
                track["Protected"] = true;
            }
            if (i.isCloud) {
                track["Track Type"] = "Remote";
                track["Location"] = "https://example.invalid/streamed.m4a"; // not a file: no location
            }
            if (i.hasArtworkAvailable) {
                track["Artwork Count"] = 1;
            }
            if (i.location) {
                track["Location"] = i.location->absoluteString();
            }
            tracks[std::to_string(trackID)] = fnd::Value(std::move(track));
            // The post-increment records the ID just used, then moves on, so the items get 100 to
            // 103 in order.
            trackIDs.emplace_back(i.persistentID, trackID++);
        }
        fnd::Array lists;
        for (const LibraryPlaylist& p : playlists) {
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(p.persistentID));
            fnd::Dictionary list{{"Name", p.name}, {"Playlist Persistent ID", hex}};
            // The parent and the distinguished kind are left out when zero, which makes the
            // comparison also test that a missing key reads as 0.
            if (p.parentID) {
                char parent[17];
                std::snprintf(parent, sizeof parent, "%016llX", static_cast<unsigned long long>(p.parentID));
                list["Parent Persistent ID"] = parent;
            }
            if (p.distinguishedKind) {
                list["Distinguished Kind"] = p.distinguishedKind;
            }
            fnd::Array members;
            for (uint64_t id : p.items) {
                // Playlist entries refer to tracks by track ID, not persistent ID, so 0xC3 is
                // written as 102. Each ID listed in a playlist must belong to one of the items,
                // since the match is used directly.
                auto found = std::find_if(trackIDs.begin(), trackIDs.end(), [&](auto& e) { return e.first == id; });
                members.push_back(fnd::Value{{"Track ID", found->second}});
            }
            list["Playlist Items"] = fnd::Value(std::move(members));
            lists.push_back(fnd::Value(std::move(list)));
        }
        exported = fnd::Value{{"Major Version", 1},
                              {"Tracks", fnd::Value(std::move(tracks))},
                              {"Playlists", fnd::Value(std::move(lists))}};
    }

    // Uses the same file name on each call, so a second write to one folder replaces the first
    // export. The stream is a temporary, closed at the end of its statement, so the data is
    // flushed before the path is returned.
    std::string write(const TemporaryMediaFolder& folder, const fnd::Value& value) const {
        const std::string path = folder.path("Library.xml");
        auto data = fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml);
        EXPECT_TRUE(data.ok());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        return path;
    }

    // Pairs of persistent ID and track ID, filled while the tracks are built and searched while
    // the playlists are.
    std::vector<std::pair<uint64_t, int64_t>> trackIDs;
};

// Orders items by unsigned ID so that comparisons don't depend on the order a back end lists them
// in.
std::vector<LibraryMediaItem> sorted(std::vector<LibraryMediaItem> items) {
    std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.persistentID < b.persistentID; });
    return items;
}

TEST(MusicLibrary, TheFakeAndTheExportReaderGiveTheSameLibrary) {
    TemporaryMediaFolder folder;
    LibraryFixture fixture;
    ScriptedMusicLibrary fake(fixture.items, fixture.playlists);
    auto opened = MusicLibrary::openWithAPIVersion(MusicLibrary::kAPIVersion, fixture.write(folder, fixture.exported));
    ASSERT_TRUE(opened.ok()) << opened.error().localizedDescription();
    const auto& exported = opened.value();
    EXPECT_EQ(sorted(exported->allMediaItems()), sorted(fake.allMediaItems()));
    // Playlists are compared unsorted, so their order and that of their items must match too.
    EXPECT_EQ(exported->allPlaylists(), fake.allPlaylists());
    const auto items = sorted(exported->allMediaItems());
    // Sorting puts 0xA1 first and the streamed item, with the largest ID, at index 3.
    EXPECT_EQ(items[0].location->path(), "/music/a song.mp3"); // as given, decoded, never joined to anything
    EXPECT_FALSE(items[3].location);                           // a web address is no location
}

TEST(MusicLibrary, NoLibraryIsAnOrdinaryAnswerAndBadExportsAreRefusedWhole) {
    TemporaryMediaFolder folder;
    auto missing = MusicLibrary::openWithAPIVersion(MusicLibrary::kAPIVersion, folder.path("none.xml"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain(), MusicLibrary::kErrorDomain);
    EXPECT_EQ(missing.error().code(), MusicLibrary::kErrorNoLibrary);
    EXPECT_EQ(MusicLibrary::openWithAPIVersion(MusicLibrary::kAPIVersion, "").error().code(),
              MusicLibrary::kErrorNoLibrary);
    // The file is missing here as well, so this also pins down that the version is judged before
    // the library is looked for.
    EXPECT_EQ(MusicLibrary::openWithAPIVersion("2.0", folder.path("none.xml")).error().code(),
              MusicLibrary::kErrorUnsupportedAPIVersion);

    LibraryFixture fixture;
    const std::string path = fixture.write(folder, fixture.exported);
    auto library = ExportedMusicLibrary::open(path);
    ASSERT_TRUE(library.ok());
    // A damaged export on reload keeps what was read before.
    std::ofstream(path, std::ios::trunc) << "<plist><dict><key>Tracks</key><array/></dict></plist>";
    // The text is a readable property list, but its Tracks is an array instead of a dictionary,
    // which must reject the export as a whole.
    EXPECT_EQ(library.value()->reloadData().error().code(), MusicLibrary::kErrorMalformed);
    EXPECT_EQ(library.value()->allMediaItems().size(), fixture.items.size());
    std::ofstream(path, std::ios::trunc) << "not a property list";
    EXPECT_EQ(library.value()->reloadData().error().code(), MusicLibrary::kErrorMalformed);

    // Entries of the wrong shape are skipped one by one.
    fnd::Value odd = fixture.exported;
    (*odd.asDictionary())["Playlists"] = fnd::Value(fnd::Array{fnd::Value("a string"), fnd::Value{{"Name", "No ID"}}});
    auto skipped = ExportedMusicLibrary::open(fixture.write(folder, odd));
    ASSERT_TRUE(skipped.ok());
    // The first entry isn't a dictionary and the second has no persistent ID; both are dropped
    // while the open succeeds and the tracks stay.
    EXPECT_TRUE(skipped.value()->allPlaylists().empty());
    EXPECT_EQ(skipped.value()->allMediaItems().size(), fixture.items.size());
}

TEST(ScriptedMusicLibrary, ReloadTakesTheScriptOrKeepsWhatItHadOnFailure) {
    LibraryFixture fixture;
    ScriptedMusicLibrary library({}, {});
    library.script(fixture.items, fixture.playlists);
    // Scripting only stages the new contents; they become visible with the next successful reload.
    EXPECT_TRUE(library.allMediaItems().empty());
    library.failNextReload(fnd::Error::make(MusicLibrary::kErrorDomain, MusicLibrary::kErrorNoLibrary, "gone"));
    EXPECT_FALSE(library.reloadData().ok());
    EXPECT_TRUE(library.allMediaItems().empty());
    // The failure applies to one reload only, and the staged script outlives it, so this second
    // call delivers the fixture.
    EXPECT_TRUE(library.reloadData().ok());
    EXPECT_EQ(library.allPlaylists(), fixture.playlists);
    // The failed attempt counts too.
    EXPECT_EQ(library.reloadCount(), 2);
}

} // namespace
} // namespace media
