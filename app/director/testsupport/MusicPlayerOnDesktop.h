#pragma once

// The built program's music player on a private sound server and X display. Two songs are made at test time as
// steady tones of different pitches, so that what comes out on the user's sink tells which one plays; they are
// imported into the program's home with a saved queue (the current item in the stored choices, the three lists in
// the music store) before the program starts, every profile reduced to the booster at a known gain. A test clicks
// the player bar's buttons as a user does, hears the songs on "ci_out"'s monitor, ends the program as a quit or a
// crash does and starts it again over what it left. Headers only, for the end-to-end tests.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVOrderList.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace directortest {

// One song of a test: a steady tone at `frequency`, stored under `identifier` with `title` as its name.
struct MusicSong {
    std::string identifier;
    std::string title;
    double frequency = 0;
};

// What the queue holds when the program starts: the current item (none when empty) and its three lists, by
// identifier.
struct SavedMusicQueue {
    std::string current;
    std::vector<std::string> previous;
    std::vector<std::string> upNext;
    std::vector<std::string> userUpNext;
};

// Long enough that no song ends while a test listens to it: the end of a track would move the queue on by itself.
inline constexpr double kSongSeconds = 240;
inline constexpr double kSongAmplitude = kToneAmplitude;
// The booster's factor in every profile; the pre-amplifier stays at 0 dB.
inline constexpr double kMusicBoost = 2.0;
// How far either side of the expected level a song may come out: a 16-bit recording's steps and a resampling's
// ripple, well below the 6 dB of an effect applied twice or not at all.
inline constexpr double kSongToleranceDb = 0.5;
// A pitch is told from the other song's within this share (1 kHz and 1.5 kHz lie 50 % apart).
inline constexpr double kPitchTolerance = 0.02;
// Bound of one listening check: from a click to its sound on a loaded machine, with the engine's chain to build.
inline constexpr double kHearingSeconds = 60;

// The song as the booster and the pre-amplifier's headroom at 0 dB leave it.
inline double expectedSongLevel() {
    return kSongAmplitude * kMusicBoost * oveffects::preampGainPart(0.0f);
}

// Where the songs' files are kept in the server's home.
inline std::filesystem::path songFile(const DesktopTestServer& server, const MusicSong& song) {
    return std::filesystem::path(server.homeDirectory()) / "Music" / (song.identifier + ".wav");
}

inline bool writeSongFiles(const DesktopTestServer& server, const std::vector<MusicSong>& songs) {
    for (const MusicSong& song : songs) {
        const std::filesystem::path file = songFile(server, song);
        std::filesystem::create_directories(file.parent_path());
        if (!DesktopTestServer::writeSineWav(file.string(), song.frequency, kSongAmplitude, kSongSeconds)) {
            return false;
        }
    }
    return true;
}

// Where the program opens its music store in the server's home.
inline std::filesystem::path musicStoreFile(const DesktopTestServer& server) {
    return std::filesystem::path(server.homeDirectory()) / ".local/share" / ORVO_APPLICATION_NAME /
           OVMusicLocalStoreCoordinator::kStoreFileName;
}

// The stored choices the queue reads at a start for `queue`, as property-list entries beside writeDefaults' own:
// the current item (a local one, so looked up in the store), its section, no repeat, no shuffle, no crossfade (a
// fade would mix the two songs after a click), and the player notice already seen.
inline std::string musicQueueDefaults(const SavedMusicQueue& queue) {
    std::string entries = "<key>MusicQueueSectionType</key><integer>0</integer>"
                          "<key>MusicPlayerActiveCollectionSource</key><integer>0</integer>"
                          "<key>MusicPlayerActiveItemSource</key><integer>0</integer>"
                          "<key>MusicPlayerRepeatMode</key><integer>0</integer>"
                          "<key>MusicPlayerShuffleMode</key><false/>"
                          "<key>ovcrossfadeState</key><false/>"
                          "<key>XASPlayerOnboardView</key><true/>";
    if (!queue.current.empty()) {
        entries += "<key>MusicPlayerActiveItemIden</key><string>" + queue.current + "</string>";
    }
    return entries;
}

// Imports the songs (their files already written) into the program's music store in the server's home and saves the
// queue's three lists there, as the program leaves them at its end. The store is written by a coordinator of this
// process under a home of its own (its start-up fix-up reads and writes user defaults), then closed before the
// program opens it.
inline bool writeMusicStore(const DesktopTestServer& server, const std::vector<MusicSong>& songs,
                            const SavedMusicQueue& queue) {
    using Model = OVMusicStoreModel;
    const std::filesystem::path storeFile = musicStoreFile(server);
    std::filesystem::create_directories(storeFile.parent_path());
    settings::test::TemporaryHome home;
    std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator = OVMusicLocalStoreCoordinator::make(storeFile.string());
    std::shared_ptr<store::ManagedObjectContext> context = coordinator->privateObjectContext();
    if (!context) {
        return false;
    }
    bool written = true;
    context->performBlockAndWait([&] {
        for (const MusicSong& song : songs) {
            auto media = context->insertNewObject(Model::kMediaEntity);
            if (!media) {
                written = false;
                return;
            }
            media->setValue(Model::kIdentifier, fnd::Value(song.identifier));
            media->setValue(Model::kName, fnd::Value(song.title));
            media->setValue(Model::kMediaSource, fnd::Value(int64_t(0)));
            media->setValue(Model::kPlayUrl,
                            fnd::Value(fnd::Url::fileURLWithPath(songFile(server, song).string()).absoluteString()));
            media->setValue(Model::kCreationDate, fnd::Value(fnd::Date::now()));
        }
        const std::pair<const char*, const std::vector<std::string>*> lists[] = {
            {OVMusicLocalStoreCoordinator::kPreviousItemsQueue, &queue.previous},
            {OVMusicLocalStoreCoordinator::kUpNextQueue, &queue.upNext},
            {OVMusicLocalStoreCoordinator::kUserUpNextQueue, &queue.userUpNext},
        };
        for (const auto& [identifier, members] : lists) {
            std::vector<OVMixedSourceRecord> records;
            for (const std::string& member : *members) {
                records.push_back({member, 0});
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

// A stored choice the program left in the server's home; null when there is none.
inline fnd::Value storedChoice(const DesktopTestServer& server, const std::string& key) {
    auto plist = fnd::PropertyList::readFile(defaultsFile(server).string());
    if (!plist || !plist->isDictionary()) {
        return {};
    }
    const fnd::Value* value = plist->find(key);
    return value ? *value : fnd::Value();
}

// The program on the server with the songs imported and the queue saved, its player bar clicked by a test. Each
// start writes its own log ("orvo3d-<n>.log"), so that what the bar showed is read from that start alone.
class MusicPlayerOnDesktopTest : public ProgramOnDesktopTest {
protected:
    enum class BarButton { previous, playPause, next };

    // Where the bar's buttons are in the main window (its own coordinates, top-left origin). The router lays the
    // bar 27 points in from either side and 15 above the window's bottom, 64 high; the mini player takes the bar
    // from 60 in to 110 short of its right end, and keeps its transport row in its middle: play there, previous 48
    // to its left and next 48 to its right, their middles 42 above the bar's bottom (the mini player's nib
    // "OVPlayerView" and the bar's scene in app/musicviews).
    static constexpr int kBarSideMargin = 27;
    static constexpr int kBarBottomMargin = 15;
    static constexpr int kMiniPlayerLeft = 60;
    static constexpr int kMiniPlayerRightMargin = 110;
    static constexpr int kStepButtonOffset = 48;
    static constexpr int kTransportAboveBarBottom = 42;

    // What a test sets before startWithQueue: the window manager on the display (a second window, such as the file
    // picker, needs one for the focus to come back when it closes), more stored choices (property-list entries beside
    // the queue's) and more environment ("NAME=value") for the program.
    XvfbDisplay::WindowManager windowManager_ = XvfbDisplay::WindowManager::None;
    std::string extraDefaults_;
    std::vector<std::string> extraEnvironment_;

    // The middle of a button in the window.
    std::pair<int, int> placeOf(BarButton button) const {
        const auto [width, height] = windowSize();
        const int miniPlayerWidth = width - 2 * kBarSideMargin - kMiniPlayerLeft - kMiniPlayerRightMargin;
        const int middle = kBarSideMargin + kMiniPlayerLeft + miniPlayerWidth / 2;
        const int offset = button == BarButton::previous ? -kStepButtonOffset
                           : button == BarButton::next   ? kStepButtonOffset
                                                         : 0;
        return {middle + offset, height - kBarBottomMargin - kTransportAboveBarBottom};
    }

    // Writes the songs, the store with `queue`, the stored choices and the boosted profiles into a new server's home
    // and starts the program there. Skips or fails like ProgramOnDesktopTest::launch: a caller returns when
    // HasFatalFailure() or IsSkipped() says so.
    void startWithQueue(const std::vector<MusicSong>& songs, const SavedMusicQueue& queue) {
        program_ = builtProgram();
        if (const std::string why = whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ORVO_SKIP_WITHOUT_XVFB(windowManager_);
        std::string why;
        display_ = XvfbDisplay::start(windowManager_, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<DesktopTestServer>();
        DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        writeDefaults(server, musicQueueDefaults(queue) + extraDefaults_);
        ASSERT_TRUE(writeSettingsStore(server, boostOnlyProfiles(kMusicBoost)));
        ASSERT_TRUE(writeSongFiles(server, songs)) << "the songs' files could not be written";
        ASSERT_TRUE(writeMusicStore(server, songs, queue)) << "the music store could not be written";
        startProgram();
    }

    // Starts the program over what is in the server's home now and waits until the virtual device is the default
    // output, the main window shows and a tone played into the default output comes out.
    void startProgram() {
        DesktopTestServer& server = *server_;
        log_ = server.homeDirectory() + "/orvo3d-" + std::to_string(++starts_) + ".log";
        // Debug lines tell what the bar shows.
        std::vector<std::string> environment{"ORVO_LOG_DEBUG=1"};
        environment.insert(environment.end(), extraEnvironment_.begin(), extraEnvironment_.end());
        orvo_ = launchProgram(server, program_, log_, display_->name(), environment);
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
            << "the virtual device never became the default output\n"
            << logs();
        ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(window_ = visibleMainWindow(*display_)).empty(); }))
            << "the main window never appeared\n"
            << logs();
        locateWindow();
        ASSERT_GT(windowSize().second, 0) << "the main window's size is unknown";
        ASSERT_TRUE(probesSettleAt(server)) << "nothing played into the default output came out\n" << logs();
    }

    // The user quits: SIGTERM, and the program ends cleanly.
    void quit() {
        ASSERT_EQ(::kill(orvo_, SIGTERM), 0);
        EXPECT_EQ(server_->wait(orvo_, 120), 0) << "the program did not end cleanly\n" << logs();
        orvo_ = -1;
    }

    // The program is killed as a crash or a power cut ends it: nothing of its own runs at the end.
    void crash() {
        ASSERT_EQ(::kill(orvo_, SIGKILL), 0);
        server_->wait(orvo_, 120);
        orvo_ = -1;
    }

    void clickBar(BarButton button) {
        const auto [x, y] = placeOf(button);
        click(x, y);
    }

    // Whether the bar showed `title` last: the mini player logs each title it sets.
    bool barShowsTitle(const std::string& title) const {
        return XvfbDisplay::waitFor([&] { return lastShownTitle() == title; });
    }

    // The title the bar set last in this start; none when it set none.
    std::optional<std::string> lastShownTitle() const {
        static const std::string kMarker = "OVPlayerVC: shows \"";
        const std::string text = readText(log_);
        const size_t at = text.rfind(kMarker);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        const size_t start = at + kMarker.size();
        const size_t end = text.find("\"\n", start);
        return end == std::string::npos ? std::nullopt : std::optional<std::string>(text.substr(start, end - start));
    }

    // Whether a recording is the song: its pitch, and the booster's level on both channels.
    static bool isSong(const StereoRecording& heard, const MusicSong& song) {
        const double level = expectedSongLevel();
        const double low = level * std::pow(10.0, -kSongToleranceDb / 20);
        const double high = level * std::pow(10.0, kSongToleranceDb / 20);
        return heard.toneShare > 0.8 &&
               std::abs(heard.frequency - song.frequency) <= song.frequency * kPitchTolerance &&
               heard.leftLevel >= low && heard.leftLevel <= high && heard.rightLevel >= low && heard.rightLevel <= high;
    }

    // Listens to the user's sink until the song comes out at its pitch and at the booster's level on both channels,
    // or the bound passes; the last half second heard is left in `heard` for a failure's message.
    bool hearsSong(const MusicSong& song, StereoRecording& heard) {
        DesktopTestServer& server = *server_;
        const std::string recorded = server.homeDirectory() + "/song.raw";
        const pid_t recorder = startRecording(server, DesktopTestServer::kOutputSink, recorded);
        if (recorder <= 0) {
            return false;
        }
        const bool heardIt = fnd::test::eventually(
            [&] {
                heard = analyseStereoTail(recorded, 0.5, song.frequency);
                return heard.seconds >= 0.5 && isSong(heard, song);
            },
            kHearingSeconds);
        server.end(recorder);
        return heardIt;
    }

    // Records the user's sink for `seconds` (of recording, however long the machine takes to make them) and answers
    // whether the song is what came out, at its pitch and level; `heard` keeps what did.
    bool hearsSongFor(const MusicSong& song, double seconds, StereoRecording& heard) {
        DesktopTestServer& server = *server_;
        const std::string recorded = server.homeDirectory() + "/song-on.raw";
        const pid_t recorder = startRecording(server, DesktopTestServer::kOutputSink, recorded);
        if (recorder <= 0) {
            return false;
        }
        const bool longEnough = eventually([&] {
            heard = analyseStereo(recorded, song.frequency);
            return heard.seconds >= seconds;
        });
        server.end(recorder);
        return longEnough && isSong(heard, song);
    }

    // Listens to the user's sink for `seconds` (of recording, however long the machine takes to make them) and
    // answers whether any sound came out; `heard` keeps what did.
    bool staysSilentFor(double seconds, StereoRecording& heard) {
        DesktopTestServer& server = *server_;
        const std::string recorded = server.homeDirectory() + "/silence.raw";
        const pid_t recorder = startRecording(server, DesktopTestServer::kOutputSink, recorded);
        if (recorder <= 0) {
            return false;
        }
        const bool longEnough = eventually([&] {
            heard = analyseStereo(recorded, kToneFrequency);
            return heard.seconds >= seconds;
        });
        server.end(recorder);
        // A 16-bit recording's noise floor: a quiet start of a song is still well above it.
        return longEnough && heard.peak < 1e-3;
    }

    // Describes what was heard against the song, for a failure's message.
    static std::string describeHeard(const StereoRecording& heard, const MusicSong& song) {
        return "expected " + std::to_string(song.frequency) + " Hz at " +
               std::to_string(decibelsOf(expectedSongLevel())) + " dBFS, heard " + std::to_string(heard.frequency) +
               " Hz (share " + std::to_string(heard.toneShare) + ") at " + std::to_string(decibelsOf(heard.leftLevel)) +
               " / " + std::to_string(decibelsOf(heard.rightLevel)) + " dBFS, peak " + std::to_string(heard.peak);
    }

    // Leaves the main window as a PNG in the test output folder, for a person to see what the bar showed, and says
    // where.
    void screenshot(const std::string& name) {
        locateWindow();
        const auto [width, height] = windowSize();
        const std::string path = ui::test::UiTest::outputPath("music-player-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(origin_.x, origin_.y, width, height, path))
            << "the screenshot " << path << " could not be written";
        std::cout << "screenshot: " << path << "\n";
    }

    int starts_ = 0;
};

} // namespace directortest
