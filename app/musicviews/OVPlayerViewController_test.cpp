/*
 * Drives the player bar in a headless window, with fakes standing in for the player, the queue and
 * the router. The fixture installs the fakes through the shared services table, and a test then
 * sets fields of the fake world, shows the bar and acts through notifications, clicks, drops or
 * direct calls. Results are read from the bar's views and from what the fake world recorded. Time
 * comes from a test clock and deferred work from the main run loop, so a test must advance the
 * clock or run the queue before it checks anything that happens later.
 */
#include "app/musicviews/OVPlayerViewController.h"

#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVDragAndDropView.h"
#include "app/controls/OVHoverButton.h"
#include "app/musicviews/OVPlayerSlider.h"
#include "app/musicviews/OVPlayerVC.h"
#include "app/musicviews/OVPlayerViewControllerFakes.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/WorkspaceNotifications.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Status = FakePlayerWorld::Status;

// Owns the fake world, the temporary home, the bar and its window. The services must be installed
// before showBar(), because the bar consults them as soon as it loads.
class OVPlayerViewControllerTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Read before the temporary home exists, so that the home cannot influence the path; the
        // images are then lent to the home's own bundle.
        const std::string resources = programResourcePath();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        lendImages(resources, home_->bundlePath());
        OVPlayerViewControllerServices::setShared(world_.services());
    }
    void TearDown() override {
        // The window also holds the bar as its content controller, so the bar can go away only
        // once both pointers are dropped. The queue runs next, while the fakes are still
        // installed, so that deferred work such as the release of a closed pop-over finishes
        // against them. Only then is the table emptied.
        bar_.reset();
        if (window_) {
            window_->orderOut();
        }
        window_.reset();
        runMainQueue();
        OVPlayerViewControllerServices::setShared({});
        home_.reset();
        UiTest::TearDown();
    }

    // The bar in a key window of the main window's size.
    OVPlayerViewController& showBar() {
        // May be called repeatedly in one test; the new bar and window replace the earlier ones.
        // The fake world learns of the main window last, so while the bar loads it still reports
        // whatever it held before.
        bar_ = std::make_shared<OVPlayerViewController>();
        window_ = std::make_shared<ui::Window>(ui::Rect{100, 100, 1046, 64}, ui::Window::kTitled);
        window_->setContentViewController(bar_);
        window_->makeKeyAndOrderFront();
        world_.mainWindow = window_;
        return *bar_;
    }
    static void runMainQueue() {
        // Several turns, because a block run in one turn may queue another for the next.
        for (int i = 0; i < 4; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // Lets a pop-over's fade-in end, so its window comes on screen and takes the keyboard.
    void settle() {
        // Half a second on the test clock; no real time passes.
        clock_->advance(0.5);
        runMainQueue();
    }
    // A point at the middle of a view, in its window.
    static ui::Point centreOf(const ui::View& view) {
        // A null target view means window coordinates, which is what the mouse helpers take.
        const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
        return {r.midX(), r.midY()};
    }
    OVPlayerVC& mini() { return *bar_->playerVC(); }

    std::unique_ptr<settings::test::TemporaryHome> home_;
    FakePlayerWorld world_;
    std::shared_ptr<OVPlayerViewController> bar_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(OVPlayerViewControllerTest, ControlsStateFollowsTheItemAndTheActiveCollectionsCount) {
    struct Case {
        const char* name;
        bool playerItem;
        bool activeCollection;
        size_t count;
        bool itemArrivesMeanwhile;
        // 0 is the full look with an item, 1 the disabled look with nothing to play, and 2 the
        // look with a collection that has songs but no item loaded.
        int state;
    };
    const Case cases[] = {
        {"an item", true, false, 0, false, 0},
        {"nothing at all", false, false, 0, false, 1},
        {"an empty collection", false, true, 0, false, 1},
        {"a collection with songs", false, true, 3, false, 2},
        {"an item loaded while the store counted", false, true, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world drops the requests recorded by the previous case. Its services are
        // installed again before the new bar is shown.
        world_ = FakePlayerWorld{};
        OVPlayerViewControllerServices::setShared(world_.services());
        world_.playerItem = c.playerItem;
        world_.activeCollection = c.activeCollection;
        showBar();
        // Without an item the state waits for the store's answer.
        if (!c.playerItem && c.activeCollection) {
            ASSERT_EQ(world_.countRequests.size(), 1u);
            // Set between the question and the answer. In the last case the count is 0, which
            // alone would give state 1, but the item that has arrived makes it 0: the bar has to
            // look at the player again when the count comes in.
            world_.playerItem = c.itemArrivesMeanwhile;
            world_.countRequests[0](c.count);
        }
        // State 2 sits between the others: with 3 songs and no item, the queue and play buttons
        // are enabled at full strength, yet the progress line is hidden and the previous button is
        // dimmed to 0.4.
        const bool disabled = c.state == 1;
        EXPECT_EQ(bar_->musicQueueButton->isEnabled(), !disabled);
        EXPECT_DOUBLE_EQ(bar_->musicQueueButton->alphaValue(), disabled ? 0.4 : 1.0);
        EXPECT_EQ(mini().dragnDropLabel->isHidden(), !disabled);
        EXPECT_EQ(mini().playPauseButton->isEnabled(), !disabled);
        EXPECT_DOUBLE_EQ(mini().playPauseButton->alphaValue(), disabled ? 0.4 : 1.0);
        // Only the full look shows the progress line.
        EXPECT_EQ(mini().seekSlider->isHidden(), c.state != 0);
        // The transport dims without an item.
        EXPECT_DOUBLE_EQ(mini().prevButton->alphaValue(), c.state == 0 ? 1.0 : 0.4);
    }
}

TEST_F(OVPlayerViewControllerTest, AControllerGoneBeforeTheStoreAnswersIgnoresTheCount) {
    world_.activeCollection = true;
    showBar();
    ASSERT_EQ(world_.countRequests.size(), 1u);
    // The window shares ownership of the bar, so it must let go first; otherwise the reset below
    // would leave the controller alive and the test would prove nothing.
    window_->setContentViewController(nullptr);
    bar_.reset();
    world_.countRequests[0](5); // nothing left to update, nothing crashes
}

TEST_F(OVPlayerViewControllerTest, PlaybackNoticesDriveTheMiniPlayer) {
    world_.playerItem = true;
    showBar();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // "State" 0 means playing here: the button turns on and offers "pause", and the play timer
    // runs.
    center.post(OVPlayerViewController::kPlaybackStateChangeNotification, nullptr, fnd::Dictionary{{"State", 0}});
    EXPECT_EQ(mini().playPauseButton->state(), ui::kControlStateValueOn);
    EXPECT_EQ(mini().playPauseButton->image()->name(), "pause");
    EXPECT_NE(bar_->playTimer(), nullptr);

    // "State" 2 changes nothing.
    center.post(OVPlayerViewController::kPlaybackStateChangeNotification, nullptr, fnd::Dictionary{{"State", 2}});
    EXPECT_EQ(mini().playPauseButton->state(), ui::kControlStateValueOn);

    // Going to sleep shows the paused state and leaves the player alone.
    fnd::NotificationCenter::workspaceCenter().post(sys::kWorkspaceWillSleepNotification);
    EXPECT_EQ(mini().playPauseButton->state(), ui::kControlStateValueOff);
    EXPECT_EQ(mini().playPauseButton->image()->name(), "play");
    EXPECT_EQ(bar_->playTimer(), nullptr);
    EXPECT_FALSE(world_.called("pause"));

    // The buffering notice uses the same "State" key but carries a bool.
    center.post(OVPlayerViewController::kBufferingStateNotification, nullptr, fnd::Dictionary{{"State", true}});
    EXPECT_TRUE(mini().progressView->isHidden()); // shown on the next turn
    runMainQueue();
    EXPECT_FALSE(mini().progressView->isHidden());
    // Unlike showing, hiding takes effect at once, so the queue is not run before the check.
    center.post(OVPlayerViewController::kBufferingStateNotification, nullptr, fnd::Dictionary{{"State", false}});
    EXPECT_TRUE(mini().progressView->isHidden());
}

TEST_F(OVPlayerViewControllerTest, TheTimerMovesTheDisplayAndStopsItselfPastTheDuration) {
    world_.playerItem = true;
    world_.status = Status::playing;
    world_.clock = FakePlayerWorld::Clock{10, 100};
    showBar();
    bar_->startPlayTimer();
    // One tick passes, yet the display reads 0:10, not 0:11: the bar shows the position the
    // services report and does not count ticks. The remaining time is 100 - 10 = 90 seconds, hence
    // "1:30".
    clock_->advance(1.0);
    EXPECT_EQ(mini().timeElapsedLabel->stringValue(), "0:10");
    EXPECT_EQ(mini().timeRemainingLabel->stringValue(), "1:30");
    EXPECT_DOUBLE_EQ(mini().seekSlider->doubleValue(), 10);

    // Position 101 lies past the length of 100, so the tick stops the timer and leaves the labels
    // as they were.
    world_.clock = FakePlayerWorld::Clock{101, 100};
    clock_->advance(1.0);
    EXPECT_EQ(bar_->playTimer(), nullptr);
    EXPECT_EQ(mini().timeElapsedLabel->stringValue(), "0:10");
}

TEST_F(OVPlayerViewControllerTest, AStopRewindsAndShowsTheWholeLength) {
    world_.playerItem = true;
    // 3725 seconds are 3600 + 2 * 60 + 5, shown as "1:2:05": the seconds are padded to two digits,
    // the minutes after an hour are not. At position 0 the remaining time is the whole length.
    world_.clock = FakePlayerWorld::Clock{0, 3725};
    showBar();
    fnd::NotificationCenter::defaultCenter().post(OVPlayerViewController::kPlaybackDidCompletedNotification);
    EXPECT_TRUE(world_.called("seek 0"));
    EXPECT_TRUE(world_.called("exit equalizer editing"));
    EXPECT_EQ(mini().timeRemainingLabel->stringValue(), "1:2:05");
    EXPECT_EQ(mini().playPauseButton->state(), ui::kControlStateValueOff);
}

TEST_F(OVPlayerViewControllerTest, FilesDroppedOnTheBarJoinTheUsersUpNextList) {
    showBar();
    const void* reloadedWith = nullptr;
    int reloads = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        OVPlayerViewController::kReloadPlayerQueueListNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) {
            ++reloads;
            reloadedWith = n.object;
        });
    // Dropped over a control of the mini player rather than bare background, to show that a drop
    // there still reaches the drop zone.
    headless().dropFiles(*window_, centreOf(*mini().playPauseButton), {"/music/a.mp3", "/music/b.flac"});
    // The paths may arrive after the drop call returns, so the test waits for them.
    ASSERT_TRUE(fnd::test::eventually([&] { return !world_.dropped.empty(); }));
    // Both files come in a single call, in the order dropped, followed by a single reload notice.
    ASSERT_EQ(world_.dropped.size(), 1u);
    EXPECT_EQ(world_.dropped[0], (std::vector<std::string>{"/music/a.mp3", "/music/b.flac"}));
    EXPECT_EQ(reloads, 1);
    // Compared by address: the notice must carry the object the services name as the view model.
    EXPECT_EQ(reloadedWith, &world_.viewModelTag);
}

TEST_F(OVPlayerViewControllerTest, OnePopoverAtATimeAndTheToggleClosesWhicheverIsOpen) {
    world_.playerItem = true;
    showBar();
    bar_->toggleMusicQueue(nullptr);
    settle();
    ASSERT_NE(bar_->popOverWC(), nullptr);
    EXPECT_FALSE(bar_->popOverWC()->isHidden());
    EXPECT_NE(bar_->queuePlayerVC(), nullptr);
    EXPECT_EQ(bar_->searchController(), nullptr);
    EXPECT_EQ(world_.upNextPanels.size(), 1u);
    // The shape the bar asks for.
    const auto& popover = *bar_->popOverWC();
    EXPECT_DOUBLE_EQ(popover.arrow_height, 10);
    EXPECT_DOUBLE_EQ(popover.arrow_width, 20);
    EXPECT_DOUBLE_EQ(popover.arrowX, 56);
    EXPECT_DOUBLE_EQ(popover.cornerRadius, 2);
    EXPECT_EQ(popover.windowSize.width, 287);
    EXPECT_EQ(popover.windowSize.height, 342);
    EXPECT_EQ(popover.backgroundColor, ui::Color::rgb(0.16796875, 0.17578125, 0.1875));

    // The search action while the up-next pop-over is open closes that one and opens nothing.
    bar_->applySearch(nullptr);
    // Checked without settling, because the bar lets go of the pop-over and its panel during the
    // hide call itself.
    EXPECT_EQ(bar_->popOverWC(), nullptr);
    EXPECT_EQ(bar_->queuePlayerVC(), nullptr);
    EXPECT_EQ(bar_->searchController(), nullptr);
    // The panel's view must be detached as well, or it would stay inside the closed pop-over's
    // background.
    EXPECT_EQ(world_.upNextPanels[0]->view()->superview(), nullptr);

    bar_->applySearch(nullptr);
    settle();
    ASSERT_NE(bar_->popOverWC(), nullptr);
    ASSERT_NE(bar_->searchController(), nullptr);
    EXPECT_EQ(bar_->queuePlayerVC(), nullptr);
    EXPECT_EQ(bar_->popOverWC()->backgroundColor, ui::Color::rgb(0.1015625, 0.10546875, 0.1171875));
    // A pointer of its own keeps the search alive after the bar drops it, so its field can still
    // be read below.
    auto search = bar_->searchController();
    search->searchField->setStringValue("jazz");
    // With the search open, the up-next action closes it and builds nothing, so the number of
    // panels made stays at 1.
    bar_->toggleMusicQueue(nullptr);
    EXPECT_EQ(bar_->popOverWC(), nullptr);
    EXPECT_EQ(search->searchField->stringValue(), ""); // the closed search forgets its text
    EXPECT_EQ(world_.upNextPanels.size(), 1u);
}

TEST_F(OVPlayerViewControllerTest, ClicksOnTheBarsOwnButtonsLeaveThePopoverToTheirActions) {
    world_.playerItem = true;
    showBar();
    bar_->toggleMusicQueue(nullptr);
    settle();
    ASSERT_NE(bar_->popOverWC(), nullptr);
    for (const auto& button : {bar_->musicQueueButton, bar_->searchButton}) {
        const auto press =
            ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, centreOf(*button), window_->windowNumber());
        // The handler is called directly, so no button action runs and the pop-over can stay open
        // only because the handler itself leaves it alone.
        bar_->handleMonitoredEvent(press);
        EXPECT_NE(bar_->popOverWC(), nullptr);
    }
    // Any other click in the main window closes it.
    headless().click(*window_, centreOf(*bar_->playlistButton));
    EXPECT_EQ(bar_->popOverWC(), nullptr);
    // The monitor passes the event on after closing the pop-over, so the same click still works
    // the library button.
    EXPECT_TRUE(world_.called("toggle browser"));
}

TEST_F(OVPlayerViewControllerTest, TheKeyboardMovingIntoThePopoverKeepsItOpen) {
    // A system on which the pop-over's window may take the keyboard.
    OVSettingsEnvironment::setOperatingSystemVersion([] {
        return OVSettingsEnvironment::OperatingSystemVersion{15, 0, 0};
    });
    world_.playerItem = true;
    showBar();
    bar_->toggleMusicQueue(nullptr);
    settle();
    ASSERT_NE(bar_->popOverWC(), nullptr);
    EXPECT_TRUE(bar_->popOverWC()->ovWindow->isKeyWindow());
    // Posted by hand. The pop-over's own window holds the keyboard at this point, which is why the
    // bar keeps it open.
    fnd::NotificationCenter::defaultCenter().post(OVPlayerViewController::kMainWindowDidResignKeyNotification);
    EXPECT_NE(bar_->popOverWC(), nullptr);

    // Another window taking the keyboard closes it.
    auto other = std::make_shared<ui::Window>(ui::Rect{600, 600, 200, 200}, ui::Window::kTitled);
    // The keyboard must really move before the notice is posted: the same notice gets a different
    // result because of which window is key.
    other->makeKeyAndOrderFront();
    fnd::NotificationCenter::defaultCenter().post(OVPlayerViewController::kMainWindowDidResignKeyNotification);
    EXPECT_EQ(bar_->popOverWC(), nullptr);
    other->orderOut();
}

TEST_F(OVPlayerViewControllerTest, ItsOwnButtonClosesEachPopoverForGood) {
    // A system on which the pop-over's window takes the keyboard, so a click in the bar makes it resign.
    OVSettingsEnvironment::setOperatingSystemVersion([] {
        return OVSettingsEnvironment::OperatingSystemVersion{15, 0, 0};
    });
    world_.playerItem = true;
    showBar();
    for (const auto& button : {bar_->musicQueueButton, bar_->searchButton}) {
        // Three clicks per button: the first opens the pop-over, the second returns the keyboard
        // to the bar's window, the third closes it.
        headless().click(*window_, centreOf(*button));
        settle();
        ASSERT_NE(bar_->popOverWC(), nullptr);
        ASSERT_TRUE(bar_->popOverWC()->ovWindow->isKeyWindow());
        // The first press only gives the bar's window the keyboard back; the pop-over it resigned stays open.
        headless().click(*window_, centreOf(*button));
        settle();
        ASSERT_NE(bar_->popOverWC(), nullptr);
        EXPECT_FALSE(bar_->popOverWC()->isHidden());
        // The next one reaches the button, whose action closes it, and nothing opens again.
        headless().click(*window_, centreOf(*button));
        // Time passes before the check, so a pop-over that opened again after the close would be
        // caught.
        settle();
        EXPECT_EQ(bar_->popOverWC(), nullptr);
    }
}

TEST_F(OVPlayerViewControllerTest, ThePopoverAsksToStayWhileTheClickIsOnTheUpNextButton) {
    world_.playerItem = true;
    showBar();
    bar_->toggleMusicQueue(nullptr);
    settle();
    // Starts as the opposite of the first expected answer, so a monitor that never ran would fail
    // the test; the second check then needs it to turn back to true.
    bool answer = true;
    // shouldHideWindow() looks at the application's current event, so it has to be asked while the
    // press is being dispatched; asking after the press would not test the same thing.
    auto monitor = ui::Event::addLocalMonitorForEventsMatchingMask(
        ui::Event::maskFor(ui::Event::Type::LeftMouseDown), [&](const ui::Event& event) -> std::optional<ui::Event> {
            answer = bar_->shouldHideWindow();
            return event;
        });
    // Press and release are separate so that the answer is checked before the release can complete
    // a click on the button.
    headless().pressMouse(*window_, centreOf(*bar_->musicQueueButton));
    EXPECT_FALSE(answer);
    headless().releaseMouse(*window_, centreOf(*bar_->musicQueueButton));
    headless().pressMouse(*window_, centreOf(*bar_->playlistButton));
    // True for a press away from the up-next button, and also true once no pop-over is left.
    EXPECT_TRUE(answer);
    headless().releaseMouse(*window_, centreOf(*bar_->playlistButton));
    // The monitor's lambda refers to locals of this test, so it must be removed before they go out
    // of scope.
    ui::Event::removeMonitor(monitor);
}

TEST_F(OVPlayerViewControllerTest, TheLibraryButtonFollowsTheBrowser) {
    showBar();
    EXPECT_EQ(bar_->playlistButton->normalImageName, "music_library_normal");
    world_.browserVisible = true;
    // Changing the fake tells the bar nothing, so the refresh is asked for by hand.
    bar_->updateLibraryButtonImage();
    EXPECT_EQ(bar_->playlistButton->normalImageName, "music_library_selected");
    EXPECT_EQ(bar_->playlistButton->hoverImageName, "music_library_selected");
    world_.browserVisible = false;
    bar_->updateLibraryButtonImage();
    EXPECT_EQ(bar_->playlistButton->hoverImageName, "music_library_hover");
    // After the browser closes, the button shows its hover picture, not the normal one.
    EXPECT_EQ(bar_->playlistButton->image()->name(), "music_library_hover");
}

TEST_F(OVPlayerViewControllerTest, AQueueChangeWithAutoplayShowsTheItemAndStartsIt) {
    // A collection without an item makes the bar ask for a count while it loads. Those records are
    // cleared below, so the empty list at the end proves that the notice itself asked for none:
    // with an item present the full look needs no count.
    world_.activeCollection = true;
    showBar();
    world_.countRequests.clear();
    world_.calls.clear();
    // The item appears before the notice is posted, as the bar reads the player's state while
    // handling it.
    world_.playerItem = true;
    world_.title = "Blue River";
    fnd::NotificationCenter::defaultCenter().post(OVPlayerViewController::kShouldUpdatePlayerUINotification, nullptr,
                                                  fnd::Dictionary{{"shouldAutoPlay", true}});
    EXPECT_TRUE(world_.called("refresh"));
    EXPECT_TRUE(world_.called("start"));
    EXPECT_FALSE(mini().seekSlider->isHidden());
    EXPECT_TRUE(world_.countRequests.empty());
}

} // namespace
