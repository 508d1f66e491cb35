#include "app/mainwindow/OVRouterContentRouting.h"

#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVBrowserStandIn.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVPlaceholderMainContent.h"
#include "app/mainwindow/OVRouter.h"

#include "app/controls/OVBlinkAnimation.h"

#include "platform/foundation/ManualClock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Storyboard.h"

#include <gtest/gtest.h>

namespace {

// A volume-boost panel with the enable-system-wide button the content blinks.
class ButtonVolumeBoostPanel : public OVVolumeBoostPanel {
public:
    void loadView() override {
        auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 300});
        button_ = std::make_shared<ui::Button>(ui::Rect{10, 10, 120, 30});
        // The blink is an animation on the button's layer, so the button needs one before the test
        // looks for it.
        button_->setWantsLayer(true);
        view->addSubview(button_);
        setView(view);
    }
    // Null until loadView has run; the panel keeps ownership of the button.
    ui::Button* enableSysWideButton() override { return button_.get(); }

private:
    std::shared_ptr<ui::Button> button_;
};

class RecordingUnsupportedDriverNotice : public OVUnsupportedDriverNotice {
public:
    void showNotice() override { ++shows; }
    int shows = 0;
};

class RouterContentRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the main window's storyboard is registered below, since that registration
        // has to be the one that counts.
        OVMainWindowStartup::registerStandIns();
        // The placeholder content, whatever content controller this program registered.
        ui::Storyboard::registerStoryboard(OVMainWindowController::kStoryboardName, [](ui::Storyboard& board) {
            board.addScene(OVMainWindowController::kSceneIdentifier,
                           [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
                               auto controller = std::make_shared<OVMainWindowController>();
                               controller->setContentViewController(std::make_shared<OVPlaceholderMainContent>());
                               return controller;
                           });
            board.setInitialScene(OVMainWindowController::kSceneIdentifier);
        });
        router = OVRouter::install();
        // The router gets the address of a fixture member, so the bar must outlive it; the order
        // of the members below sees to that.
        router->setStatusBar(&bar);
        routing = std::make_shared<OVRouterContentRouting>(router);
    }
    void TearDown() override {
        // Drops the shared reference only. The fixture's own pointer keeps the router alive until
        // the members are destroyed, after this method has returned.
        OVRouterBase::setShared(nullptr);
        OVRouterEnvironment::reset();
    }

    // Members are destroyed in reverse order: the routing and the router go first, then the bar
    // the router points to, then the clock and the home.
    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    std::shared_ptr<OVRouter> router;
    std::shared_ptr<OVRouterContentRouting> routing;
};

TEST_F(RouterContentRoutingTest, TheContentSeesTheRoutersScreenAndPanels) {
    // The panel comes with the main window, so the answer has to change from false to true across
    // showMainWindow.
    EXPECT_FALSE(routing->hasVolumeBoostPanel());
    router->showMainWindow();
    EXPECT_TRUE(routing->hasVolumeBoostPanel());
    router->showThreeDSurroundPanel();
    EXPECT_EQ(routing->activeScreen(), OVActiveScreen::eThreeDScreen);

    auto* content = dynamic_cast<OVPlaceholderMainContent*>(router->ov_mainViewController());
    ASSERT_TRUE(content);
    routing->applyEffectsOffLook();
    EXPECT_TRUE(content->effectsOffCover());
    routing->applyEffectsOnLook();
    EXPECT_FALSE(content->effectsOffCover());
}

TEST_F(RouterContentRoutingTest, ABackgroundCloseOfTheLibraryEndsWithTheRoutersBookkeeping) {
    router->showMainWindow();
    // Without animation the browser's opening is finished when the call returns, so the flag can
    // be checked on the next line.
    router->toggleBrowser(false);
    ASSERT_TRUE(router->isLibraryScreenOpen());
    routing->closeLibraryBrowser();
    // The close is animated and moves only with the manual clock. The loop allows up to 60 steps
    // of 0.05, that is 3 seconds, and stops early once the browser is gone, so a close that never
    // ends fails the checks below instead of hanging.
    for (int pass = 0; pass < 60 && router->isBrowserVisible(); ++pass) {
        clock->advance(0.05);
    }
    EXPECT_FALSE(router->isBrowserVisible());
    // Cleared by libraryBrowserDidClose, together with the blurred background, and so only after
    // the close animation has completed.
    EXPECT_FALSE(router->isLibraryScreenOpen());
    EXPECT_FALSE(router->playerViewController()->useBlurredBackground());
}

TEST_F(RouterContentRoutingTest, TheEnableSystemWideButtonBlinksTwiceOnlyWhenThePanelHasOne) {
    routing->blinkEnableSystemWideButton(); // no panel yet: nothing to blink, nothing breaks
    // Registered before showMainWindow, so that the panel made with the window is the one with a
    // button.
    ui::Storyboard::registerStoryboard("OVGainLift", [](ui::Storyboard& board) {
        board.addScene("OVGainLift", [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<ButtonVolumeBoostPanel>();
        });
        board.setInitialScene("OVGainLift");
    });
    router->showMainWindow();
    ui::Button* button = router->volumeBoostViewController()->enableSysWideButton();
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->layer());
    // Shows that the animation found later comes from the routing call and not from opening the
    // window.
    EXPECT_FALSE(button->layer()->animationForKey(OVBlinkAnimation::kAnimationKey));
    routing->blinkEnableSystemWideButton();
    const auto blink = button->layer()->animationForKey(OVBlinkAnimation::kAnimationKey);
    ASSERT_TRUE(blink);
    EXPECT_FLOAT_EQ(blink->repeatCount(), 2.0f);
}

TEST_F(RouterContentRoutingTest, TheAccessStateIsTheRoutersAudioSide) {
    for (const auto state : {OVDeviceAccessState::enabled, OVDeviceAccessState::driverUnavailable,
                             OVDeviceAccessState::microphoneDenied}) {
        OVRouter::AudioSide side;
        // Captures the state by value, because the router keeps the function beyond this
        // statement.
        side.accessState = [state] { return state; };
        router->setAudioSide(side);
        EXPECT_EQ(routing->deviceAccessState(), state);
    }
}

TEST_F(RouterContentRoutingTest, TheThreeDTestConfigurationIsSetAndCleared) {
    routing->setTestConfigInfo(true);
    const fnd::Value* identify = router->testConfigInfo().find("identify_source");
    ASSERT_TRUE(identify);
    EXPECT_TRUE(identify->boolValue());
    // Clearing leaves a null value, not a dictionary with the key set to false.
    routing->setTestConfigInfo(std::nullopt);
    EXPECT_TRUE(router->testConfigInfo().isNull());
}

TEST_F(RouterContentRoutingTest, TheUnsupportedDriverNoticeIsShownHeldAndLetGoWhenItCloses) {
    int contentToldClosed = 0;
    routing->showUnsupportedDriverNotice([&] { ++contentToldClosed; }); // no notices installed: logged only
    EXPECT_FALSE(router->unsupportedDriverNotification());
    EXPECT_EQ(contentToldClosed, 0);

    std::vector<std::shared_ptr<RecordingUnsupportedDriverNotice>> made;
    // Keeps each notice's close callback, so the test can close the notices late and in an order
    // of its own.
    std::vector<std::function<void()>> closers;
    OVRouterEnvironment::setMakeUnsupportedDriverNotice([&](std::function<void()> closed) {
        // The test holds the notices too, so the router letting go of one does not destroy it
        // while it is still being checked.
        made.push_back(std::make_shared<RecordingUnsupportedDriverNotice>());
        closers.push_back(std::move(closed));
        return made.back();
    });
    routing->showUnsupportedDriverNotice([&] { ++contentToldClosed; });
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->shows, 1);
    EXPECT_EQ(router->unsupportedDriverNotification(), made[0]);

    // A second notice replaces the first; the first's late close lets the second stay.
    routing->showUnsupportedDriverNotice([&] { ++contentToldClosed; });
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->shows, 1);
    // The content's callback runs first and takes the count to 1. The router then finds the first
    // notice's token expired, because storing the second notice replaced it, and leaves the second
    // in place.
    closers[0]();
    EXPECT_EQ(contentToldClosed, 1);
    EXPECT_EQ(router->unsupportedDriverNotification(), made[1]);

    // This token is still alive, so the router empties its member during the call; only the
    // release of the object is put off to the main queue.
    closers[1]();
    EXPECT_EQ(contentToldClosed, 2);
    EXPECT_FALSE(router->unsupportedDriverNotification());
}

} // namespace

// Files dropped on a panel belong to the music player's up-next list; only opened files go to the user's list.
class DropRecordingPlayer : public OVPlayerControl {
public:
    void addToUpNext(const std::vector<OVMediaItemRef>& items) override { userUpNext.push_back(items); }
    void addDroppedItemsToQueue(const std::vector<OVMediaItemRef>& items) override { dropped.push_back(items); }

    std::vector<std::vector<OVMediaItemRef>> userUpNext;
    std::vector<std::vector<OVMediaItemRef>> dropped;
};

TEST_F(RouterContentRoutingTest, DroppedFilesGoToTheUpNextListThroughThePlayer) {
    auto player = std::make_shared<DropRecordingPlayer>();
    // The factory hands out this one instance, so what the router's player receives can be read
    // here afterwards.
    ui::ClassRegistry::registerClass("OVPlayerVM", [player] { return player; });
    const std::vector<OVMediaItemRef> songs{{"a", "/music/a.mp3"}, {"b", "/music/b.flac"}};

    routing->addDroppedItemsToQueue(songs);

    // One inner list holding both songs: the drop arrives as a single call with its order kept.
    EXPECT_EQ(player->dropped, std::vector<std::vector<OVMediaItemRef>>{songs});
    EXPECT_TRUE(player->userUpNext.empty());

    // A plain control has no up-next list of its own: the drop is taken as opened files.
    struct OpenedOnly : OVPlayerControl {
        void addToUpNext(const std::vector<OVMediaItemRef>& items) override { opened = items; }
        std::vector<OVMediaItemRef> opened;
    } opened;
    // Runs the base class's own addDroppedItemsToQueue, which hands the items to addToUpNext;
    // DropRecordingPlayer overrides it and so keeps the two lists apart.
    static_cast<OVPlayerControl&>(opened).addDroppedItemsToQueue(songs);
    EXPECT_EQ(opened.opened, songs);
}
