/*
 * Builds a whole status menu in a StatusMenuWorld and checks what its mini player and
 * per-application rows show after clicks, notices and late answers. A test sets up the fake view
 * model first (active item, queue, engine), then makes the menu, then changes something and looks
 * at the cells again. The active item, the queue and the loaded engine player are set separately,
 * so a test can let them differ. Work posted to the main queue needs turnMainLoop(), timed work
 * needs the world's clock advanced, and server answers need eventually(). The fixture also swaps
 * the program's bundle for a temporary one, so that every picture compared by name exists.
 */
#include "app/statusmenu/OVStatusPlayerSection.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomSwitch.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/statusmenu/OVOtherAppsTableCell.h"
#include "app/statusmenu/OVOtherAppsTableHeaderView.h"
#include "app/statusmenu/OVStatusMiniPlayerCell.h"
#include "app/statusmenu/testsupport/StatusMenuWorld.h"
#include "app/volumeviews/OVAppListViewController.h"
#include "app/volumeviews/OVTapAudioProcessViewController.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
// The world runs on a manual clock; answers from the loopback server come on real time.
bool eventually(const std::function<bool()>& done) {
    return fnd::test::eventually(done, 20);
}
using statusmenutest::StatusMenuWorld;

// Posted by name, so it has to match the name the status view observes. With another spelling only
// the "paused" row of the notice table would fail, as the other rows expect the look the button
// already has.
constexpr const char* kPlaybackState = "ovPlayerPlaybackStateChangeNotification";

// The player view model as the music player's own would answer: texts, artwork asked for and answered by the test,
// a music player on recording engine players, and a queue of its own.
class MusicPlayer : public statusmenutest::RecordingPlayer {
public:
    std::string activeItemTitle() const override { return title; }
    std::string activeItemSubtitle() const override { return subtitle; }
    // Keeps the completion instead of calling it, so the test decides when, in which order and on
    // which thread an artwork arrives. Each request adds one, so back() is the newest.
    void requestActiveItemArtwork(ArtworkCompletion completion) override { artworkRequests.push_back(completion); }
    std::shared_ptr<OrvoMediaPlayer> mediaPlayer() const override { return media; }
    std::shared_ptr<OVMusicPlayerQueue> musicPlayQueue() const override { return queue; }

    std::string title = "Blue in Green";
    std::string subtitle = "Miles Davis - Kind of Blue";
    std::vector<ArtworkCompletion> artworkRequests;
    // Must stay declared before `media`, whose initializer calls engines.services(). Members are
    // destroyed in reverse order, so the music player also goes before the engines it was given.
    directortest::FakeMediaEngines engines;
    std::shared_ptr<OrvoMediaPlayer> media =
        std::make_shared<OrvoMediaPlayer>(OrvoMediaPlayer::EffectsSource{}, engines.services());
    std::shared_ptr<OVMusicPlayerQueue> queue = std::make_shared<OVMusicPlayerQueue>();
};

// A station as the radio client hands one: its stream and the address of its logo.
class LogoStation : public OVRadioMusicQueue::Station {
public:
    explicit LogoStation(std::string logo) : logo_(std::move(logo)) {}

    // The same identifier playStation() gives to the active item, so the view model and the music
    // player name one station.
    std::string identifier() const override { return "station-jazz"; }
    std::string name() const override { return "Jazz FM"; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeRadio; }
    std::optional<std::string> albumName() const override { return std::nullopt; }
    std::optional<std::string> artistName() const override { return std::nullopt; }
    // Answers at once with no picture, so a picture seen in a station test cannot have come from
    // the station item itself. The other requests also answer before they return, which leaves no
    // reply for a test to wait for.
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override { completion(nullptr); }
    void requestAvailability(std::function<void(bool)> completion) override { completion(true); }
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override {
        completion(fnd::Url::parse("https://radio.example/jazz"));
    }
    void requestDuration(std::function<void(double)> completion) override { completion(0); }
    std::string radioDescription() const override { return {}; }
    std::string logo() const override { return logo_; }

private:
    std::string logo_;
};

// Songs of the music library: they join the queue's lists at once, with no store to ask.
OVMusicPlayerQueue::Items songs(const std::vector<std::string>& identifiers) {
    OVMusicPlayerQueue::Items items;
    for (const std::string& identifier : identifiers) {
        // "song-a" gets the path /music/song-a.flac, the same one setSong("song-a") gives to the
        // active item.
        items.push_back(std::make_shared<directortest::FakeMediaItem>(
            identifier, fnd::Url::fileURLWithPath("/music/" + identifier + ".flac"),
            OVMusicDataStoreType::OVMusicDataStoreTypeITunes));
    }
    return items;
}

std::shared_ptr<ui::Image> picture(double width, double height) {
    return ui::Image::blank({width, height});
}

// The picture is encoded by writing it to a file in `folder` and reading that back. A failed write
// marks the test as failed but lets it go on, and a failed read gives an empty string.
std::string pngBytes(double width, double height, const fs::path& folder) {
    const std::string path = (folder / "logo.png").string();
    EXPECT_TRUE(picture(width, height)->writePNG(path).ok());
    auto bytes = fnd::FileSystem::read(path);
    return bytes.ok() ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
}

class PlayerSectionTest : public ::testing::Test {
protected:
    // The bundle comes before the player and the menu, so the environment variable already points
    // to it when they ask for pictures. `world` is a member and is constructed before this runs,
    // so its constructor still sees the old value.
    void SetUp() override {
        makeBundleWithArtwork();
        player = std::make_shared<MusicPlayer>();
        world.player = player;
    }
    // The window and the view go first, while the bundle they draw from is still in place; the
    // environment and the folder are put back after them.
    void TearDown() override {
        world.closeWindow();
        world.view.reset();
        if (previousBundle_) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, previousBundle_->c_str(), 1);
        } else {
            // An absent variable has to become absent again. Left as an empty text, it would make
            // the next test's getenv() succeed and list a folder with an empty path.
            unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
        }
        std::error_code ignored;
        // remove_all() deletes symbolic links without following them, so the real bundle's files
        // stay. The error_code overload keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(folder_, ignored);
    }

    // The program's bundle with the artwork pictures the section names, each a small distinct drawing, so that
    // what the mini player shows can be told apart even before the program's own pictures exist.
    void makeBundleWithArtwork() {
        // The process id keeps test programs running side by side apart, and the test's name keeps
        // the tests of one program apart.
        folder_ = fs::temp_directory_path() / ("orvo-player-section-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_ / "bundle" / "Resources" / "images");
        if (const char* current = std::getenv(fnd::Bundle::kBundleDirEnvironmentKey)) {
            // Copied into a string because the pointer from getenv() may no longer be valid after
            // the setenv() below.
            previousBundle_ = current;
            const fs::path real(current);
            // The real bundle is mirrored by links, but Resources and images are real folders
            // here. Were either linked whole, the drawings written below would land in the real
            // bundle.
            for (const auto& entry : fs::directory_iterator(real)) {
                if (entry.path().filename() != "Resources") {
                    fs::create_symlink(entry.path(), folder_ / "bundle" / entry.path().filename());
                }
            }
            for (const auto& entry : fs::directory_iterator(real / "Resources")) {
                if (entry.path().filename() != "images") {
                    fs::create_symlink(entry.path(), folder_ / "bundle" / "Resources" / entry.path().filename());
                }
            }
            // The images folder may be missing and is looked for first. Resources is a
            // precondition: directory_iterator throws when the named bundle has none.
            if (fs::is_directory(real / "Resources" / "images")) {
                for (const auto& entry : fs::directory_iterator(real / "Resources" / "images")) {
                    fs::create_symlink(entry.path(),
                                       folder_ / "bundle" / "Resources" / "images" / entry.path().filename());
                }
            }
        }
        const char* colours[] = {"#f00", "#0f0", "#00f", "#ff0", "#0ff"};
        int next = 0;
        for (const char* name : {OVStatusPlayerSection::kPlaceholderArtwork, OVStatusPlayerSection::kDefaultArtwork,
                                 OVStatusPlayerSection::kPlayImage, OVStatusPlayerSection::kPauseImage,
                                 OVStatusPlayerSection::kBackImage}) {
            const fs::path path = folder_ / "bundle" / "Resources" / "images" / (std::string(name) + ".svg");
            // exists() follows the links made above, so a picture the bundle already has is kept
            // and only the missing names get a drawing.
            if (!fs::exists(path)) {
                const std::string svg =
                    std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">") +
                    "<rect width=\"8\" height=\"8\" fill=\"" + colours[next] + "\"/></svg>";
                ASSERT_TRUE(fnd::FileSystem::writeAtomically(path.string(), svg).ok());
            }
            // Advances for pictures that exist too, so a name's colour does not depend on what the
            // bundle holds: the back image is fifth and gets #0ff either way.
            ++next;
        }
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, (folder_ / "bundle").c_str(), 1);
        // Without these two pictures named() would give null, and a later check of an empty
        // artwork against the placeholder would compare null with null and pass.
        ASSERT_TRUE(ui::Image::named(OVStatusPlayerSection::kPlaceholderArtwork));
        ASSERT_TRUE(ui::Image::named(OVStatusPlayerSection::kDefaultArtwork));
    }

    // Names the active item only. The queue stays empty and no engine player is loaded until
    // fillQueue() or playSongThroughEngine() is called.
    void setSong(const std::string& identifier) {
        player->setActiveMediaItem(OVMediaItemRef{identifier, "/music/" + identifier + ".flac"});
    }
    // The music player's queue around a current song (none: nothing current): what played before it, then what is
    // up next.
    void fillQueue(const std::vector<std::string>& history, const std::string& current,
                   const std::vector<std::string>& upNext) {
        OVMusicPlayerQueue& queue = *player->queue;
        queue.addPreviousItems(songs(history));
        // With an empty `current` nothing is played, so the queue gets its history and up-next
        // list without a current item.
        if (!current.empty()) {
            queue.playItem(songs({current}).front());
        }
        queue.appendToUpNext(songs(upNext), OVMusicPlayerQueue::UpNextCompletion::notify);
    }
    // A station playing through the music player, its engine player prepared.
    std::shared_ptr<LogoStation> playStation(const std::string& logo) {
        auto station = std::make_shared<LogoStation>(logo);
        player->media->loadItem(*fnd::Url::parse("https://radio.example/jazz"), station, true, {}, nullptr);
        // The view model has to be told as well: loading the station into the music player does
        // not go through it.
        player->setActiveMediaItem(OVMediaItemRef{"station-jazz", ""});
        turnMainLoop();
        EXPECT_EQ(player->engines.last()->kind, "stream");
        return station;
    }
    void playSongThroughEngine() {
        // This song need not be the active item. The mini player's texts come from the view model,
        // while playing, paused and buffering come from the music player.
        auto song = directortest::FakeMediaItem::song("0.flac");
        player->media->loadItem(*song->url(), song, true, {}, nullptr);
        turnMainLoop();
        EXPECT_TRUE(player->engines.last() && player->engines.last()->playing);
    }
    // Several turns, because a task run in one turn may post another that only the next turn runs.
    void turnMainLoop() {
        for (int i = 0; i < 5; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    // Looks the row up anew on each call, since a reload may put another cell there. Gives null
    // when the row has no cell or one of another type. The static cast is valid because the
    // dynamic cast before it has succeeded.
    std::shared_ptr<OVStatusMiniPlayerCell> miniPlayer() {
        auto* cell = dynamic_cast<OVStatusMiniPlayerCell*>(world.cell(world.view->miniPlayerRowIndex()));
        return cell ? std::static_pointer_cast<OVStatusMiniPlayerCell>(cell->shared_from_this()) : nullptr;
    }
    // Needs the mini player row to be on screen, as the cell is used without a check; tests assert
    // miniPlayer() first.
    std::shared_ptr<ui::Image> artwork() { return miniPlayer()->albumArtView->image(); }
    // Looks for the animation on the layer, not at whether the progress view is visible, so a test
    // can tell a spinner that is only hidden from one that has stopped.
    bool spinning(OVStatusMiniPlayerCell& cell) {
        auto image = cell.determinateProgress->progressImageView();
        return image && image->layer() &&
               image->layer()->animationForKey(OVInDeterminateCircularProgress::kAnimationKey);
    }
    // The mode alone is not enough: the layout and a render follow so that world.cell(0) is the
    // header and world.cell(1) the list row.
    void showAppList() {
        world.view->setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeAppVolume);
        world.view->refreshLayout();
        world.render();
    }

    const fs::path& folder() const { return folder_; }

    StatusMenuWorld world;
    std::shared_ptr<MusicPlayer> player;

private:
    fs::path folder_;
    std::optional<std::string> previousBundle_;
};

TEST_F(PlayerSectionTest, ASongShowsItsTextsAndItsArtworkOnlyOnceTheItemAnswers) {
    setSong("song-a");
    // One song on either side of the current one, so both step buttons have somewhere to go and
    // are expected enabled.
    fillQueue({"song-0"}, "song-a", {"song-b"});
    world.makeStatusMenu();
    auto cell = miniPlayer();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->songName->stringValue(), "Blue in Green");
    EXPECT_EQ(cell->artistName->stringValue(), "Miles Davis - Kind of Blue");
    // The divisor is 256, so the expected components are 0.99609375 here and 0.6953125 for the
    // artist, not 1.0 and 178/255.
    EXPECT_EQ(cell->songName->textColor(), ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0));
    EXPECT_EQ(cell->artistName->textColor(), ui::Color::rgb(178 / 256.0, 178 / 256.0, 178 / 256.0));
    // The artwork request is still unanswered here. The placeholder means "not known yet", while
    // the default artwork further down means "answered, no picture".
    EXPECT_EQ(artwork(), ui::Image::named(OVStatusPlayerSection::kPlaceholderArtwork));
    EXPECT_FALSE(cell->prevButton->isHidden());
    EXPECT_TRUE(cell->prevButton->isEnabled());
    EXPECT_TRUE(cell->nextButton->isEnabled());
    // Nothing loaded in the music player: the paused look, and nothing to play through.
    EXPECT_EQ(cell->playPauseButton->image(), ui::Image::named(OVStatusPlayerSection::kPlayImage));
    EXPECT_FALSE(cell->playPauseButton->isEnabled());

    // The item answers from another thread, without a picture: the default artwork.
    ASSERT_FALSE(player->artworkRequests.empty());
    // Joined at once, so the answer has been given before the loop turns; what is left is its way
    // to the main thread.
    std::thread([answer = player->artworkRequests.back()] { answer(nullptr); }).join();
    turnMainLoop();
    EXPECT_EQ(artwork(), ui::Image::named(OVStatusPlayerSection::kDefaultArtwork));

    // The last song played out: nothing follows, yet the history can be stepped back through.
    player->queue->playNextOrStop();
    // The first call moved from song-a to song-b; this one finds nothing up next and leaves no
    // current item, with both songs played.
    player->queue->playNextOrStop();
    ASSERT_FALSE(player->queue->currentPlayingItem());
    world.post("reloadPlayerQueueList");
    EXPECT_FALSE(miniPlayer()->nextButton->isEnabled());
    EXPECT_TRUE(miniPlayer()->prevButton->isEnabled());
}

TEST_F(PlayerSectionTest, ALateArtworkForThePreviousItemIsDropped) {
    setSong("song-a");
    fillQueue({}, "song-a", {"song-b"});
    world.makeStatusMenu();
    ASSERT_TRUE(miniPlayer());
    // A copy, because back() will be song B's request once the mini player has asked again.
    auto forA = player->artworkRequests.back();

    // The user moves on before song A's artwork came.
    setSong("song-b");
    // The active item was changed before the click, so the refill that follows already finds song
    // B and asks for its artwork.
    world.click(*miniPlayer()->nextButton);
    EXPECT_EQ(player->nexts, 1);
    auto forB = player->artworkRequests.back();
    // Song A's answer comes while B's is still open. Were it accepted, the 5 by 5 picture would
    // replace the placeholder checked below.
    forA(picture(5, 5));
    turnMainLoop();
    EXPECT_EQ(artwork(), ui::Image::named(OVStatusPlayerSection::kPlaceholderArtwork));

    const auto coverB = picture(6, 6);
    forB(coverB);
    turnMainLoop();
    // Shared pointers compare by address, so the cell must show the very image that was handed
    // over.
    EXPECT_EQ(artwork(), coverB);
}

TEST_F(PlayerSectionTest, AStationHidesTheQueueButtonsAndShowsItsLogoOnceLoaded) {
    net::test::LoopbackServer server;
    const std::string logo = pngBytes(4, 3, folder());
    server.route("/jazz.png", [&](const auto&, auto& exchange) { exchange.respond(200, {}, logo); });
    // Answers with status 200, so what fails later is reading the body as a picture, not the
    // request.
    server.route("/page", [](const auto&, auto& exchange) { exchange.respond(200, {}, "<html>no logo</html>"); });

    // A queue that could step either way.
    fillQueue({"song-0"}, "song-a", {"song-b"});
    playStation(server.url("/jazz.png"));
    world.makeStatusMenu();
    auto cell = miniPlayer();
    ASSERT_TRUE(cell);
    // The queue has a song on both sides, so it is the station, not an empty queue, that takes
    // these buttons away.
    for (const auto& button : {cell->prevButton, cell->nextButton}) {
        EXPECT_TRUE(button->isHidden());
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_EQ(cell->playPauseButton->image(), ui::Image::named(OVStatusPlayerSection::kPauseImage));
    EXPECT_EQ(cell->playPauseButton->state(), 1);
    EXPECT_TRUE(cell->playPauseButton->isEnabled());
    // The null check matters: a logo that failed leaves no image, and null differs from the
    // placeholder too.
    ASSERT_TRUE(eventually(
        [&] { return artwork() && artwork() != ui::Image::named(OVStatusPlayerSection::kPlaceholderArtwork); }));
    // The sides differ from each other and from the 8 by 8 drawings, so 4 by 3 can be neither a
    // stand-by picture nor a turned logo.
    EXPECT_EQ(artwork()->pixelsWide(), 4);
    EXPECT_EQ(artwork()->pixelsHigh(), 3);

    // A logo that is no web address is never fetched: the placeholder stays.
    const size_t fetched = server.requests().size();
    // The identifier is the same as before; only the logo's address tells this station from the
    // last one.
    playStation("file:///etc/hosts");
    world.post("reloadPlayerQueueList");
    turnMainLoop();
    EXPECT_EQ(artwork(), ui::Image::named(OVStatusPlayerSection::kPlaceholderArtwork));
    EXPECT_EQ(server.requests().size(), fetched);

    // An answer that is no picture leaves the artwork empty.
    playStation(server.url("/page"));
    world.post("reloadPlayerQueueList");
    // Null is a third outcome, apart from the placeholder and from the default artwork a song
    // without a picture gets.
    EXPECT_TRUE(eventually([&] { return artwork() == nullptr; }));
}

TEST_F(PlayerSectionTest, TheSpinnerCoversTheArtworkWhileThePlayerBuffers) {
    setSong("song-a");
    playSongThroughEngine();
    world.makeStatusMenu();
    auto cell = miniPlayer();
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->progressView->isHidden());

    player->media->setPlayerStatus(OrvoMediaPlayer::PlayerStatus::buffering);
    world.advance(0.05);
    EXPECT_FALSE(cell->progressView->isHidden());
    EXPECT_TRUE(spinning(*cell));

    player->media->setPlayerStatus(OrvoMediaPlayer::PlayerStatus::playing);
    world.advance(0.05);
    // Both are checked, as leaving the buffering look has to hide the view and also take the
    // animation off its layer.
    EXPECT_TRUE(cell->progressView->isHidden());
    EXPECT_FALSE(spinning(*cell));

    // A fill while the player buffers shows the look a turn of the main queue later.
    player->media->setPlayerStatus(OrvoMediaPlayer::PlayerStatus::buffering);
    world.post("orvoPlaybackDidCompleted");
    // Has to be checked before the loop turns: the fill itself leaves the spinner hidden, and the
    // deferred task then shows it.
    EXPECT_TRUE(cell->progressView->isHidden());
    turnMainLoop();
    world.advance(0.05);
    EXPECT_FALSE(cell->progressView->isHidden());
    EXPECT_TRUE(spinning(*cell));

    // A buffering notice whose state is no Bool changes nothing.
    world.post(OrvoMediaPlayer::kBufferingStateNotification, fnd::Dictionary{{"State", fnd::Value(int64_t{0})}});
    // The spinner was showing, so reading the number 0 as false would have hidden it and failed
    // here.
    EXPECT_FALSE(cell->progressView->isHidden());
}

TEST_F(PlayerSectionTest, PlaybackStateNoticesSwitchTheLookOnlyWhileTheMiniPlayerShows) {
    setSong("song-a");
    playSongThroughEngine();
    world.makeStatusMenu();
    auto cell = miniPlayer();
    ASSERT_TRUE(cell);
    auto pause = ui::Image::named(OVStatusPlayerSection::kPauseImage);
    auto play = ui::Image::named(OVStatusPlayerSection::kPlayImage);
    ASSERT_EQ(cell->playPauseButton->image(), pause);

    struct Notice {
        const char* name;
        fnd::Value state;
        std::shared_ptr<ui::Image> image;
    };
    // The order counts, as each notice starts from the look the one before left. "paused" turns
    // the button to play, "playing" turns it back, and the last three must leave pause alone; the
    // text "1" read as a number would show play.
    const Notice notices[] = {
        {"paused", fnd::Value(int64_t{1}), play},
        {"playing", fnd::Value(int64_t{0}), pause},
        {"state 2 keeps the look", fnd::Value(int64_t{2}), pause},
        {"a text state keeps the look", fnd::Value("1"), pause},
        {"no state keeps the look", fnd::Value(), pause},
    };
    for (const Notice& n : notices) {
        SCOPED_TRACE(n.name);
        fnd::Dictionary info;
        // A null value stands for a notice without the key, so the dictionary is then posted
        // empty.
        if (!n.state.isNull()) {
            info["State"] = n.state;
        }
        world.post(kPlaybackState, info);
        EXPECT_EQ(cell->playPauseButton->image(), n.image);
    }

    // While the menu shows the per-application list, a notice changes nothing.
    showAppList();
    // The same notice turned the button to play in the table above, so an unchanged button shows
    // that it was ignored. The test holds the cell itself and can look at it while its row is off
    // screen.
    world.post(kPlaybackState, fnd::Dictionary{{"State", fnd::Value(int64_t{1})}});
    EXPECT_EQ(cell->playPauseButton->image(), pause);
    EXPECT_EQ(cell->playPauseButton->state(), 1);
}

TEST_F(PlayerSectionTest, ThePlayButtonStartsTheViewModelAndPausesTheMusicPlayer) {
    setSong("song-a");
    playSongThroughEngine();
    world.makeStatusMenu();
    auto cell = miniPlayer();
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->playPauseButton->state(), 1);

    world.click(*cell->playPauseButton);
    // The music player posts its notices on the main queue.
    turnMainLoop();
    EXPECT_FALSE(player->engines.made.back()->playing);
    EXPECT_EQ(player->media->playerStatus(), OrvoMediaPlayer::PlayerStatus::pause);
    // The music player's own notice turned the button to play.
    EXPECT_EQ(cell->playPauseButton->image(), ui::Image::named(OVStatusPlayerSection::kPlayImage));
    // Pausing goes straight to the music player; the view model is asked only to start, which the
    // next click shows.
    EXPECT_EQ(player->starts, 0);

    world.click(*cell->playPauseButton);
    EXPECT_EQ(player->starts, 1);

    world.click(*cell->prevButton);
    // setSong() and the engine put nothing into the queue, so there is nothing to step back to and
    // the click must not reach the view model.
    EXPECT_EQ(player->previouses, 0) << "the queue has no item before";
    fillQueue({"song-0"}, "song-a", {});
    // Filling the queue does not go through the mini player; this notice has it look at the queue
    // again before the next click.
    world.post("reloadPlayerQueueList");
    world.click(*cell->prevButton);
    EXPECT_EQ(player->previouses, 1);
}

TEST_F(PlayerSectionTest, TheHeaderSwitchTurnsPerApplicationVolumeOffAndRebuildsTheList) {
    world.makeStatusMenu();
    showAppList();
    auto* header = dynamic_cast<OVOtherAppsTableHeaderView*>(world.cell(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->textField()->stringValue(), "Apps Volume Controller");
    EXPECT_FALSE(header->button->isHidden());
    EXPECT_TRUE(header->isHeaderView);
    EXPECT_FALSE(header->drawsBackground);
    // The switch starts on, so the click below is the one that turns it off.
    EXPECT_TRUE(header->systemwideSwitch->isOn());
    auto* row = dynamic_cast<OVOtherAppsTableCell*>(world.cell(1));
    ASSERT_TRUE(row);
    const auto& list = world.view->playerSection().applistViewController();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isStatusMenu());
    ASSERT_FALSE(row->containerView->subviews().empty());
    EXPECT_EQ(row->containerView->subviews().front(), list->view);

    int announced = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVOtherAppsVolumeVM::kAppWideVolumeStateChangeNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++announced; });
    world.click(*header->systemwideSwitch);
    EXPECT_FALSE(
        fnd::UserDefaults::standardUserDefaults()->boolForKey(OVStatusPlayerSection::kApplicationWideVolumeState));
    // Exactly one: the click must announce the change, and rebuilding the list must not announce
    // it again.
    EXPECT_EQ(announced, 1);
    // The same list controller, still in the rebuilt row.
    EXPECT_EQ(world.view->playerSection().applistViewController(), list);
    // Asked for anew, because the rebuild may have replaced the cell `row` points to.
    auto* rebuilt = dynamic_cast<OVOtherAppsTableCell*>(world.cell(1));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->containerView->subviews().front(), list->view);

    // The main window's pop-over: no back button, the dark header.
    world.makePopOverView();
    auto* popOverHeader = dynamic_cast<OVOtherAppsTableHeaderView*>(world.cell(0));
    ASSERT_TRUE(popOverHeader);
    EXPECT_TRUE(popOverHeader->button->isHidden());
    EXPECT_FALSE(popOverHeader->isHeaderView);
    EXPECT_TRUE(popOverHeader->drawsBackground);
    // The pop-over reads the stored setting, so the switch turned off in the status menu shows off
    // here too.
    EXPECT_FALSE(popOverHeader->systemwideSwitch->isOn());
    // Called for its effect: the list controller is made on first use, when the list row is built,
    // and the next line needs it.
    world.cell(1);
    EXPECT_FALSE(world.view->playerSection().applistViewController()->isStatusMenu());
}

// The row heights count the status view's client list; the list's rows must come from that same list, in the menu
// and in the volume column's pop-over.
TEST_F(PlayerSectionTest, TheListsRowsAreTheClientsTheHeightsCount) {
    // The counts 3 and 1 give the four clients named below, Client 0 to Client 3, the first of
    // them a group.
    world.setAppClients(3, 1);
    // Sorted, as the per-application controller hands its lists out.
    world.appClients->updateSort();
    const struct {
        const char* name;
        std::function<void()> show;
    } hosts[] = {
        {"status menu",
         [&] {
             world.makeStatusMenu();
             showAppList();
         }},
        {"pop-over",
         [&] {
             world.makePopOverView();
             world.render();
         }},
    };
    // Each host is built inside the loop by its own function, so the pop-over is made only after
    // the status menu's checks are done.
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.name);
        host.show();
        ASSERT_TRUE(world.cell(1));
        const auto& list = world.view->playerSection().applistViewController();
        ASSERT_TRUE(list);
        ASSERT_TRUE(list->appNodes());
        std::vector<std::string> names;
        for (const auto& node : *list->appNodes()) {
            // A node without a name becomes an empty text and fails the comparison below.
            names.push_back(node->nodeName.value_or(""));
        }
        ASSERT_EQ(names, (std::vector<std::string>{"Client 0", "Client 1", "Client 2", "Client 3"}));
        EXPECT_TRUE(list->appNodes()->front()->isGroupNode);
        // One row for each of the four nodes, the same count the row heights are worked out from.
        EXPECT_EQ(list->applistOutlineView->numberOfRows(), 4);
    }
}

TEST_F(PlayerSectionTest, WithTapCaptureTheListRowShowsTheProcessList) {
    // Set before the menu is made, so the first list row built already takes the process list.
    world.setTapCapture(true);
    world.makeStatusMenu();
    showAppList();
    auto* row = dynamic_cast<OVOtherAppsTableCell*>(world.cell(1));
    ASSERT_TRUE(row);
    const auto& processes = world.view->playerSection().tapProcessListViewController();
    ASSERT_TRUE(processes);
    // Only the controller in use is made; with tap capture the application list's stays null.
    EXPECT_FALSE(world.view->playerSection().applistViewController());
    ASSERT_FALSE(row->containerView->subviews().empty());
    EXPECT_EQ(row->containerView->subviews().front(), processes->view);
    EXPECT_EQ(world.rowHeight(1), 517);

    // Tear-down has to drop the controller and also take its view out of the row. `processes`
    // refers to the section's own member, so it is empty from here on and the getter is asked
    // again.
    world.view->tearDown();
    EXPECT_FALSE(world.view->playerSection().tapProcessListViewController());
    EXPECT_TRUE(row->containerView->subviews().empty());
}

} // namespace
