/*
 * Drives a router through launch, screen changes, device notices, effects, keys and its small
 * windows, with the environment's alerts, notices and installers replaced by recording lambdas.
 * Time moves only when a test advances the manual clock, and queued work runs when a test turns
 * the run loop. Most tests use the RouterTest fixture and its router; those in the startup and
 * extension window groups install the program's own set-up and clear the shared routers at the
 * end. Factories registered by name outlive a test, so later tests register what they depend on.
 */
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"

#include "app/controls/OVCustomPopOverWC.h"
#include "app/core/OVAppState.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/director/OrvoDirector.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/mainwindow/OVBrowserStandIn.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVPanelStandIn.h"
#include "app/mainwindow/OVPlaceholderMainContent.h"
#include "app/mainwindow/OVStatusItemController.h"
#include "app/mainwindow/OVTitleBarViewController.h"
#include "app/mainwindow/RouterTest.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace routertest;

// ---- Launch.

TEST_F(RouterTest, LaunchStartsTheAudioSideInOrderAndWaitsForAnUnaskedAccessAnswer) {
    // Both hooks write into one list, so the order of the two starts can be compared as well as
    // the fact of them. The hotkey hook also notes whether the status item existed at that moment.
    OVCoreEnvironment::setDirectorBegin([this] { events.push_back("begin"); });
    OVRouterEnvironment::setBeginHotkeyHandling([this] {
        events.push_back(router->statusItemController() ? "hotkeys after status item" : "hotkeys without item");
    });
    auto notice = std::make_shared<CountingPermissionNotice>();
    int noticesMade = 0;
    // Made from the answer to the system's question, so the notice has to be told that the refusal
    // is a fresh one.
    OVRouterEnvironment::setMakePermissionNotice([&](bool deniedFromAlert, std::function<void()>) {
        EXPECT_TRUE(deniedFromAlert);
        ++noticesMade;
        return notice;
    });

    // One launch: the access state it finds, the answer given if it asks, the events before and
    // after that answer, and the number of notices shown.
    struct Case {
        OVDeviceAccessState state;
        std::optional<bool> denied; // the answer, for the unasked state
        std::vector<std::string> before;
        std::vector<std::string> after;
        int notices;
    };
    // Only the undetermined state holds the launch back. A refusal given now shows one notice,
    // while one found at launch shows none; in both the audio side and the hotkeys still start.
    const std::vector<Case> cases = {
        {OVDeviceAccessState::microphoneNotDetermined,
         false,
         {"ask"},
         {"ask", "begin", "hotkeys after status item"},
         0},
        {OVDeviceAccessState::microphoneNotDetermined, true, {"ask"}, {"ask", "begin", "hotkeys after status item"}, 1},
        {OVDeviceAccessState::enabled, std::nullopt, {"begin", "hotkeys after status item"}, {}, 0},
        {OVDeviceAccessState::microphoneDenied, std::nullopt, {"begin", "hotkeys after status item"}, {}, 0},
        {OVDeviceAccessState::driverUnavailable, std::nullopt, {"begin", "hotkeys after status item"}, {}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.state));
        // A new router for each row, because the status item and a notice from the last row would
        // otherwise count in this one.
        router = OVRouter::install();
        OVRouter::AudioSide side;
        side.accessState = [&] { return test.state; };
        // The completion is kept and not called, so the launch can be examined while the question
        // is still open.
        side.requestAccess = [this](std::function<void(bool)> completion) {
            events.push_back("ask");
            pendingAnswer = std::move(completion);
        };
        router->setAudioSide(side);
        router->setStatusBar(&bar);
        // Names a file that does not exist, so the check for an outside driver finds nothing and
        // adds no alert.
        router->setOutsideDriverPath(home.path() + "/no-such-driver");
        events.clear();
        noticesMade = 0;
        notice->shows = 0;
        pendingAnswer = nullptr;

        router->prepareLaunch();
        EXPECT_EQ(events, test.before);
        // While the answer is awaited the list holds just "ask", one entry, and there must be no
        // status item. The other states already have two entries and the item.
        EXPECT_EQ(router->hasStatusItemController(), test.before.size() > 1);
        if (test.denied) {
            ASSERT_TRUE(pendingAnswer);
            // True means denied. The services start on either answer, which is why both
            // undetermined rows expect the same events afterwards.
            pendingAnswer(*test.denied);
            EXPECT_EQ(events, test.after);
            EXPECT_TRUE(router->hasStatusItemController());
        }
        EXPECT_EQ(noticesMade, test.notices);
        EXPECT_EQ(notice->shows, test.notices);
    }
}

TEST_F(RouterTest, APermissionWindowIsMadeOnceAndReleasedWhenItCloses) {
    access = OVDeviceAccessState::microphoneDenied;
    auto notice = std::make_shared<CountingPermissionNotice>();
    std::function<void()> closed;
    int made = 0;
    // The close callback is kept, so the test can play the user's closing of the window.
    OVRouterEnvironment::setMakePermissionNotice([&](bool deniedFromAlert, std::function<void()> onClose) {
        EXPECT_FALSE(deniedFromAlert) << "the warning button's refusal is an earlier one";
        ++made;
        closed = std::move(onClose);
        return notice;
    });
    // With access denied the warning leads to the permission notice. The second call shows the
    // same notice again: made stays 1 while shows reaches 2.
    EXPECT_EQ(router->handleComponentWarning(), 1);
    EXPECT_EQ(router->handleComponentWarning(), 1);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(notice->shows, 2);
    // Closing drops the router's reference, so the next warning has to make a second notice.
    closed();
    EXPECT_EQ(router->devicePermissionUIController(), nullptr);
    router->handleComponentWarning();
    EXPECT_EQ(made, 2);
}

// The system may answer long after the question, so the stored completion must not rely on the
// router still being there.
TEST_F(RouterTest, AnAccessAnswerAfterTheRouterIsGoneIsDropped) {
    access = OVDeviceAccessState::microphoneNotDetermined;
    int begins = 0;
    OVCoreEnvironment::setDirectorBegin([&] { ++begins; });
    router->prepareLaunch();
    ASSERT_TRUE(pendingAnswer);
    // Both the shared reference and the fixture's own have to go, or the router would live on and
    // take the answer.
    OVRouterBase::setShared(nullptr);
    router.reset();
    pendingAnswer(false);
    EXPECT_EQ(begins, 0);
}

// The alert needs the driver file, system-wide processing switched on and a key that still says it
// is due. Showing it clears the key, so it does not come back.
TEST_F(RouterTest, TheOutsideDriverAlertWaitsNineSecondsThenOneAndComesOnce) {
    const std::string driver = home.path() + "/Hear.plugin";
    // Its content plays no part in the test; the file just has to exist at the path given to the
    // router.
    std::ofstream(driver) << "x";
    int alerts = 0;
    OVRouterEnvironment::setShowIncompatibleAudioAppsAlert([&] { ++alerts; });

    // System-wide processing off at the check: nothing, and the alert stays due.
    router->setOutsideDriverPath(driver);
    // A check that fails for this reason must leave the key true, or turning the processing on
    // later would bring no alert.
    systemWideOn = false;
    router->startAudioServices();
    clock->advance(20);
    EXPECT_EQ(alerts, 0);
    EXPECT_TRUE(defaults()->boolForKey(OVRouter::kHearAppAlertKey));

    systemWideOn = true;
    router->startAudioServices();
    // Nine seconds and then one more make ten: at 9.5 nothing has come, at 10.1 the alert has.
    clock->advance(9.5);
    EXPECT_EQ(alerts, 0);
    clock->advance(0.6);
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kHearAppAlertKey));

    router->startAudioServices();
    clock->advance(20);
    EXPECT_EQ(alerts, 1) << "shown once for good";
}

TEST_F(RouterTest, WithoutTheOutsideDriverNothingIsScheduledOrStored) {
    int alerts = 0;
    OVRouterEnvironment::setShowIncompatibleAudioAppsAlert([&] { ++alerts; });
    router->startAudioServices();
    clock->advance(20);
    EXPECT_EQ(alerts, 0);
    // Reads the raw object, because boolForKey gives false for an absent key as well as for a
    // stored NO.
    EXPECT_TRUE(defaults()->object(OVRouter::kHearAppAlertKey).isNull());
}

// The status item is there before any window, and opening it must not depend on the window having
// been shown once.
TEST_F(RouterTest, TheStatusItemShowsTheFirstLevelIconAndOpensTheMainWindow) {
    router->startAudioServices();
    const auto& item = router->statusItemController()->statusItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->length(), ui::StatusBar::kVariableLength);
    EXPECT_TRUE(item->highlightMode());
    EXPECT_FALSE(router->isMainWindowVisible());
    // Without system-wide access the click opens the main window instead of the menu.
    access = OVDeviceAccessState::microphoneDenied;
    // Access is read at the time of the click, so changing it after the services have started is
    // enough to turn the menu into the main window.
    router->statusItemController()->togglePopover(nullptr);
    EXPECT_TRUE(router->isMainWindowVisible());
}

// ---- Screens.

TEST_F(RouterTest, ScreenHistoryFollowsEachEnteringAndLeavingOperation) {
    using S = OVActiveScreen;
    // Set-up and operation are kept apart so that a row can begin on another screen; the two
    // screens are those expected once the operation is done.
    struct Case {
        const char* name;
        std::function<void(OVRouter&)> setUp;
        std::function<void(OVRouter&)> operation;
        S active;
        S previous;
    };
    const auto none = [](OVRouter&) {};
    // The rows differ in how the previous screen is kept. Closing the library leaves it as the
    // previous screen, while leaving settings or 3D gives the main screen for both. Showing all
    // songs enters the library again from the library, so both are the library; showing a
    // collection there leaves the history as it was.
    const std::vector<Case> cases = {
        {"settings", none, [](OVRouter& r) { r.showSetting(1, 2); }, S::eSettingScreen, S::eMainScreen},
        {"about then settings", [](OVRouter& r) { r.showSetting(0, 2); }, [](OVRouter& r) { r.showSetting(1, 2); },
         S::eSettingScreen, S::eMainScreen},
        {"back from settings", [](OVRouter& r) { r.showSetting(1, 2); },
         [](OVRouter& r) { r.returnToPreviousScreen(); }, S::eMainScreen, S::eMainScreen},
        {"3D", none, [](OVRouter& r) { r.showThreeDSurroundPanel(); }, S::eThreeDScreen, S::eMainScreen},
        {"3D closed", [](OVRouter& r) { r.showThreeDSurroundPanel(); },
         [](OVRouter& r) { r.hideThreeDSurroundPanel(); }, S::eMainScreen, S::eMainScreen},
        {"library", none, [](OVRouter& r) { r.toggleBrowser(false); }, S::eLibraryScreen, S::eMainScreen},
        {"library closed", [](OVRouter& r) { r.toggleBrowser(false); }, [](OVRouter& r) { r.toggleBrowser(false); },
         S::eMainScreen, S::eLibraryScreen},
        {"all songs with the library open", [](OVRouter& r) { r.toggleBrowser(false); },
         [](OVRouter& r) { r.showAllSongs(false, "All Songs"); }, S::eLibraryScreen, S::eLibraryScreen},
        {"collection with the library open", [](OVRouter& r) { r.toggleBrowser(false); },
         [](OVRouter& r) { r.showLibraryCollection(false, "x", 3, std::nullopt); }, S::eLibraryScreen, S::eMainScreen},
        {"tips", none, [](OVRouter& r) { r.showFeatureTipsInFullscreen(); }, S::eFeatureTipsWebScreen, S::eMainScreen},
        {"tips closed", [](OVRouter& r) { r.showFeatureTipsInFullscreen(); }, [](OVRouter& r) { r.closeFeatureTips(); },
         S::eMainScreen, S::eMainScreen},
        {"headphone", none, [](OVRouter& r) { r.showHeadphoneProfilePopover(); }, S::eHeadphoneScreen, S::eMainScreen},
        {"headphone closed", [](OVRouter& r) { r.showHeadphoneProfilePopover(); },
         [](OVRouter& r) { r.popOverDidClose(); }, S::eMainScreen, S::eMainScreen},
        // The page first returns to the screen before, so the page's own previous screen is that one.
        {"settings from 3D", [](OVRouter& r) { r.showThreeDSurroundPanel(); }, [](OVRouter& r) { r.showSetting(1, 2); },
         S::eSettingScreen, S::eMainScreen},
        {"window closed from settings", [](OVRouter& r) { r.showSetting(1, 2); },
         [](OVRouter& r) { r.closeAuxiliaryWindows(); }, S::eMainScreen, S::eMainScreen},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Opening the library can leave this flag set, and showMainWindow would then reopen the
        // library and spoil the next row's starting screen.
        defaults()->setBool(OVRouter::kBrowserState, false);
        // A new router starts its history at the main screen, which the rows without a set-up rely
        // on.
        router = OVRouter::install();
        router->setStatusBar(&bar);
        router->showMainWindow();
        test.setUp(*router);
        test.operation(*router);
        // Compared by name so that a failure prints the screens in words.
        EXPECT_EQ(nameOfActiveScreen(router->activeScreen()), nameOfActiveScreen(test.active));
        EXPECT_EQ(nameOfActiveScreen(router->previousScreen()), nameOfActiveScreen(test.previous));
    }
}

TEST_F(RouterTest, EachSettingsCallShowsANewPageAndClosingReportsTheSettings) {
    // The first argument picks the page: 0 is the About page and 1 the settings page.
    router->showSetting(0, 2);
    ASSERT_TRUE(router->isAboutPageOpen());
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].first, OVRouter::kAboutEvent);
    EXPECT_TRUE(tracked[0].second.count("Vendor Name"));

    router->showSetting(1, 2);
    EXPECT_FALSE(router->isAboutPageOpen()) << "the About page goes first";
    EXPECT_TRUE(router->isSettingsShown());
    const auto first = router->otherSettingController();
    router->showSetting(1, 2);
    // A second call replaces the page even when settings are already open, so no one may hold on
    // to the old controller as the current page.
    EXPECT_NE(router->otherSettingController(), first);
    ASSERT_EQ(tracked.back().first, OVRouter::kSettingsEvent);

    // The stored key says that the icon is hidden and the report says whether it shows, so true
    // here has to come out as "OFF".
    defaults()->setBool(OVRouter::kVisibilityOfDock, true);
    // Leaving the page sends the settings event a second time, now with the state of the settings
    // in six properties.
    router->returnToPreviousScreen();
    ASSERT_EQ(tracked.back().first, OVRouter::kSettingsEvent);
    EXPECT_EQ(tracked.back().second.size(), 6u);
    EXPECT_EQ(tracked.back().second.at("Show Dock Icon").stringValue(), "OFF");
    EXPECT_EQ(tracked.back().second.at("Enable Visual Feedback Overlay").stringValue(), "ON");

    // Once the user opted out of analytics nothing is reported.
    defaults()->setBool(OVAnalyticsManager::kOptedOutKey, true);
    const size_t reported = tracked.size();
    router->showSetting(0, 2);
    router->showSetting(1, 2);
    router->returnToPreviousScreen();
    EXPECT_EQ(tracked.size(), reported);
}

// The privacy page is placed inside the About or settings page. The main window alone does not
// count as a host, so the first call makes no controller.
TEST_F(RouterTest, PrivacyWithoutAHostPageIsIgnored) {
    router->showMainWindow();
    router->showPrivacy();
    EXPECT_EQ(router->privacyController(), nullptr);
    router->showSetting(1, 2);
    router->showPrivacy();
    ASSERT_TRUE(router->privacyController());
    // Checks where the view hangs, since a controller could exist without its view being placed in
    // the page.
    EXPECT_EQ(router->privacyController()->view()->superview(), router->otherSettingController()->view().get());
}

// ---- Output-device switch.

TEST_F(RouterTest, DeviceSwitchShowsTheNoticeOnlyWhenDue) {
    // One switch: the stored key, the state of the output, the default device, and the device
    // named in the notification, with the notice expected afterwards.
    struct Case {
        const char* name;
        OVDeviceAccessState access;
        std::optional<bool> updateKey; // none: absent
        std::optional<int64_t> outputState;
        hal::ObjectID defaultOutput;
        bool activeIsVirtual;
        std::optional<int64_t> notifiedDevice;
        bool noticeShown;
        uint32_t noticeDevice;
    };
    // The order matters. The row without the key has to be first, because later rows store it. The
    // router also carries its notice from row to row: the virtual default device comes after a
    // shown notice, and so does the ordinary output, so these two also check that an open notice
    // is taken away.
    const std::vector<Case> cases = {
        {"key absent", OVDeviceAccessState::enabled, std::nullopt, 3, 7, false, 5, false, 0},
        {"key NO", OVDeviceAccessState::enabled, false, 3, 7, false, 5, false, 0},
        {"switch not allowed", OVDeviceAccessState::enabled, true, 3, 7, false, 5, true, 5},
        {"default is the virtual device", OVDeviceAccessState::enabled, true, 3, 99, false, 8, false, 0},
        {"virtual-type output", OVDeviceAccessState::enabled, true, 0, 7, true, 5, true, 5},
        {"virtual-type output, no player", OVDeviceAccessState::enabled, true, std::nullopt, 7, true, 6, true, 6},
        {"ordinary output", OVDeviceAccessState::enabled, true, 0, 7, false, 5, false, 0},
        {"no device in the notification", OVDeviceAccessState::enabled, true, 3, 7, false, std::nullopt, true, 0},
    };
    std::shared_ptr<RecordingNotice> notice;
    OVRouterEnvironment::setMakeDeviceNotice([&](std::function<void()>) {
        notice = std::make_shared<RecordingNotice>();
        return notice;
    });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.updateKey) {
            defaults()->setBool(OVRouter::kDeviceUpdateNotification, *test.updateKey);
        }
        access = test.access;
        outputState = test.outputState;
        defaultOutput = test.defaultOutput;
        activeIsVirtual = test.activeIsVirtual;
        // Lets go only of the test's reference; a notice the router still shows stays with the
        // router.
        notice.reset();
        fnd::Dictionary info;
        // Without an id in the notification the notice is still due but speaks of device 0, as the
        // last row expects.
        if (test.notifiedDevice) {
            info[OrvoDirector::kDeviceIDKey] = fnd::Value(*test.notifiedDevice);
        }
        fnd::NotificationCenter::defaultCenter().post(OrvoDirector::kOutputDeviceSwitchNotification, nullptr,
                                                      fnd::Value(info));
        // A notice that is not due must also be gone from the router, not merely hidden.
        EXPECT_EQ(router->ovNotificationWC() != nullptr, test.noticeShown);
        if (test.noticeShown) {
            const auto shown = std::dynamic_pointer_cast<RecordingNotice>(router->ovNotificationWC());
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->visible);
            EXPECT_EQ(shown->device, test.noticeDevice);
        }
        // An absent key must end up stored as NO, which the raw object shows and the boolean alone
        // could not.
        if (!test.updateKey) {
            EXPECT_FALSE(defaults()->boolForKey(OVRouter::kDeviceUpdateNotification));
            EXPECT_FALSE(defaults()->object(OVRouter::kDeviceUpdateNotification).isNull()) << "stored";
        }
    }
}

// Goes through the life of one notice: shown for device 5, left alone by a repeat, left alone
// without access, and closed by the first switch that finds access again and an ordinary output.
TEST_F(RouterTest, AnOpenNoticeStaysForItsDeviceAndIsLeftAloneWithoutAccess) {
    defaults()->setBool(OVRouter::kDeviceUpdateNotification, true);
    outputState = 3;
    std::shared_ptr<RecordingNotice> notice;
    OVRouterEnvironment::setMakeDeviceNotice([&](std::function<void()>) {
        notice = std::make_shared<RecordingNotice>();
        return notice;
    });
    const auto post = [](int64_t device) {
        fnd::NotificationCenter::defaultCenter().post(
            OrvoDirector::kOutputDeviceSwitchNotification, nullptr,
            fnd::Value(fnd::Dictionary{{OrvoDirector::kDeviceIDKey, fnd::Value(device)}}));
    };
    post(5);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->shows, 1);
    // The same device again must not show the notice a second time, so the count stays 1.
    post(5);
    EXPECT_EQ(notice->shows, 1) << "the notice already speaks of that device";

    // Both conditions change together: the output no longer calls for a notice, but without access
    // the router must not act on that.
    access = OVDeviceAccessState::microphoneDenied;
    outputState = 0;
    post(8);
    EXPECT_EQ(router->ovNotificationWC(), notice) << "nothing changes without access";
    EXPECT_TRUE(notice->visible);

    // The same post as before now closes the notice, so it was the access state that held it back.
    access = OVDeviceAccessState::enabled;
    post(8);
    EXPECT_EQ(router->ovNotificationWC(), nullptr);
    EXPECT_FALSE(notice->visible);
}

TEST_F(RouterTest, ASwitchPostedOffTheMainThreadIsHandledOnTheMainQueue) {
    defaults()->setBool(OVRouter::kDeviceUpdateNotification, true);
    outputState = 3;
    OVRouterEnvironment::setMakeDeviceNotice(
        [&](std::function<void()>) { return std::make_shared<RecordingNotice>(); });
    std::thread poster(
        [] { fnd::NotificationCenter::defaultCenter().post(OrvoDirector::kOutputDeviceSwitchNotification); });
    // Joined first, so the post has surely been made when the check below finds no notice yet.
    poster.join();
    EXPECT_EQ(router->ovNotificationWC(), nullptr) << "not on the posting thread";
    // The handling waits in the main queue and needs turns of the run loop; the limit keeps a lost
    // notification from hanging the test.
    for (int pass = 0; pass < 100 && !router->ovNotificationWC(); ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_NE(router->ovNotificationWC(), nullptr);
}

// ---- Effects on and off, 3D surround.

TEST_F(RouterTest, EffectsLooksNeedTheMainWindow) {
    router->showEffectsOffState();
    // The looks are parts of the content, so without a window there is nothing to change, and
    // asking for one must not create it.
    EXPECT_EQ(router->mainWindowController(), nullptr);
    router->showMainWindow();
    auto* content = dynamic_cast<OVPlaceholderMainContent*>(router->ov_mainViewController());
    ASSERT_TRUE(content);
    router->showEffectsOffState();
    EXPECT_TRUE(content->sectionsCovered());
    EXPECT_TRUE(content->effectsOffCover());
    router->showEffectsOnState();
    EXPECT_FALSE(content->sectionsCovered());
    EXPECT_FALSE(content->effectsOffCover());
    // The older names are named after the covers: showing the main panels' cover is the effects-off look.
    router->showMainPanels();
    EXPECT_TRUE(content->sectionsCovered());
    EXPECT_TRUE(content->effectsOffCover());
    router->hideMainPanels();
    EXPECT_FALSE(content->sectionsCovered());
    EXPECT_FALSE(content->effectsOffCover());
}

// The router keeps one tutor at a time. Replacing it has to remove the old balloons from their
// view, or they would stay with no tutor left to close them.
TEST_F(RouterTest, ANewOnScreenTutorTakesTheOldOnesBalloonsOffTheWindow) {
    EXPECT_EQ(router->onScreenTutor(), nullptr);
    router->showMainWindow();
    ui::View* anchor = router->ov_mainViewController()->effectsContainerView();
    ASSERT_TRUE(anchor);
    router->replaceOnScreenTutor().show3DSetupTip(*anchor, 3);
    // Held strongly, so the comparison with the new tutor is not misled by a reused address.
    const auto first = router->onScreenTutor();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->shownBalloons().size(), 1u);
    auto balloon = first->shownBalloons()[0];

    router->replaceOnScreenTutor().showIntensityTip(*anchor, 1);
    EXPECT_NE(router->onScreenTutor(), first);
    EXPECT_EQ(balloon->superview(), nullptr);
    EXPECT_EQ(router->onScreenTutor()->shownBalloons().size(), 1u);
}

TEST_F(RouterTest, ThreeDSurroundOpensTwiceWithOneControllerPinnedOnce) {
    router->showMainWindow();
    OVMainContent* content = router->ov_mainViewController();
    router->showThreeDSurroundPanel();
    const auto panel = router->threeDSurroundController();
    ASSERT_TRUE(panel);
    // Counted after the first opening. Pinning the view again on the second would add more
    // constraints for the same edges, so the number has to stay the same.
    const size_t constraints = content->surroundContainerView()->constraints().size();
    router->hideThreeDSurroundPanel();
    router->showThreeDSurroundPanel();
    EXPECT_EQ(router->threeDSurroundController(), panel);
    // The two openings give one redraw in total, and the controller is the same object both times.
    EXPECT_EQ(panel->redrawCount(), 1);
    EXPECT_EQ(content->surroundContainerView()->constraints().size(), constraints);
    EXPECT_FALSE(content->surroundContainerView()->isHidden());
}

TEST_F(RouterTest, ThreeDReportReadsExactlyOneAsOn) {
    OVSessionStateReport::Sources sources;
    // Only a level of exactly 1 counts as on. The three levels of 1.0 give three "ON", while
    // 0.999, 0.5 and 0.0 give three "OFF".
    sources.speakerLevels = [] { return std::vector<float>{1.0f, 0.999f, 1.0f, 0.0f, 1.0f, 0.5f}; };
    sources.surroundIntensity = [] { return 0.5; };
    sources.surroundBass = [] { return 0.25; };
    router->setSessionSources(sources);
    router->trackThreeDSettingsClosed();
    // Checked before the first element is read, so a report that was not sent fails the test and
    // does not crash it.
    ASSERT_EQ(tracked.size(), 1u);
    const fnd::Dictionary& properties = tracked[0].second;
    // The values are strings with six decimals, so 0.5 is reported as "0.500000".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Left Front", "ON"}, {"Left Surround", "OFF"}, {"Right Front", "ON"},          {"Right Surround", "OFF"},
        {"Tweeter", "ON"},    {"Woofer", "OFF"},        {"Intesity Value", "0.500000"}, {"Bass Value", "0.250000"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(properties.at(key).stringValue(), value) << key;
    }
    EXPECT_TRUE(properties.count("Vendor Name"));
}

// ---- Keys and components.

TEST_F(RouterTest, MediaKeysDriveThePlayerAndThePlayKeyToggles) {
    // One key press: the key's code, the player's status at that moment and the calls the player
    // should receive.
    struct Case {
        uint16_t code;
        OVPlayerControl::Status status;
        std::vector<std::string> calls;
    };
    // Code 20 goes back, 19 goes forward and 16 depends on the status: it pauses a playing player
    // and starts one that is paused or stopped. Code 7 stands for a key the router does not handle
    // and must reach nothing.
    const std::vector<Case> cases = {
        {20, OVPlayerControl::Status::playing, {"previous"}}, {19, OVPlayerControl::Status::playing, {"next"}},
        {16, OVPlayerControl::Status::playing, {"pause"}},    {16, OVPlayerControl::Status::pause, {"play"}},
        {16, OVPlayerControl::Status::stop, {"play"}},        {7, OVPlayerControl::Status::playing, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.code);
        player->calls.clear();
        player->status = test.status;
        router->mediaKeyPressed(OVMediaKey{test.code, 0x0A00});
        EXPECT_EQ(player->calls, test.calls);
    }
}

TEST_F(RouterTest, TheComponentWarningInstallsOnlyOnOk) {
    std::vector<int64_t> installs;
    std::function<void()> succeeded;
    // The completion is kept, so the installation ends when the test says so and the effects of
    // success can be told from those of starting.
    OVRouterEnvironment::setPerformDeviceInstallation([&](int64_t type, std::function<void()> done) {
        installs.push_back(type);
        succeeded = std::move(done);
    });
    int64_t answer = 0;
    // The alert reads answer by reference, so changing the variable below is enough to change the
    // user's reply.
    OVRouterEnvironment::setShowAudioComponentAlert([&] { return answer; });
    EXPECT_EQ(router->handleComponentWarning(), 0);
    EXPECT_TRUE(installs.empty());

    answer = 1;
    EXPECT_EQ(router->handleComponentWarning(), 1);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0], 1) << "in-app installation";
    int posted = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVRouter::kDeviceInstallationSuceeded, nullptr, nullptr, [&](const auto&) { ++posted; });
    // Set to true beforehand, because otherwise the later check for false would pass without the
    // router having changed it.
    defaults()->setBool(OVRouter::kRadioOrvoState, true);
    succeeded();
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(defaults()->boolForKey(OVRouter::kInstallationCompleted));
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kRadioOrvoState));
    // The observer refers to a local counter, so it has to be removed before the test returns.
    fnd::NotificationCenter::defaultCenter().remove(observation);
}

TEST_F(RouterTest, TheHeadphonePopOverUsesItsShapeAndClosesWithTheWindow) {
    router->startAudioServices();
    router->showMainWindow();
    router->showHeadphoneProfilePopover();
    ASSERT_TRUE(router->headphonePopOverWC());
    EXPECT_TRUE(router->isHeadphoneUIPresented());
    // 671.6 is the arrow position for a hidden FaceTime button. An exact comparison works because
    // the constant is assigned and not calculated.
    EXPECT_EQ(router->headphonePopOverWC()->arrowX, 671.6);
    EXPECT_EQ(router->headphonePopOverWC()->windowSize.width, 730.0);
    // The window's close takes the pop-over with it: the flag falls, the controller goes and the
    // history is back at the main screen, all before the genie has ended.
    router->getAppWindow()->performClose();
    EXPECT_FALSE(router->isHeadphoneUIPresented());
    EXPECT_EQ(router->headphonePopOverWC(), nullptr);
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eMainScreen);
}

// The checks stand at 0.19 and 0.21 seconds, a hundredth on either side of the delay of 0.2.
TEST_F(RouterTest, TheHeadphoneButtonStaysOffForAFifthOfASecondAfterThePopOverResigns) {
    router->showMainWindow();
    router->willResignPopOverWindow();
    EXPECT_TRUE(router->volumeBoostViewController()->shouldDisableHeadphoneAction());
    router->didResignPopOverWindow();
    clock->advance(0.19);
    EXPECT_TRUE(router->volumeBoostViewController()->shouldDisableHeadphoneAction());
    clock->advance(0.02);
    EXPECT_FALSE(router->volumeBoostViewController()->shouldDisableHeadphoneAction());
}

TEST(MainWindowStartupTest, StandInsFillOnlyPlacesNobodyRegistered) {
    core::test::CoreTestHome home;
    // Registered before the install, since the point is that the start-up leaves a place alone
    // when somebody has already taken it.
    ui::Storyboard::registerStoryboard("OVEffects", [](ui::Storyboard& board) {
        board.addScene("mine", [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVPanelStandIn<OVEffectsPanel>>("mine");
        });
        board.setInitialScene("mine");
    });
    // Puts the router in place as the shared one and fills the names that are still free.
    const auto router = OVMainWindowStartup::install();
    EXPECT_EQ(&OVRouterBase::shared(), router.get());
    // Set on the router and read through the content's routing, which shows that the two are
    // connected and not two separate states.
    router->setActiveScreen(OVActiveScreen::eSettingScreen);
    EXPECT_EQ(OVMainContentRouting::shared().activeScreen(), OVActiveScreen::eSettingScreen)
        << "the content asks the router";
    EXPECT_TRUE(ui::ClassRegistry::make<OVMainContent>("OVMainViewController")) << "the real content";
    auto effects = ui::Storyboard::storyboardWithName("OVEffects")->instantiateInitialController();
    EXPECT_EQ(std::dynamic_pointer_cast<OVPanelStandIn<OVEffectsPanel>>(effects)->standInName(), "mine");
    for (const char* name : {"OVGainLift", "OVEqualizer", "OVPlayerStoryboard", "OVTitleBar", "OV3DSurround", "Main"}) {
        EXPECT_TRUE(ui::Storyboard::isRegistered(name)) << name;
    }
    for (const char* name : {"OVMusicBrowserController", "OVPlayerVM", "OVTouchBarController",
                             "OVShortCutKeyFieldEditor", "OVUpdateController"}) {
        EXPECT_TRUE(ui::ClassRegistry::isRegistered(name)) << name;
    }
    // Both shared pointers outlive the test, so they are cleared to keep the next one from meeting
    // this router.
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
}

} // namespace

namespace {

// Runs with the real content, title bar and genie, where the fixture's tests replace the closing
// animation.
TEST(MainWindowStartupTest, TheProgramsMainWindowOpensWithItsContentAndGoesIntoTheStatusItem) {
    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    // This folder's own content and title bar, whatever an earlier test in this process registered.
    OVMainViewController::registerClass();
    OVTitleBarViewController::registerStoryboard();
    const auto router = OVMainWindowStartup::install();
    OVRouter::AudioSide side;
    // Without a driver the launch does not have to ask for access, so the services can start with
    // no answer from outside.
    side.accessState = [] { return OVDeviceAccessState::driverUnavailable; };
    router->setAudioSide(side);
    router->setStatusBar(&bar);
    router->startAudioServices();
    router->showMainWindow();
    ASSERT_TRUE(router->isMainWindowVisible());
    EXPECT_TRUE(dynamic_cast<OVMainViewController*>(router->ov_mainViewController()));
    EXPECT_TRUE(std::dynamic_pointer_cast<OVTitleBarViewController>(router->titleBarViewController()));
    EXPECT_EQ(router->titleBarViewController()->view()->superview(),
              router->ov_mainViewController()->titleBarContainerView());

    const std::weak_ptr<OVMainWindowController> window = router->mainWindowController();
    router->getAppWindow()->performClose();
    // The genie needs the clock to move and its queued work needs the run loop, so each step does
    // both. Forty steps of 0.05 allow two seconds.
    for (int step = 0; step < 40 && !window.expired(); ++step) {
        clock->advance(0.05);
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_TRUE(window.expired()) << "released once the genie has run";
    EXPECT_EQ(router->volumeBoostViewController(), nullptr);
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
}

} // namespace

namespace {

// No main window is open at the start, so this takes the path on which the router shows it before
// the panel.
TEST(SurroundExtensionWindowTest, TheWindowShowsTheMainWindowFirstAndIsReleasedWhenClosed) {
    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    const auto router = OVMainWindowStartup::install();
    router->setStatusBar(&bar);
    router->showSurroundExtensionCommunicationWindowAt({200, 300}, 1);
    EXPECT_TRUE(router->isMainWindowVisible());
    // Weak, because a strong pointer held here would prevent the release that the end of the test
    // waits for.
    const std::weak_ptr<OVSurroundExtensionPanel> panel = router->surroundExtensionCommunicationWC();
    ASSERT_FALSE(panel.expired());
    EXPECT_EQ(panel.lock()->appearanceMode(), 1);
    EXPECT_EQ(panel.lock()->window()->frame().origin, (ui::Point{200, 300}));
    router->closeSurroundExtensionCommunicationWC();
    // The router's member is empty as soon as the close returns, but the panel itself lives until
    // the main queue has run, which is what the loop below waits for.
    EXPECT_EQ(router->surroundExtensionCommunicationWC(), nullptr);
    for (int pass = 0; pass < 20 && !panel.expired(); ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_TRUE(panel.expired());
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
}

} // namespace

namespace {

TEST_F(RouterTest, TheSettingsPageCarriesTheRemoteTutorialUntilTheUserIsDoneWithIt) {
    int made = 0;
    std::weak_ptr<OVRemoteTutorialDelegate> told;
    // Counts the tutorials made and keeps the delegate, so the test can later speak to the router
    // in the tutorial's place.
    OVRouterEnvironment::setShowRemoteTutorial([&](std::weak_ptr<OVRemoteTutorialDelegate> delegate) {
        ++made;
        told = delegate;
        auto tutorial = std::make_shared<ui::ViewController>();
        // Any view will do, but it starts at 10 by 10, so that its later match with the page must
        // come from the constraints.
        tutorial->setView(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10}));
        return tutorial;
    });
    router->showSetting(0, 2);
    EXPECT_EQ(made, 0) << "not on the About page";
    EXPECT_EQ(router->remoteController(), nullptr);

    router->showSetting(1, 2);
    ASSERT_EQ(made, 1) << "due when never stored";
    ASSERT_NE(router->remoteController(), nullptr);
    // The views are held strongly, so where they hang can still be checked after the router has
    // let the controllers go.
    const std::shared_ptr<ui::View> page = router->otherSettingController()->view();
    const std::shared_ptr<ui::View> tutorialView = router->remoteController()->view();
    EXPECT_EQ(tutorialView->superview(), page.get());
    // Constraints move the frames only at layout, so it is forced before they are compared.
    page->layoutSubtreeIfNeeded();
    // Without this the comparison of frames could pass with both of them empty.
    EXPECT_GT(page->bounds().width(), 0);
    EXPECT_EQ(tutorialView->frame(), page->bounds()) << "pinned to the page's four edges";
    EXPECT_EQ(told.lock().get(), static_cast<OVRemoteTutorialDelegate*>(router.get()));

    // Leaving the page takes the tutorial with it; it is still due, so the next visit brings a fresh one.
    router->returnToPreviousScreen();
    EXPECT_EQ(router->remoteController(), nullptr);
    EXPECT_EQ(tutorialView->superview(), nullptr);
    router->showSetting(1, 2);
    EXPECT_EQ(made, 2);
    const std::shared_ptr<ui::View> second = router->remoteController()->view();

    // Here the user has finished, which clears the stored flag. Simply leaving the page, as above,
    // left the flag alone and brought a new tutorial on the next visit.
    told.lock()->remoteTutorialDidEnd();
    EXPECT_EQ(router->remoteController(), nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_FALSE(defaults()->boolForKey(OVDefaults::kRemoteTutorialShouldShow));
    router->returnToPreviousScreen();
    router->showSetting(1, 2);
    EXPECT_EQ(made, 2) << "not due once the user was done with it";
}

// The tutorial is an extra on the settings page, so a missing maker must neither block the page
// nor use up the tutorial.
TEST_F(RouterTest, WithoutATutorialMakerTheSettingsPageStillOpens) {
    router->showSetting(1, 2);
    EXPECT_NE(router->otherSettingController(), nullptr);
    EXPECT_EQ(router->remoteController(), nullptr);
    EXPECT_TRUE(defaults()->boolForKey(OVDefaults::kRemoteTutorialShouldShow)) << "still due, and stored so";
}

// The feedback window's controller, recording what the router asks of it.
class RecordingFeedbackPanel : public OVHotKeyFeedbackPanel {
public:
    RecordingFeedbackPanel()
        : window_(std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 200), ui::Window::kBorderless)) {}
    void setActionType(int64_t type) override {
        // The base class keeps the type, and updateForActionType reads it back through actionType.
        // Without this call the recorded updates would name the wrong action.
        OVHotKeyFeedbackPanel::setActionType(type);
        calls.push_back("type " + std::to_string(type));
    }
    void prepareVolumeSlider() override { calls.push_back("slider"); }
    void updateForActionType() override { calls.push_back("update " + std::to_string(actionType())); }
    // The same window each time, so its visibility can be followed across calls.
    std::shared_ptr<ui::Window> feedbackWindow() const override { return window_; }

    std::vector<std::string> calls;

private:
    std::shared_ptr<ui::Window> window_;
};

TEST_F(RouterTest, TheFeedbackWindowIsMadeOnceReconfiguredAndDroppedOnRemoval) {
    // Shared with the registry, which keeps the factory after the test.
    auto made = std::make_shared<int>(0);
    // The registration replaces an earlier one and stays after the test, so the counter is
    // captured by value as a shared pointer and not as a reference to a local.
    ui::ClassRegistry::registerClass("OVHotKeyFeedback", [made] {
        ++*made;
        return std::make_shared<RecordingFeedbackPanel>();
    });
    router->showFeedbackControllerWithAction(3);
    // This reference keeps the first controller alive after its removal, so its window can still
    // be examined and the next controller cannot have the same address.
    auto first = std::dynamic_pointer_cast<RecordingFeedbackPanel>(router->actionFeedbackController());
    ASSERT_TRUE(first);
    // The type has to be set before the update, and the slider is prepared in between, on creation
    // only. The second action therefore adds two entries and not three.
    EXPECT_EQ(first->calls, (std::vector<std::string>{"type 3", "slider", "update 3"}));
    EXPECT_TRUE(first->feedbackWindow()->isVisible());

    router->showFeedbackControllerWithAction(7);
    EXPECT_EQ(router->actionFeedbackController(), first);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"type 3", "slider", "update 3", "type 7", "update 7"}));
    EXPECT_EQ(*made, 1);

    router->removeFeedbackController();
    EXPECT_FALSE(router->actionFeedbackController());
    // The window has to be hidden by the removal itself, since the test still holds the controller
    // and nothing is destroyed.
    EXPECT_FALSE(first->feedbackWindow()->isVisible());
    // A second removal finds no controller and must simply return.
    router->removeFeedbackController();

    router->showFeedbackControllerWithAction(4);
    EXPECT_EQ(*made, 2);
    EXPECT_NE(router->actionFeedbackController(), first);
}

TEST_F(RouterTest, WithoutAFeedbackClassTheShowIsOnlyLogged) {
    // A factory that returns null covers whatever another test registered under this name, so the
    // router sees a class that cannot be made.
    ui::ClassRegistry::registerClass("OVHotKeyFeedback", [] { return std::shared_ptr<ui::ActionTarget>(); });
    router->showFeedbackControllerWithAction(7);
    EXPECT_FALSE(router->actionFeedbackController());
    // The failed show left no controller, so removing one has to be harmless.
    router->removeFeedbackController();
}

} // namespace
