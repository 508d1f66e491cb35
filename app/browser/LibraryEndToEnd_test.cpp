// The built program reads the user's music folder as the Music library, in place, on a private sound server and X
// display: the folder (named by user-dirs.dirs) holds three tones made at test time, A 1 kHz, B 1.5 kHz and C 2 kHz,
// and the saved queue has the folder's "Music" list active with B current, A behind it and C up next, all by the
// identifiers the folder library gives. Every profile is reduced to the booster. After the start the bar shows B's
// title; play brings B out on the user's sink at the booster's gain, next brings C. Nothing of the folder was
// imported: after the quit a coordinator of the test finds no song in the store, and the folder is as it was.
// A track given as the file argument plays and joins the user's own library. Without a music folder the program
// starts without a library and without a message. Screenshots of the window are left with the test's output.

#include "app/director/testsupport/MusicPlayerOnDesktop.h"
#include "app/media/OVDataStoreItemCollection.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVMusicQueuePersistence.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MusicFolderLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace directortest;
namespace fs = std::filesystem;

// The Music library's source in stored entries and choices.
constexpr int64_t kMusicLibrarySource = 4;
// The music folder's name under the home folder, as user-dirs.dirs gives it: not the default "Music", so that the
// folder is found through the file.
constexpr const char* kMusicFolderName = "Musik";

// One tone in the music folder: its file name (which is its title, the file carrying no tags) and pitch.
struct FolderTrack {
    std::string fileName;
    double frequency = 0;
};

const FolderTrack kTrackA{"Tone A.wav", 1000};
const FolderTrack kTrackB{"Tone B.wav", 1500};
const FolderTrack kTrackC{"Tone C.wav", 2000};

// Names, kinds, sizes and modification times of everything in a tree: what reading it must leave alone.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::error_code error;
        std::string facts = std::to_string(static_cast<int>(entry.symlink_status().type()));
        if (entry.is_regular_file()) {
            facts += " " + std::to_string(entry.file_size()) + " " +
                     std::to_string(fs::last_write_time(entry.path(), error).time_since_epoch().count());
        }
        state[entry.path().string()] = facts;
    }
    return state;
}

// The media items in the store the program left, read by a coordinator of this process under a home of its own;
// none when the store cannot be read. An empty store answers no list and no error.
std::optional<std::vector<std::shared_ptr<OVMediaItem>>> storedSongs(const DesktopTestServer& server) {
    settings::test::TemporaryHome home;
    auto coordinator = OVMusicLocalStoreCoordinator::make(musicStoreFile(server).string());
    std::optional<std::vector<std::shared_ptr<OVMediaItem>>> songs;
    bool done = false;
    coordinator->fetchAllMediaItems(
        [&](std::optional<OVMusicLocalStoreCoordinator::MediaItems> items, std::optional<fnd::Error> error) {
            if (!error) {
                songs.emplace(items.value_or(OVMusicLocalStoreCoordinator::MediaItems{}));
            } else {
                std::cout << "the store's read failed: " << error->localizedDescription() << "\n";
            }
            done = true;
        });
    fnd::test::eventually([&] { return done; });
    coordinator->dispatchQueue()->sync([] {});
    return songs;
}

class LibraryEndToEnd : public MusicPlayerOnDesktopTest {
protected:
    fs::path musicFolder() const { return fs::path(server_->homeDirectory()) / kMusicFolderName; }

    // The identifier the program gives a track of the folder: its persistent ID in decimal.
    std::string identifierOf(const FolderTrack& track) const {
        return std::to_string(
            media::MusicFolderLibrary::persistentIDForPath((musicFolder() / track.fileName).string()));
    }

    // Brings up the display and the sound server and writes the boosted profiles; skips or fails as
    // MusicPlayerOnDesktopTest::startWithQueue does.
    void prepare() {
        program_ = builtProgram();
        if (const std::string why = whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::None);
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::None, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<DesktopTestServer>();
        ORVO_REQUIRE_DESKTOP_SERVER(*server_);
        ASSERT_TRUE(writeSettingsStore(*server_, boostOnlyProfiles(kMusicBoost)));
    }

    // user-dirs.dirs where the program looks for it, naming the music folder as a desktop writes it.
    void writeUserDirs(const std::string& musicEntry) {
        const fs::path file = fs::path(server_->homeDirectory()) / "config" / "user-dirs.dirs";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\""
                            << musicEntry << "\"\n";
    }

    void writeTracks(const std::vector<FolderTrack>& tracks) {
        fs::create_directories(musicFolder());
        for (const FolderTrack& track : tracks) {
            ASSERT_TRUE(DesktopTestServer::writeSineWav((musicFolder() / track.fileName).string(), track.frequency,
                                                        kSongAmplitude, kSongSeconds))
                << track.fileName;
        }
    }

    // The queue as the program leaves it after B was played from the folder's "Music" list: the list active, B
    // current, A behind and C up next, every entry from the Music library. The store holds the three lists only.
    void writeSavedQueue() {
        const std::string music =
            std::to_string(media::MusicFolderLibrary::playlistIDForFolder(musicFolder().string()));
        std::string entries = musicQueueDefaults(SavedMusicQueue{identifierOf(kTrackB), {}, {}, {}});
        const std::string source = std::to_string(kMusicLibrarySource);
        // The stored sources are the Music library's; later keys of the same name win when the program reads them.
        for (const char* key :
             {OVMusicPlayerQueue::kActiveCollectionSourceKey, OVMusicQueuePersistence::kActiveItemSourceKey}) {
            const std::string local = std::string("<key>") + key + "</key><integer>0</integer>";
            if (size_t at = entries.find(local); at != std::string::npos) {
                entries.replace(at, local.size(),
                                std::string("<key>") + key + "</key><integer>" + source + "</integer>");
            }
        }
        entries +=
            std::string("<key>") + OVMusicPlayerQueue::kActiveCollectionKey + "</key><string>" + music + "</string>";
        writeDefaults(*server_, entries);
        ASSERT_TRUE(writeQueueLists({{OVMusicLocalStoreCoordinator::kPreviousItemsQueue, {identifierOf(kTrackA)}},
                                     {OVMusicLocalStoreCoordinator::kUpNextQueue, {identifierOf(kTrackC)}},
                                     {OVMusicLocalStoreCoordinator::kUserUpNextQueue, {}}}))
            << "the queue's lists could not be written";
    }

    // The queue's three lists in the program's store, with Music-library entries, and no media item at all.
    bool writeQueueLists(const std::vector<std::pair<const char*, std::vector<std::string>>>& lists) {
        using Model = OVMusicStoreModel;
        const fs::path storeFile = musicStoreFile(*server_);
        fs::create_directories(storeFile.parent_path());
        settings::test::TemporaryHome home;
        auto coordinator = OVMusicLocalStoreCoordinator::make(storeFile.string());
        auto context = coordinator->privateObjectContext();
        if (!context) {
            return false;
        }
        bool written = true;
        context->performBlockAndWait([&] {
            for (const auto& [identifier, members] : lists) {
                std::vector<OVMixedSourceRecord> records;
                for (const std::string& member : members) {
                    records.push_back({member, kMusicLibrarySource});
                }
                const std::optional<fnd::Data> archive = OVOrderList::archive(records);
                auto collection = context->insertNewObject(Model::kCollectionEntity);
                if (!archive || !collection) {
                    written = false;
                    return;
                }
                collection->setValue(Model::kIdentifier, fnd::Value(identifier));
                collection->setValue(Model::kName, fnd::Value(identifier));
                collection->setValue(Model::kCollectionType, fnd::Value(int64_t(0)));
                collection->setValue(Model::kOrderList, fnd::Value(*archive));
                collection->setValue(Model::kCreationDate, fnd::Value(fnd::Date::now()));
            }
        });
        written = written && !coordinator->saveContext();
        coordinator->dispatchQueue()->sync([] {});
        return written;
    }

    // Starts the program with `arguments` after its name, as startProgram does without any.
    void startProgramWith(const std::vector<std::string>& arguments) {
        DesktopTestServer& server = *server_;
        log_ = server.homeDirectory() + "/orvo3d-" + std::to_string(++starts_) + ".log";
        std::vector<std::string> argv{"env", "DISPLAY=" + display_->name(), "ORVO_LOG_DEBUG=1", "sh",
                                      "-c",  "exec \"$0\" \"$@\" 2>&1",     program_.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        orvo_ = server.spawn(argv, log_);
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
            << "the virtual device never became the default output\n"
            << logs();
        ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(window_ = visibleMainWindow(*display_)).empty(); }))
            << "the main window never appeared\n"
            << logs();
        locateWindow();
        ASSERT_GT(windowSize().second, 0) << "the main window's size is unknown";
        // A file given as an argument starts playing at once, and its tone would drown the probe's; the song heard
        // at the booster's level then shows the output path instead.
        if (arguments.empty()) {
            ASSERT_TRUE(probesSettleAt(server)) << "nothing played into the default output came out\n" << logs();
        }
    }

    static MusicSong songOf(const FolderTrack& track) { return MusicSong{"", track.fileName, track.frequency}; }

    void clickAndHear(BarButton button, const FolderTrack& track, const std::string& step) {
        clickBar(button);
        StereoRecording heard;
        const bool heardIt = hearsSong(songOf(track), heard);
        if (!heardIt) {
            windowShot("failed-" + step);
        }
        ASSERT_TRUE(heardIt) << step << ": " << describeHeard(heard, songOf(track)) << "\nstreams:\n"
                             << streamsOnSinks(*server_) << logs();
    }

    void windowShot(const std::string& name) {
        locateWindow();
        const auto [width, height] = windowSize();
        const std::string path = ui::test::UiTest::outputPath("library-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(origin_.x, origin_.y, width, height, path))
            << "the screenshot " << path << " could not be written";
        std::cout << "screenshot: " << path << "\n";
    }

    bool presentedAnError() const { return readText(log_).find("error presented") != std::string::npos; }
};

TEST_F(LibraryEndToEnd, TheMusicFolderPlaysAsTheMusicLibraryAndNothingIsImported) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    if (IsSkipped()) {
        return;
    }
    writeUserDirs(std::string("$HOME/") + kMusicFolderName);
    ASSERT_NO_FATAL_FAILURE(writeTracks({kTrackA, kTrackB, kTrackC}));
    ASSERT_NO_FATAL_FAILURE(writeSavedQueue());
    const auto folderBefore = snapshot(musicFolder());
    ASSERT_NO_FATAL_FAILURE(startProgramWith({}));

    EXPECT_TRUE(barShowsTitle(kTrackB.fileName))
        << "the bar shows " << lastShownTitle().value_or("no title") << ", not " << kTrackB.fileName << "\n"
        << logs();
    windowShot("music-folder-start");
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::playPause, kTrackB, "play"));
    ASSERT_NO_FATAL_FAILURE(clickAndHear(BarButton::next, kTrackC, "next"));
    EXPECT_FALSE(presentedAnError()) << logs();

    ASSERT_NO_FATAL_FAILURE(quit());
    const auto stored = storedSongs(*server_);
    ASSERT_TRUE(stored) << "the store the program left cannot be read";
    for (const auto& song : *stored) {
        ADD_FAILURE() << "the store holds \"" << song->name() << "\" (" << song->identifier()
                      << "): a song of the music folder was imported";
    }
    EXPECT_EQ(snapshot(musicFolder()), folderBefore) << "the music folder changed";
}

TEST_F(LibraryEndToEnd, AFileArgumentPlaysAndJoinsTheUsersLibrary) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    if (IsSkipped()) {
        return;
    }
    writeDefaults(*server_, musicQueueDefaults(SavedMusicQueue{}));
    writeUserDirs(std::string("$HOME/") + kMusicFolderName);
    ASSERT_NO_FATAL_FAILURE(writeTracks({kTrackA}));
    const fs::path opened = fs::path(server_->homeDirectory()) / "Downloads" / "Opened Tone.wav";
    fs::create_directories(opened.parent_path());
    ASSERT_TRUE(DesktopTestServer::writeSineWav(opened.string(), 2000, kSongAmplitude, kSongSeconds));
    ASSERT_NO_FATAL_FAILURE(startProgramWith({opened.string()}));

    StereoRecording heard;
    const MusicSong song{"", "Opened Tone.wav", 2000};
    ASSERT_TRUE(hearsSong(song, heard)) << "the opened file did not play: " << describeHeard(heard, song) << "\n"
                                        << logs();
    windowShot("file-argument");
    ASSERT_NO_FATAL_FAILURE(quit());

    const auto stored = storedSongs(*server_);
    ASSERT_TRUE(stored) << "the store the program left cannot be read";
    std::vector<std::string> names;
    for (const auto& item : *stored) {
        names.push_back(item->name());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Opened Tone.wav"}) << "only the opened file joins the user's library";
}

TEST_F(LibraryEndToEnd, WithoutAMusicFolderThereIsNoLibraryAndNoMessage) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    if (IsSkipped()) {
        return;
    }
    writeDefaults(*server_, musicQueueDefaults(SavedMusicQueue{}));
    // The desktop names the home folder itself as the music folder: that is no music folder, and ~/Music is not
    // taken instead.
    writeUserDirs("$HOME/");
    fs::create_directories(fs::path(server_->homeDirectory()) / "Music");
    ASSERT_TRUE(DesktopTestServer::writeSineWav(
        (fs::path(server_->homeDirectory()) / "Music" / "Not Read.wav").string(), 1000, kSongAmplitude, 1.0));
    ASSERT_NO_FATAL_FAILURE(startProgramWith({}));
    windowShot("no-music-folder");
    // Given the time a start takes to settle, whatever the program would have said has been said.
    EXPECT_FALSE(presentedAnError()) << logs();
    ASSERT_NO_FATAL_FAILURE(quit());
    const auto stored = storedSongs(*server_);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->empty());
}

} // namespace
