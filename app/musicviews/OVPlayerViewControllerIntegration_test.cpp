/*
 * Checks two paths from the bar through to the music side: dropped files reaching the up-next
 * list, and the play button switching the player on and off. SetUp links player and queue, builds
 * the view model from them and installs it in the shared services, after which loadBar creates the
 * bar. State the bar should show at first has to be prepared before loadBar. Work passes through
 * queues, so settle() comes between an action and the checks on its outcome.
 */
#include "app/director/OrvoMediaPlayer.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/media/OVFinderMediaItem.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/musicviews/OVPlayerSlider.h"
#include "app/musicviews/OVPlayerVC.h"
#include "app/musicviews/OVPlayerVM.h"
#include "app/musicviews/OVPlayerViewController.h"
#include "app/musicviews/OVPlayerViewControllerServices.h"

#include "app/controls/OVMarqueeLabel.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/testsupport/FakeReachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using media::test::MediaStoreTestHome;

// The bar over the program's own music side: the real media player on recording engine players, the real queue
// over a store of its own and the real view model. Only the view model is handed to the bar; every other entry of
// its services is the program's default.
class OVPlayerViewControllerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = std::make_shared<OrvoMediaPlayer>(OrvoMediaPlayer::EffectsSource{}, engines.services());
        queue = std::make_shared<OVMusicPlayerQueue>();
        queue->setLocalStoreCoordinator(home.coordinator());
        // The link runs both ways: the queue reports to the player as its delegate, and the player
        // draws its items from the queue.
        queue->setDelegate(player);
        player->setDatasource(queue);
        radio = std::make_shared<OVRadioMusicQueue>();
        radio->setPlayerDelegate(player);
        OVPlayerVM::Services alerts;
        // Empty handlers keep an alert from opening a window during the run.
        alerts.showNetworkAlert = [] {};
        alerts.showPlaybackErrorAlert = [](const fnd::Error&) {};
        alerts.showRadioPlaybackErrorAlert = [](const fnd::Error&) {};
        alerts.showFileDeletedAlert = [] {};
        alerts.browserPanel = [] { return std::shared_ptr<OVBrowserPanel>(); };
        vm = std::make_shared<OVPlayerVM>(player, queue, radio, alerts);
        OVPlayerViewControllerServices services;
        // Reads the fixture's vm at each call instead of holding a copy, so the services don't
        // keep the view model alive after TearDown resets it.
        services.viewModel = [this] { return vm; };
        services.mainWindow = [] { return std::shared_ptr<ui::Window>(); };
        services.isLibraryScreenOpen = [] { return false; };
        services.toggleBrowser = [] {};
        services.isBrowserVisible = [] { return false; };
        services.exitEqualizerEditingIfNeeded = [] {};
        services.acknowledgePlayerOnboarding = [] {};
        OVPlayerViewControllerServices::setShared(services);
    }
    void TearDown() override {
        // The bar goes first, while the services it uses are still installed, and settling lets
        // queued closures run out. Only then are the services replaced and the view model
        // released, with a second round for whatever that release sets off.
        bar.reset();
        settle();
        OVPlayerViewControllerServices::setShared({});
        vm.reset();
        settle();
    }
    // Finished store work can post to the main queue, which can in turn start more store work, so
    // one pass is not enough. Eight rounds follow such a chain through several exchanges.
    void settle() {
        for (int round = 0; round < 8; ++round) {
            home.settle();
            home.pumpMainQueue();
        }
    }
    // The content need not be playable because the engine players are fakes; the tests use just
    // the path and the name. A failed write is reported, but the path is still returned.
    std::string writeFile(const std::string& name) {
        const std::string path = home.path() + "/" + name;
        EXPECT_TRUE(fnd::FileSystem::writeAtomically(path, "not really audio").ok());
        return path;
    }
    OVPlayerViewController& loadBar() {
        bar = std::make_shared<OVPlayerViewController>();
        bar->loadViewIfNeeded();
        // Called by hand, as no window presents the bar here. This is the step that works out the
        // real controls state, and settling lets a pending count answer.
        bar->viewWillAppear();
        settle();
        return *bar;
    }

    // Declared first and so destroyed last: the store outlives the queue and the other members
    // that work on it.
    MediaStoreTestHome home;
    net::test::FakeReachability network{{true, false}};
    directortest::FakeMediaEngines engines;
    std::shared_ptr<OrvoMediaPlayer> player;
    std::shared_ptr<OVMusicPlayerQueue> queue;
    std::shared_ptr<OVRadioMusicQueue> radio;
    std::shared_ptr<OVPlayerVM> vm;
    std::shared_ptr<OVPlayerViewController> bar;
};

TEST_F(OVPlayerViewControllerIntegrationTest, FilesDroppedOnTheBarJoinTheQueuesUserUpNextList) {
    auto& view = loadBar();
    const void* reloadedWith = nullptr;
    // The token holds the observation for the rest of the test. It is declared after reloadedWith,
    // which its closure writes to, and so is destroyed before it.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        OVPlayerViewController::kReloadPlayerQueueListNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) { reloadedWith = n.object; });
    view.didReceiveDroppedItems(
        {OVFinderMediaItem::make(writeFile("a.mp3")), OVFinderMediaItem::make(writeFile("b.mp3"))});
    settle();
    std::vector<std::string> names;
    for (const auto& item : queue->orderedUserUpNextItems()) {
        names.push_back(item->name());
    }
    // Compares order as well as content: the files must be listed in the order they were dropped.
    EXPECT_EQ(names, (std::vector<std::string>{"a.mp3", "b.mp3"}));
    // The notice's sender must be the very view model given to the services, so the addresses are
    // compared.
    EXPECT_EQ(reloadedWith, vm.get());
}

TEST_F(OVPlayerViewControllerIntegrationTest, ALoadedFileShowsTheFullControlsAndThePlayButtonStartsIt) {
    auto item = OVFinderMediaItem::make(writeFile("Blue River.mp3"));
    // Loaded and made active before the bar exists, so the bar finds an item on loading and takes
    // state 0.
    player->loadItem(item->mediaURL(), item, false, {}, nullptr);
    settle();
    vm->setActiveItem(item);
    auto& view = loadBar();
    auto& mini = *view.playerVC();
    EXPECT_TRUE(view.musicQueueButton->isEnabled());
    EXPECT_FALSE(mini.seekSlider->isHidden());
    mini.updateNowPlaying();
    EXPECT_EQ(mini.songNameVC->runningLabel.lock()->stringValue(), vm->activeItemTitle());
    // Showing a loaded item must not start it; this also makes sure that the click below is what
    // starts playback.
    EXPECT_FALSE(player->isPlaying());

    mini.playPauseButton->performClick(nullptr);
    settle();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(mini.playPauseButton->state(), ui::kControlStateValueOn);

    // The same button now has to pause, which shows that the click follows the player's current
    // state.
    mini.playPauseButton->performClick(nullptr);
    settle();
    EXPECT_FALSE(player->isPlaying());
}

} // namespace
