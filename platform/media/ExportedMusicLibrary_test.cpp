/*
 * Checks the reading of an exported library against files written into a temporary folder. One
 * test opens a complete export and compares the items and playlists with tables worked out by
 * hand; the other feeds in paths and files that must be refused and checks the error's domain and
 * code. Both start from the same text, which the second one cuts in half or extends to get its
 * damaged files.
 */
#include "platform/media/ExportedMusicLibrary.h"

#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace media {
namespace {

namespace fs = std::filesystem;
using test::TemporaryMediaFolder;

// An export as the library writes it, by hand: five tracks and three playlists, one of them inside a folder.
constexpr const char* kExport = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Major Version</key><integer>1</integer>
	<key>Music Folder</key><string>file:///home/u/Music/</string>
	<key>Tracks</key>
	<dict>
		<key>201</key>
		<dict>
			<key>Track ID</key><integer>201</integer>
			<key>Name</key><string>Café &amp; Bar</string>
			<key>Artist</key><string>Ångström</string>
			<key>Album</key><string>First</string>
			<key>Total Time</key><integer>215433</integer>
			<key>Persistent ID</key><string>0A1B2C3D4E5F6071</string>
			<key>Artwork Count</key><integer>1</integer>
			<key>Location</key><string>file:///home/u/Music/First/01%20Caf%C3%A9.mp3</string>
		</dict>
		<key>202</key>
		<dict>
			<key>Track ID</key><integer>202</integer>
			<key>Name</key><string>A Film</string>
			<key>Movie</key><true/>
			<key>Persistent ID</key><string>00000000000000B2</string>
			<key>Location</key><string>file:///home/u/Movies/film.m4v</string>
		</dict>
		<key>203</key>
		<dict>
			<key>Track ID</key><integer>203</integer>
			<key>Name</key><string>Clip</string>
			<key>Music Video</key><true/>
			<key>Protected</key><true/>
			<key>Persistent ID</key><string>00000000000000C3</string>
		</dict>
		<key>204</key>
		<dict>
			<key>Track ID</key><integer>204</integer>
			<key>Name</key><string>Streamed</string>
			<key>Apple Music</key><true/>
			<key>Total Time</key><integer>-5</integer>
			<key>Persistent ID</key><string>FFFFFFFFFFFFFFF0</string>
			<key>Location</key><string>https://example.invalid/streamed.m4a</string>
		</dict>
		<key>205</key>
		<dict>
			<key>Track ID</key><integer>205</integer>
			<key>Name</key><string>Remote Song</string>
			<key>Track Type</key><string>Remote</string>
			<key>Persistent ID</key><string>00000000000000E5</string>
		</dict>
	</dict>
	<key>Playlists</key>
	<array>
		<dict>
			<key>Name</key><string>Library</string>
			<key>Master</key><true/>
			<key>Playlist Persistent ID</key><string>0000000000000010</string>
			<key>Playlist Items</key>
			<array>
				<dict><key>Track ID</key><integer>201</integer></dict>
				<dict><key>Track ID</key><integer>202</integer></dict>
				<dict><key>Track ID</key><integer>203</integer></dict>
				<dict><key>Track ID</key><integer>204</integer></dict>
				<dict><key>Track ID</key><integer>205</integer></dict>
			</array>
		</dict>
		<dict>
			<key>Name</key><string>Mixes</string>
			<key>Folder</key><true/>
			<key>Playlist Persistent ID</key><string>0000000000000020</string>
		</dict>
		<dict>
			<key>Name</key><string>Road</string>
			<key>Distinguished Kind</key><integer>48</integer>
			<key>Playlist Persistent ID</key><string>0000000000000030</string>
			<key>Parent Persistent ID</key><string>0000000000000020</string>
			<key>Playlist Items</key>
			<array>
				<dict><key>Track ID</key><integer>205</integer></dict>
				<dict><key>Track ID</key><integer>999</integer></dict>
				<dict><key>Track ID</key><integer>201</integer></dict>
				<dict><key>Track ID</key><integer>205</integer></dict>
			</array>
		</dict>
	</array>
</dict>
</plist>
)";

// The stream is a temporary, destroyed at the end of its statement, so the bytes are flushed and
// the file closed before the path is returned. Binary mode keeps the bytes as given.
std::string write(const TemporaryMediaFolder& folder, const std::string& name, std::string_view text) {
    const std::string path = folder.path(name);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

// Each track in the export exercises different fields: 201 the texts, time, artwork and an escaped
// path, 202 and 203 the kinds, 204 and 205 the two ways to be a cloud item.
TEST(ExportedMusicLibrary, ReadsAHandWrittenExportFieldByField) {
    TemporaryMediaFolder folder;
    auto opened = ExportedMusicLibrary::open(write(folder, "Library.xml", kExport));
    // Stops the test here on failure, since value() is used right after.
    ASSERT_TRUE(opened.ok()) << opened.error().localizedDescription();
    auto items = opened.value()->allMediaItems();
    ASSERT_EQ(items.size(), 5u);
    // The table below is matched by index, so the order is fixed by title first. The comparison
    // goes by bytes: "Café & Bar" comes before "Clip" because 'a' is less than 'l'.
    std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.title < b.title; });

    struct Expected {
        const char* title;
        uint64_t id;
        int64_t kind;
        bool cloud;
        bool drm;
        const char* path; // "" for no location
        uint64_t ms;
    };
    // Rows must stay in title order. The path of "Café & Bar" is the decoded form, with %20 as a
    // space and %C3%A9 as é. "Streamed" has a time of -5 in the export and 0 here, and its ID has
    // the top bit set, which a signed 64-bit parse would refuse.
    const Expected expected[] = {
        {"A Film", 0xB2, kLibraryMediaKindMovie, false, false, "/home/u/Movies/film.m4v", 0},
        {"Café & Bar", 0x0A1B2C3D4E5F6071, kLibraryMediaKindSong, false, false, "/home/u/Music/First/01 Café.mp3",
         215433},
        {"Clip", 0xC3, kLibraryMediaKindMusicVideo, false, true, "", 0},
        {"Remote Song", 0xE5, kLibraryMediaKindSong, true, false, "", 0},
        {"Streamed", 0xFFFFFFFFFFFFFFF0, kLibraryMediaKindSong, true, false, "", 0}, // a web address is no location
    };
    // The size check above keeps the index within the five rows.
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(items[i].title, expected[i].title);
        EXPECT_EQ(items[i].persistentID, expected[i].id);
        EXPECT_EQ(items[i].mediaKind, expected[i].kind);
        EXPECT_EQ(items[i].isCloud, expected[i].cloud);
        EXPECT_EQ(items[i].isDRMProtected, expected[i].drm);
        EXPECT_EQ(items[i].location ? items[i].location->path() : "", expected[i].path);
        EXPECT_EQ(items[i].totalTime, expected[i].ms);
    }
    EXPECT_EQ(items[1].artistName, "Ångström");
    EXPECT_EQ(items[1].albumTitle, "First");
    EXPECT_TRUE(items[1].hasArtworkAvailable);
    EXPECT_TRUE(items[1].artworkData.empty()); // the export carries no pictures

    // Playlists are not sorted, as they must come out in the order of the export's array. "Road"
    // lists 205, 999, 201, 205: 999 matches no track, which leaves 0xE5, 0x0A1B2C3D4E5F6071, 0xE5.
    // Its parent 0x20 is the folder "Mixes", which has no items of its own.
    const std::vector<LibraryPlaylist> playlists = {
        {0x10, 0, "Library", 0, {0x0A1B2C3D4E5F6071, 0xB2, 0xC3, 0xFFFFFFFFFFFFFFF0, 0xE5}},
        {0x20, 0, "Mixes", 0, {}},
        // An unknown track is left out; a track listed twice stays twice.
        {0x30, 0x20, "Road", 48, {0xE5, 0x0A1B2C3D4E5F6071, 0xE5}},
    };
    EXPECT_EQ(opened.value()->allPlaylists(), playlists);
}

// Separates the two refusals: a path with no regular file behind it gives kErrorNoLibrary, while a
// file that is there but unusable gives kErrorMalformed.
TEST(ExportedMusicLibrary, MissingTruncatedOrOversizedFilesGiveNoLibrary) {
    TemporaryMediaFolder folder;
    const std::string whole = kExport;
    // Exists under a plausible name, so stat() succeeds and the check for a regular file has to
    // refuse it.
    fs::create_directories(folder.path("a folder.xml"));
    // Starts as a valid export and is then extended to one byte over the limit; a file of exactly
    // the limit would pass the size check.
    const std::string oversized = write(folder, "oversized.xml", whole);
    // Sparse: the size alone must refuse it, before anything is read.
    fs::resize_file(oversized, MusicLibrary::kMaximumExportBytes + 1);

    struct Case {
        const char* what;
        std::string path;
        int64_t code;
    };
    // The files are written while this table is built, so they exist before the loop starts. The
    // array case is well-formed and gets through decoding, to be refused because its root is no
    // dictionary.
    const Case cases[] = {
        {"no path", "", MusicLibrary::kErrorNoLibrary},
        {"missing", folder.path("missing.xml"), MusicLibrary::kErrorNoLibrary},
        {"a folder", folder.path("a folder.xml"), MusicLibrary::kErrorNoLibrary},
        {"truncated", write(folder, "truncated.xml", whole.substr(0, whole.size() / 2)), MusicLibrary::kErrorMalformed},
        {"empty", write(folder, "empty.xml", ""), MusicLibrary::kErrorMalformed},
        {"a list, not a dictionary", write(folder, "array.xml", "<plist><array/></plist>"),
         MusicLibrary::kErrorMalformed},
        {"oversized", oversized, MusicLibrary::kErrorMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Goes in through the base class, so that the hand-over from open() is covered too: the
        // error must arrive with its domain and code unchanged.
        auto opened = MusicLibrary::openWithAPIVersion(MusicLibrary::kAPIVersion, c.path);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().domain(), MusicLibrary::kErrorDomain);
        EXPECT_EQ(opened.error().code(), c.code);
    }
}

} // namespace
} // namespace media
