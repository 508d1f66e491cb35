/*
 * These tests run the library over real files in a throwaway home: a music folder named in
 * user-dirs.dirs, or an exported property list named in the user defaults. Each test lays out its
 * files and settings first and makes the OViTunesLibrary after that, because the tests expect the
 * choice between folder and export to be settled by then. The helpers turn the callback interface
 * into plain strings by waiting until both fetches have answered. A folder's scan ends later than
 * the first answer, so tests that need the full list wait for the finished notice and read again.
 */
#include "app/media/OViTunesLibrarySource.h"

#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesLibrary.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/media/MusicFolderLibrary.h"
#include "platform/media/testsupport/MediaFixtures.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

using Playlists = OViTunesLibrary::Playlists;

// One song and one playlist holding it, as the library's export writes them.
constexpr const char* kExport = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Major Version</key><integer>1</integer>
	<key>Tracks</key>
	<dict>
		<key>7</key>
		<dict>
			<key>Track ID</key><integer>7</integer>
			<key>Name</key><string>Exported Song</string>
			<key>Total Time</key><integer>1500</integer>
			<key>Persistent ID</key><string>00000000000000A7</string>
			<key>Location</key><string>file:///elsewhere/exported.mp3</string>
		</dict>
	</dict>
	<key>Playlists</key>
	<array>
		<dict>
			<key>Name</key><string>Music</string>
			<key>Distinguished Kind</key><integer>3</integer>
			<key>Playlist Persistent ID</key><string>00000000000000B1</string>
			<key>Playlist Items</key><array><dict><key>Track ID</key><integer>7</integer></dict></array>
		</dict>
	</array>
</dict>
</plist>
)";

// Half a second of mono sound. With no tags the file carries no title, and the tests expect such a
// song to be listed under its file name.
media::test::ToneRecipe tone(std::map<std::string, std::string> tags = {}) {
    media::test::ToneRecipe recipe;
    recipe.container = "wav";
    recipe.channels = 1;
    recipe.seconds = 0.5;
    recipe.tags = std::move(tags);
    return recipe;
}

// Everything reading a tree must not change: names, kinds, sizes and modification times.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // Folder times are left out on purpose. Adding and later removing a file changes the time of
    // its folder, and the comparison at the end of the folder test would then fail although every
    // file is as it was.
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::error_code error;
        // The type comes from symlink_status, so a link is recorded as a link and not as what it
        // points to. The iterator does not follow folder links by default, so a link to its own
        // folder ends the walk there.
        std::string facts = std::to_string(static_cast<int>(entry.symlink_status().type()));
        // is_regular_file looks through links, hence the second condition: without it a link to a
        // file would record the size and time of its target.
        if (entry.is_regular_file() && !entry.is_symlink()) {
            facts += " " + std::to_string(entry.file_size()) + " " +
                     std::to_string(fs::last_write_time(entry.path(), error).time_since_epoch().count());
        }
        state[entry.path().string()] = facts;
    }
    return state;
}

// Plain strings rather than items, so that the result of one read can be compared with a later one
// after a reload. The first two lists run in step: identifiers[i] belongs to songs[i].
struct Contents {
    std::vector<std::string> songs;       // names
    std::vector<std::string> identifiers; // of the songs
    std::vector<std::string> playlists;   // "name: song identifiers"
};

class ITunesLibrarySourceTest : public ::testing::Test {
protected:
    // The entry is written as given, so a test passing "$HOME/Tunes" leaves the variable in the
    // file for the reader of the file to expand.
    void writeUserDirs(const std::string& musicEntry) {
        fs::create_directories(home_.path() + "/config");
        std::ofstream(home_.path() + "/config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"" << musicEntry << "\"\n";
    }

    void writeSong(const std::string& path, std::map<std::string, std::string> tags = {}) {
        fs::create_directories(fs::path(path).parent_path());
        // writeTone answers an empty string on success. A failed assertion leaves only this
        // helper; the test that called it goes on.
        ASSERT_EQ(media::test::writeTone(path, tone(std::move(tags))), "");
    }

    // Starts both fetches, then waits until each has set its flag. The flags are needed because
    // empty lists are a valid result and cannot tell an answered fetch from one still under way.
    static Contents read(OViTunesLibrary& library) {
        Contents contents;
        bool songsRead = false;
        library.iTunesFactory()->fetchAllSongs([&](std::shared_ptr<OViTunesItemCollection> songs) {
            // A null collection and a collection without a list both count as no songs.
            for (const auto& item : songs ? songs->itemCollection().value_or(OViTunesItemCollection::Items{})
                                          : OViTunesItemCollection::Items{}) {
                EXPECT_EQ(std::dynamic_pointer_cast<OVMediaItem>(item)->mediaSource(),
                          OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
                contents.songs.push_back(item->name());
                contents.identifiers.push_back(item->identifier());
            }
            songsRead = true;
        });
        bool playlistsRead = false;
        library.fetchPlaylists([&](std::optional<Playlists> playlists) {
            for (const auto& list : playlists.value_or(Playlists{})) {
                // For a playlist "Songs" with the songs 12 and 34 this gives "Songs: 12 34"; an
                // empty playlist gives "Songs:" with nothing after the colon.
                std::string entry = list->name() + ":";
                for (const auto& item : list->itemCollection().value_or(OViTunesItemCollection::Items{})) {
                    entry += " " + item->identifier();
                }
                contents.playlists.push_back(entry);
            }
            playlistsRead = true;
        });
        EXPECT_TRUE(fnd::test::eventually([&] { return songsRead && playlistsRead; }));
        return contents;
    }

    // The contents once a music folder's scan has ended (an export has nothing to wait for).
    static Contents readScanned(const std::shared_ptr<OViTunesLibrary>& library) {
        // The observer must be in place before the first read. That read opens the source and so
        // starts the scan, and a short scan could post its finished notice before anyone listened.
        bool finished = false;
        auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
            OViTunesLibrary::kRowsDidChangeNotification, library.get(), nullptr, [&](const auto& notification) {
                // Once true it stays true, whatever notices follow.
                finished = finished || notification.userInfo[OViTunesLibrary::kFinishedKey].boolValue();
            });
        Contents contents = read(*library); // opens the source
        auto source = std::dynamic_pointer_cast<OViTunesLibrarySource>(library->iTunesLibrary());
        // Only a source that opened a music folder is waited for. For an export the loop would run
        // into its time limit, since the finished notice belongs to a scan.
        if (source && std::dynamic_pointer_cast<media::MusicFolderLibrary>(source->opened())) {
            EXPECT_TRUE(fnd::test::eventually([&] { return finished; }));
            // The first read may hold no more than the rows known when it was made, so it is
            // replaced by one made after the scan.
            contents = read(*library);
        }
        return contents;
    }

    // A fixture member, so it stands before a test body starts and outlives the libraries that the
    // body creates.
    media::test::MediaStoreTestHome home_;
};

// Follows one folder through a first scan, a reload with a file added, and a second library object
// over the same home. Songs must keep their identifiers through all three, and the folder must end
// up as it began.
TEST_F(ITunesLibrarySourceTest, TheMusicFolderIsReadInPlaceAsTheLibrary) {
    const std::string folder = home_.path() + "/Tunes";
    writeUserDirs("$HOME/Tunes");
    writeSong(folder + "/Artist/tagged.wav", {{"title", "Tagged Song"}, {"artist", "Someone"}});
    writeSong(folder + "/untagged.wav");
    // None of these is a song: a folder named like one, a hidden file, a link that loops, a text file.
    fs::create_directories(folder + "/x.mp3");
    writeSong(folder + "/.hidden.wav");
    fs::create_directory_symlink(".", folder + "/loop");
    std::ofstream(folder + "/notes.txt") << "not a song";
    // Taken once the folder is complete and before a library exists, so that a write made by the
    // scan would show as a difference.
    const auto before = snapshot(folder);

    std::shared_ptr<OViTunesLibrary> library = OViTunesLibrary::make();
    ASSERT_TRUE(library->hasLibrary());
    const Contents first = readScanned(library);
    // The folder named like a song, the hidden file, the link and the text file are all absent,
    // which leaves two.
    EXPECT_EQ(first.songs, (std::vector<std::string>{"Tagged Song", "untagged.wav"}));
    ASSERT_EQ(first.identifiers.size(), 2u);
    EXPECT_EQ(first.playlists,
              (std::vector<std::string>{"Songs: " + first.identifiers[0] + " " + first.identifiers[1]}));

    writeSong(folder + "/new.wav", {{"title", "Newcomer"}});
    library->reload();
    const Contents second = read(*library);
    // The order is that of the paths, not of the titles: Artist/tagged.wav, new.wav, untagged.wav.
    // By title, "Newcomer" would stand before "Tagged Song".
    EXPECT_EQ(second.songs, (std::vector<std::string>{"Tagged Song", "Newcomer", "untagged.wav"}));
    // The untagged song moved from place 1 to place 2 but keeps its identifier, so an identifier
    // may not depend on the position in the list.
    EXPECT_EQ(second.identifiers[0], first.identifiers[0]);
    EXPECT_EQ(second.identifiers[2], first.identifiers[1]);

    // A library opened anew (the next start) names the songs alike, from the rows the last one kept.
    EXPECT_TRUE(fs::exists(fnd::Paths::caches() + "/" + OViTunesLibrarySource::kMusicFolderCacheName));
    EXPECT_EQ(readScanned(OViTunesLibrary::make()).identifiers, second.identifiers);

    // With the added file gone, the folder has to match the state from before the first scan.
    fs::remove(folder + "/new.wav");
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_FALSE(fs::exists(home_.storePath())) << "nothing was imported";
}

// A folder the last run kept rows of, with files added since: the kept rows are the library's while the walk is held
// (its file filter waits for the test), the main queue hears of them before the scan ends, and the scan's end lists
// the whole folder. A reload during the scan reads nothing more.
TEST_F(ITunesLibrarySourceTest, AScannedFolderTellsTheMainQueueOfItsRowsBeforeTheScanEnds) {
    const std::string folder = home_.path() + "/Tunes";
    writeUserDirs("$HOME/Tunes");
    for (int i = 0; i < 3; ++i) {
        writeSong(folder + "/kept " + std::to_string(i) + ".wav");
    }
    // The library made here is a temporary, gone by the end of the statement. What the next source
    // starts with can only come from the rows kept on disk.
    ASSERT_EQ(readScanned(OViTunesLibrary::make()).songs.size(), 3u) << "the first run keeps the rows";
    for (int i = 0; i < 200; ++i) {
        // Counting from 1000 to 1199 keeps every number at four digits, so the names sort the same
        // as text and as numbers. The content is not sound, yet the files are expected in the
        // final count.
        std::ofstream(folder + "/new " + std::to_string(1000 + i) + ".wav") << "not read as sound";
    }

    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = false;
    // The flag changes under the mutex, so a filter about to wait cannot miss the wake-up. Calling
    // it twice does no harm, which matters because both the test and Release call it.
    auto openGate = [&] {
        std::lock_guard lock(mutex);
        gateOpen = true;
        opened.notify_all();
    };
    std::optional<OViTunesLibrarySource::Choice> choice = OViTunesLibrarySource::choose("");
    ASSERT_TRUE(choice);
    // The source is built by hand so that it can take a file filter. The filter blocks the scan
    // until the gate opens; the predicate lets it through at once if the gate was opened earlier,
    // and sends it back to waiting after a spurious wake-up.
    auto source = std::make_shared<OViTunesLibrarySource>(*choice, [&](const std::string& path) {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return gateOpen; });
        return path.ends_with(".wav");
    });
    // The scanning state and the number of listed items are stored as they were when the notice
    // arrived. Asking the source later would show the state after the scan had moved on.
    struct Notice {
        int64_t rows;
        bool finished;
        bool scanning;
        size_t listed;
    };
    std::vector<Notice> notices;
    std::shared_ptr<OViTunesLibrary> library = OViTunesLibrary::make(source);
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OViTunesLibrary::kRowsDidChangeNotification, library.get(), nullptr, [&](const auto& notification) {
            notices.push_back({notification.userInfo[OViTunesLibrary::kRowsKey].intValue(),
                               notification.userInfo[OViTunesLibrary::kFinishedKey].boolValue(), source->isScanning(),
                               source->allMediaItems().size()});
        });
    // Opens the gate when the test leaves early through a failed assertion. It is declared after
    // the library, the source and the observer and is therefore destroyed before them; otherwise a
    // scan still blocked in the filter could keep their destruction waiting.
    struct Release {
        std::function<void()> open;
        ~Release() { open(); }
    } release{openGate};

    EXPECT_EQ(read(*library).songs, (std::vector<std::string>{"kept 0.wav", "kept 1.wav", "kept 2.wav"}));
    // An assertion rather than an expectation, since the lines below index into the vector.
    ASSERT_TRUE(fnd::test::eventually([&] { return !notices.empty(); }));
    EXPECT_EQ(notices[0].rows, 3);
    EXPECT_FALSE(notices[0].finished);
    EXPECT_TRUE(notices[0].scanning);
    EXPECT_EQ(notices[0].listed, 3u);
    library->reload(); // waits for nothing: the scan is still held
    EXPECT_EQ(read(*library).songs.size(), 3u);

    openGate();
    // back() needs a notice to exist, which the earlier assertion on the vector has made certain.
    ASSERT_TRUE(fnd::test::eventually([&] { return notices.back().finished; }));
    // The 3 kept files and the 200 added ones.
    EXPECT_EQ(notices.back().rows, 203);
    EXPECT_FALSE(notices.back().scanning);
    const Contents all = read(*library);
    EXPECT_EQ(all.songs.size(), 203u);
    ASSERT_EQ(all.playlists.size(), 1u);
    EXPECT_TRUE(all.playlists[0].starts_with("Songs: ")) << all.playlists[0];
}

// Each row describes a home and what the library should make of it. An export that can be read
// goes before the folder, a broken or missing one gives way to it, and an existing empty folder
// still counts as a library.
TEST_F(ITunesLibrarySourceTest, TheSourceFollowsTheSettingsAndFolders) {
    // writeExport false has two meanings: for "export.xml" a cut-off file is written, for another
    // name no file at all. That separates a broken export from a missing one.
    struct Case {
        const char* name;
        const char* userDirs;   // nullptr: no user-dirs.dirs
        bool makeMusic;         // $HOME/Music and $HOME/Tunes exist (Tunes holds one song)
        const char* exportPath; // nullptr: the default is not set
        bool writeExport;
        bool hasLibrary;
        std::vector<std::string> songs;
    };
    // In the row with the empty folder no user-dirs.dirs exists, so $HOME/Music is the one used;
    // the single song lies in Tunes and must not appear. Naming the home folder itself gives no
    // library, although Music and Tunes exist in it.
    const std::vector<Case> cases = {
        {"the home folder named as music folder", "$HOME/", true, nullptr, false, false, {}},
        {"no music folder", nullptr, false, nullptr, false, false, {}},
        {"a named folder that is missing", "$HOME/Gone", true, nullptr, false, false, {}},
        {"an empty folder", nullptr, true, nullptr, false, true, {}},
        {"a configured export wins", "$HOME/Tunes", true, "export.xml", true, true, {"Exported Song"}},
        {"an export without a folder", nullptr, false, "export.xml", true, true, {"Exported Song"}},
        {"a broken export falls back to the folder", "$HOME/Tunes", true, "export.xml", false, true, {"one.wav"}},
        {"a missing export falls back to the folder", "$HOME/Tunes", true, "missing.xml", false, true, {"one.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets a home of its own, so one row does not build on the files of another.
        media::test::MediaStoreTestHome home;
        const std::string root = home.path();
        fs::create_directories(root + "/config");
        if (c.userDirs) {
            std::ofstream(root + "/config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"" << c.userDirs << "\"\n";
        }
        if (c.makeMusic) {
            fs::create_directories(root + "/Music");
            fs::create_directories(root + "/Tunes");
            ASSERT_EQ(media::test::writeTone(root + "/Tunes/one.wav", tone()), "");
        }
        if (c.exportPath) {
            const std::string path = root + "/" + c.exportPath;
            if (c.writeExport) {
                std::ofstream(path) << kExport;
            } else if (std::string(c.exportPath) == "export.xml") {
                // The first 300 characters end long before the closing plist tag, so the file is
                // there but is not well-formed XML.
                std::ofstream(path) << std::string(kExport).substr(0, 300);
            }
            // Set before the library is made, since the row's expectation is checked straight
            // after that.
            fnd::UserDefaults::standardUserDefaults()->setString(OViTunesLibrary::kMusicLibraryExportPathKey, path);
        }

        std::shared_ptr<OViTunesLibrary> library = OViTunesLibrary::make();
        ASSERT_EQ(library->hasLibrary(), c.hasLibrary);
        // Rows without a library stop here: reading goes through iTunesFactory(), which is null
        // when there is no library.
        if (c.hasLibrary) {
            EXPECT_EQ(readScanned(library).songs, c.songs);
        }
    }
}

} // namespace
