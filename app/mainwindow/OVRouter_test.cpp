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

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// The player's side of opened files and media keys, recorded.
class RecordingPlayer : public OVPlayerControl {
public:
    Status playerStatus() const override { return status; }
    void playNext() override { calls.push_back("next"); }
    void playPrevious() override { calls.push_back("previous"); }
    void pausePlayback() override { calls.push_back("pause"); }
    void startPlayback() override { calls.push_back("play"); }
    void addToUpNext(const std::vector<OVMediaItemRef>& items) override { upNext = items; }
    void importOpenedItem(const OVMediaItemRef& item, std::function<void(bool)> completion) override {
        imported.push_back(item.identifier);
        completion(importSucceeds);
    }
    void playOpenedItem(const OVMediaItemRef& item) override { calls.push_back("playOpened:" + item.identifier); }
    void collectMediaItems(const std::vector<std::string>& urls,
                           std::function<void(std::optional<std::vector<OVMediaItemRef>>)> completion) override {
        collected = urls;
        std::vector<OVMediaItemRef> items;
        for (const std::string& url : urls) {
            items.push_back({url, url});
        }
        completion(items);
    }

    Status status = Status::uninitialized;
    bool importSucceeds = true;
    std::vector<std::string> calls;
    std::vector<std::string> collected;
    std::vector<std::string> imported;
    std::vector<OVMediaItemRef> upNext;
};

// An output-device notice that records what the router did with it.
class RecordingNotice : public OVDeviceNotice {
public:
    uint32_t deviceID() const override { return device; }
    void setDeviceID(uint32_t id) override { device = id; }
    void showNotice(std::optional<uint32_t> id) override {
        device = id.value_or(0);
        ++shows;
        visible = true;
    }
    void hideNotice() override { visible = false; }

    uint32_t device = 0;
    int shows = 0;
    bool visible = false;
};

class CountingPermissionNotice : public OVPermissionNotice {
public:
    void showUI() override { ++shows; }
    int shows = 0;
};

void registerStandInPanels() {
    // Fresh stand-ins for every test, whatever an earlier test in this process registered.
    const auto panel = [](const std::string& name, auto made) {
        ui::Storyboard::registerStoryboard(name, [name, made](ui::Storyboard& board) {
            board.addScene(name, [made](ui::Storyboard&) -> std::shared_ptr<ui::Responder> { return made(); });
            board.setInitialScene(name);
        });
    };
    panel("OVGainLift", [] { return std::make_shared<OVPanelStandIn<OVVolumeBoostPanel>>("OVGainLift"); });
    panel("OVEffects", [] { return std::make_shared<OVPanelStandIn<OVEffectsPanel>>("OVEffects"); });
    panel("OVEqualizer", [] { return std::make_shared<OVPanelStandIn<OVEqualizerPanel>>("OVEqualizer"); });
    panel("OVPlayerStoryboard", [] { return std::make_shared<OVPanelStandIn<OVPlayerPanel>>("OVPlayerStoryboard"); });
    panel("OVTitleBar", [] { return std::make_shared<OVPanelStandIn<OVTitleBarPanel>>("OVTitleBar"); });
    panel("OV3DSurround", [] { return std::make_shared<OVPanelStandIn<OVThreeDSurroundPanel>>("OV3DSurround"); });
    panel("OVHeadphoneProfile",
          [] { return std::make_shared<OVPanelStandIn<OVHeadphoneProfilePanel>>("OVHeadphoneProfile"); });
    for (const char* page :
         {"OVOrvoSettings", "OVAppstoreSettings", "OVSettingsView", "OVGDPRStoryboard", "OVFeatureTipsView"}) {
        const std::string name = page;
        panel(name, [name] { return std::make_shared<OVPanelStandIn<OVPagePanel>>(name); });
    }
    // The window with the placeholder content, so these tests follow the router alone.
    ui::Storyboard::registerStoryboard(OVMainWindowController::kStoryboardName, [](ui::Storyboard& board) {
        board.addScene(OVMainWindowController::kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            auto controller = std::make_shared<OVMainWindowController>();
            controller->setContentViewController(std::make_shared<OVPlaceholderMainContent>());
            return controller;
        });
        board.setInitialScene(OVMainWindowController::kSceneIdentifier);
    });
    ui::ClassRegistry::registerClass("OVMusicBrowserController", [] { return std::make_shared<OVBrowserStandIn>(); });
}

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVRouterEnvironment::reset();
        registerStandInPanels();
        player = std::make_shared<RecordingPlayer>();
        ui::ClassRegistry::registerClass("OVPlayerVM", [player = player] { return player; });
        router = OVRouter::install();
        OVRouter::AudioSide side;
        side.accessState = [this] { return access; };
        side.requestAccess = [this](std::function<void(bool)> completion) {
            events.push_back("ask");
            pendingAnswer = std::move(completion);
        };
        side.activeDeviceId = [this] { return activeDevice; };
        side.outputDeviceState = [this](hal::ObjectID) { return outputState; };
        side.defaultOutputDevice = [this] { return defaultOutput; };
        side.virtualDeviceId = [] { return hal::ObjectID{99}; };
        side.isVirtualOutputDevice = [this](hal::ObjectID) { return activeIsVirtual; };
        side.isSystemWideEnabled = [this] { return systemWideOn; };
        router->setAudioSide(side);
        router->setStatusBar(&bar);
        router->setOutsideDriverPath(home.path() + "/no-such-driver");
        router->setCloseAnimation([this](const std::shared_ptr<ui::Window>&, ui::Rect destination, double duration,
                                         std::function<void()> completion) {
            genieDestinations.push_back(destination);
            genieDurations.push_back(duration);
            pendingGenie = std::move(completion);
        });
        OVSessionStateReport::Sources sources;
        sources.volumeLevel = [] { return 1.5; };
        sources.controlledBoostOn = [] { return true; };
        sources.systemVolume = [] { return 0.25; };
        sources.headphoneType = [] { return std::string("Generic"); };
        sources.equalizerOn = [] { return true; };
        sources.activePresetName = [] { return std::string("Rock"); };
        router->setSessionSources(sources);
        OVCoreEnvironment::setTrackEvent(
            [this](int64_t event, const fnd::Dictionary& properties) { tracked.emplace_back(event, properties); });
    }

    void TearDown() override {
        OVRouterEnvironment::reset();
        OVRouterBase::setShared(nullptr);
    }

    // Runs the main queue's pending blocks (bounded).
    void settle() {
        for (int pass = 0; pass < 5; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }

    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    std::shared_ptr<RecordingPlayer> player;
    std::shared_ptr<OVRouter> router;
    OVDeviceAccessState access = OVDeviceAccessState::enabled;
    std::function<void(bool)> pendingAnswer;
    hal::ObjectID activeDevice = 7;
    std::optional<int64_t> outputState;
    hal::ObjectID defaultOutput = 7;
    bool activeIsVirtual = false;
    bool systemWideOn = true;
    std::vector<std::string> events;
    std::vector<ui::Rect> genieDestinations;
    std::vector<double> genieDurations;
    std::function<void()> pendingGenie;
    std::vector<std::pair<int64_t, fnd::Dictionary>> tracked;
};

std::vector<std::string> keysOf(const OVSessionReport& report) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : report) {
        keys.push_back(key);
    }
    return keys;
}

// ---- Launch.

TEST_F(RouterTest, LaunchStartsTheAudioSideInOrderAndWaitsForAnUnaskedAccessAnswer) {
    OVCoreEnvironment::setDirectorBegin([this] { events.push_back("begin"); });
    OVRouterEnvironment::setBeginHotkeyHandling([this] {
        events.push_back(router->statusItemController() ? "hotkeys after status item" : "hotkeys without item");
    });
    auto notice = std::make_shared<CountingPermissionNotice>();
    int noticesMade = 0;
    OVRouterEnvironment::setMakePermissionNotice([&](bool deniedFromAlert, std::function<void()>) {
        EXPECT_TRUE(deniedFromAlert);
        ++noticesMade;
        return notice;
    });

    struct Case {
        OVDeviceAccessState state;
        std::optional<bool> denied; // the answer, for the unasked state
        std::vector<std::string> before;
        std::vector<std::string> after;
        int notices;
    };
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
        router = OVRouter::install();
        OVRouter::AudioSide side;
        side.accessState = [&] { return test.state; };
        side.requestAccess = [this](std::function<void(bool)> completion) {
            events.push_back("ask");
            pendingAnswer = std::move(completion);
        };
        router->setAudioSide(side);
        router->setStatusBar(&bar);
        router->setOutsideDriverPath(home.path() + "/no-such-driver");
        events.clear();
        noticesMade = 0;
        notice->shows = 0;
        pendingAnswer = nullptr;

        router->prepareLaunch();
        EXPECT_EQ(events, test.before);
        EXPECT_EQ(router->hasStatusItemController(), test.before.size() > 1);
        if (test.denied) {
            ASSERT_TRUE(pendingAnswer);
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
    OVRouterEnvironment::setMakePermissionNotice([&](bool deniedFromAlert, std::function<void()> onClose) {
        EXPECT_FALSE(deniedFromAlert) << "the warning button's refusal is an earlier one";
        ++made;
        closed = std::move(onClose);
        return notice;
    });
    EXPECT_EQ(router->handleComponentWarning(), 1);
    EXPECT_EQ(router->handleComponentWarning(), 1);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(notice->shows, 2);
    closed();
    EXPECT_EQ(router->devicePermissionUIController(), nullptr);
    router->handleComponentWarning();
    EXPECT_EQ(made, 2);
}

TEST_F(RouterTest, AnAccessAnswerAfterTheRouterIsGoneIsDropped) {
    access = OVDeviceAccessState::microphoneNotDetermined;
    int begins = 0;
    OVCoreEnvironment::setDirectorBegin([&] { ++begins; });
    router->prepareLaunch();
    ASSERT_TRUE(pendingAnswer);
    OVRouterBase::setShared(nullptr);
    router.reset();
    pendingAnswer(false);
    EXPECT_EQ(begins, 0);
}

TEST_F(RouterTest, TheOutsideDriverAlertWaitsNineSecondsThenOneAndComesOnce) {
    const std::string driver = home.path() + "/Hear.plugin";
    std::ofstream(driver) << "x";
    int alerts = 0;
    OVRouterEnvironment::setShowIncompatibleAudioAppsAlert([&] { ++alerts; });

    // System-wide processing off at the check: nothing, and the alert stays due.
    router->setOutsideDriverPath(driver);
    systemWideOn = false;
    router->startAudioServices();
    clock->advance(20);
    EXPECT_EQ(alerts, 0);
    EXPECT_TRUE(defaults()->boolForKey(OVRouter::kHearAppAlertKey));

    systemWideOn = true;
    router->startAudioServices();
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
    EXPECT_TRUE(defaults()->object(OVRouter::kHearAppAlertKey).isNull());
}

TEST_F(RouterTest, TheStatusItemShowsTheFirstLevelIconAndOpensTheMainWindow) {
    router->startAudioServices();
    const auto& item = router->statusItemController()->statusItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->length(), ui::StatusBar::kVariableLength);
    EXPECT_TRUE(item->highlightMode());
    EXPECT_FALSE(router->isMainWindowVisible());
    // Without system-wide access the click opens the main window instead of the menu.
    access = OVDeviceAccessState::microphoneDenied;
    router->statusItemController()->togglePopover(nullptr);
    EXPECT_TRUE(router->isMainWindowVisible());
}

// ---- Screens.

TEST_F(RouterTest, ScreenHistoryFollowsEachEnteringAndLeavingOperation) {
    using S = OVActiveScreen;
    struct Case {
        const char* name;
        std::function<void(OVRouter&)> setUp;
        std::function<void(OVRouter&)> operation;
        S active;
        S previous;
    };
    const auto none = [](OVRouter&) {};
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
        defaults()->setBool(OVRouter::kBrowserState, false);
        router = OVRouter::install();
        router->setStatusBar(&bar);
        router->showMainWindow();
        test.setUp(*router);
        test.operation(*router);
        EXPECT_EQ(nameOfActiveScreen(router->activeScreen()), nameOfActiveScreen(test.active));
        EXPECT_EQ(nameOfActiveScreen(router->previousScreen()), nameOfActiveScreen(test.previous));
    }
}

TEST_F(RouterTest, EachSettingsCallShowsANewPageAndClosingReportsTheSettings) {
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
    EXPECT_NE(router->otherSettingController(), first);
    ASSERT_EQ(tracked.back().first, OVRouter::kSettingsEvent);

    defaults()->setBool(OVRouter::kVisibilityOfDock, true);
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

TEST_F(RouterTest, PrivacyWithoutAHostPageIsIgnored) {
    router->showMainWindow();
    router->showPrivacy();
    EXPECT_EQ(router->privacyController(), nullptr);
    router->showSetting(1, 2);
    router->showPrivacy();
    ASSERT_TRUE(router->privacyController());
    EXPECT_EQ(router->privacyController()->view()->superview(), router->otherSettingController()->view().get());
}

// ---- Output-device switch.

TEST_F(RouterTest, DeviceSwitchShowsTheNoticeOnlyWhenDue) {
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
        notice.reset();
        fnd::Dictionary info;
        if (test.notifiedDevice) {
            info[OrvoDirector::kDeviceIDKey] = fnd::Value(*test.notifiedDevice);
        }
        fnd::NotificationCenter::defaultCenter().post(OrvoDirector::kOutputDeviceSwitchNotification, nullptr,
                                                      fnd::Value(info));
        EXPECT_EQ(router->ovNotificationWC() != nullptr, test.noticeShown);
        if (test.noticeShown) {
            const auto shown = std::dynamic_pointer_cast<RecordingNotice>(router->ovNotificationWC());
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->visible);
            EXPECT_EQ(shown->device, test.noticeDevice);
        }
        if (!test.updateKey) {
            EXPECT_FALSE(defaults()->boolForKey(OVRouter::kDeviceUpdateNotification));
            EXPECT_FALSE(defaults()->object(OVRouter::kDeviceUpdateNotification).isNull()) << "stored";
        }
    }
}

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
    post(5);
    EXPECT_EQ(notice->shows, 1) << "the notice already speaks of that device";

    access = OVDeviceAccessState::microphoneDenied;
    outputState = 0;
    post(8);
    EXPECT_EQ(router->ovNotificationWC(), notice) << "nothing changes without access";
    EXPECT_TRUE(notice->visible);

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
    poster.join();
    EXPECT_EQ(router->ovNotificationWC(), nullptr) << "not on the posting thread";
    for (int pass = 0; pass < 100 && !router->ovNotificationWC(); ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_NE(router->ovNotificationWC(), nullptr);
}

// ---- The main window's life.

TEST_F(RouterTest, PanelsAreMadeOnceReleasedAfterTheCloseAndRebuiltOnTheNextShow) {
    router->startAudioServices();
    router->showMainWindow();
    ASSERT_TRUE(router->isMainWindowVisible());
    const std::weak_ptr<OVVolumeBoostPanel> boost = router->volumeBoostViewController();
    const std::weak_ptr<OVEffectsPanel> effects = router->effectsViewController();
    const std::weak_ptr<OVEqualizerPanel> equalizer = router->equalizerViewController();
    const std::weak_ptr<OVPlayerPanel> playerPanel = router->playerViewController();
    const std::weak_ptr<OVTitleBarPanel> title = router->titleBarViewController();
    const std::weak_ptr<OVMainWindowController> window = router->mainWindowController();
    ASSERT_FALSE(boost.expired() || effects.expired() || equalizer.expired() || playerPanel.expired() ||
                 title.expired());
    EXPECT_EQ(title.lock()->currentWindow(), router->getAppWindow());
    EXPECT_TRUE(router->getAppWindow()->styleMask() & OVMainWindowController::kAddedStyleMask);
    EXPECT_FALSE(router->getAppWindow()->canHide());

    router->showMainWindow();
    EXPECT_EQ(router->volumeBoostViewController(), boost.lock()) << "a second show makes nothing twice";

    router->getAppWindow()->performClose();
    ASSERT_TRUE(pendingGenie);
    EXPECT_EQ(genieDurations.back(), OVRouter::kGenieDuration);
    EXPECT_EQ(genieDestinations.back().size.height, 1.0);
    EXPECT_FALSE(window.expired()) << "kept while the genie runs";
    pendingGenie();
    for (const bool gone : {boost.expired(), effects.expired(), equalizer.expired(), playerPanel.expired(),
                            title.expired(), window.expired()}) {
        EXPECT_TRUE(gone);
    }
    EXPECT_EQ(router->mainWindowController(), nullptr);

    router->showMainWindow();
    EXPECT_TRUE(router->isMainWindowVisible());
    EXPECT_NE(router->volumeBoostViewController(), nullptr);
}

// A window that moves once it is on screen carries the control under the pointer away from a click made as it
// appears: the main window shows where it stays, centred, and a later show keeps it there.
TEST_F(RouterTest, TheMainWindowShowsWhereItStays) {
    std::vector<ui::Rect> movesOnScreen;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::Window::kDidMoveNotification, nullptr, nullptr, [&](const auto& note) {
            const auto* moved = static_cast<const ui::Window*>(note.object);
            if (moved->isVisible()) {
                movesOnScreen.push_back(moved->frame());
            }
        });
    router->showMainWindow();
    router->showMainWindow();
    fnd::NotificationCenter::defaultCenter().remove(observation);
    const auto window = router->getAppWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_TRUE(movesOnScreen.empty()) << "moved on screen to x " << movesOnScreen.front().minX();
    const auto screen = window->screen() ? window->screen() : ui::Screen::mainScreen();
    ASSERT_TRUE(screen);
    EXPECT_LE(std::abs(window->frame().midX() - screen->visibleFrame().midX()), 0.5) << "not centred";
}

TEST_F(RouterTest, AShowDuringTheGenieKeepsThePanels) {
    router->startAudioServices();
    router->showMainWindow();
    const auto boost = router->volumeBoostViewController();
    router->getAppWindow()->performClose();
    ASSERT_TRUE(pendingGenie);
    router->showMainWindow();
    pendingGenie();
    EXPECT_EQ(router->volumeBoostViewController(), boost);
    EXPECT_TRUE(router->isMainWindowVisible());
}

TEST_F(RouterTest, ClosingBeforeTheStatusItemExistsReleasesThePanelsWithoutAnimation) {
    router->showMainWindow();
    const std::weak_ptr<OVMainWindowController> window = router->mainWindowController();
    router->getAppWindow()->performClose();
    EXPECT_FALSE(pendingGenie);
    for (int pass = 0; pass < 100 && !window.expired(); ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_TRUE(window.expired());
    EXPECT_EQ(router->volumeBoostViewController(), nullptr);
}

TEST_F(RouterTest, TheDockQuestionIsAskedOnceAndHideTakesEffectAfterPointSixSeconds) {
    int asked = 0;
    OVRouterEnvironment::setShowKeepOnDockAlert([&] {
        ++asked;
        return int64_t{1};
    });
    auto& app = ui::Application::shared();
    app.setActivationPolicy(ui::Application::ActivationPolicy::Regular);
    router->startAudioServices();
    router->showMainWindow();
    router->getAppWindow()->performClose();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(defaults()->boolForKey(OVRouter::kVisibilityOfDock));
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kDockAlertHandler));
    clock->advance(0.5);
    EXPECT_EQ(app.activationPolicy(), ui::Application::ActivationPolicy::Regular);
    clock->advance(0.1);
    EXPECT_EQ(app.activationPolicy(), ui::Application::ActivationPolicy::Accessory);

    pendingGenie();
    router->showMainWindow();
    router->getAppWindow()->performClose();
    EXPECT_EQ(asked, 1);
}

TEST_F(RouterTest, KeepOnDockKeepsTheRegularPolicy) {
    OVRouterEnvironment::setShowKeepOnDockAlert([] { return int64_t{0}; });
    router->showMainWindow();
    EXPECT_TRUE(router->confirmDockVisibilityOnClose());
    clock->advance(1);
    EXPECT_EQ(ui::Application::shared().activationPolicy(), ui::Application::ActivationPolicy::Regular);
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kVisibilityOfDock));
}

TEST_F(RouterTest, ShowingWithTheBrowserStateOpensTheLibraryWithoutAnimation) {
    defaults()->setBool(OVRouter::kBrowserState, true);
    router->setActiveScreen(OVActiveScreen::eThreeDScreen);
    router->showMainWindow();
    EXPECT_TRUE(router->isBrowserVisible());
    EXPECT_TRUE(router->isLibraryScreenOpen());
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eLibraryScreen);
    EXPECT_EQ(router->previousScreen(), OVActiveScreen::eThreeDScreen);
    EXPECT_TRUE(router->playerViewController()->useBlurredBackground());
}

TEST_F(RouterTest, TogglingTwiceClosesTheLibraryAndDropsTheBlur) {
    router->showMainWindow();
    router->toggleBrowser(false);
    EXPECT_TRUE(defaults()->boolForKey(OVRouter::kBrowserState));
    router->toggleBrowser(false);
    EXPECT_FALSE(router->isBrowserVisible());
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kBrowserState));
    EXPECT_FALSE(router->playerViewController()->useBlurredBackground());
    EXPECT_FALSE(router->isLibraryScreenOpen());
}

TEST_F(RouterTest, RemovingTheLibraryKeepsTheBlurAndTheOpenFlag) {
    router->showMainWindow();
    router->toggleBrowser(false);
    router->removeLibraryBrowser();
    EXPECT_FALSE(router->isBrowserVisible());
    EXPECT_TRUE(router->isLibraryScreenOpen());
    EXPECT_TRUE(router->playerViewController()->useBlurredBackground());
}

TEST_F(RouterTest, ACollectionIsStoredAndSelectedInTheOpenBrowser) {
    router->showMainWindow();
    router->showLibraryCollection(false, "playlist-1", 4, std::nullopt);
    const fnd::Value stored = defaults()->object(OVRouter::kSelectedCollectionIdentifier);
    EXPECT_EQ(stored["CollectionType"].intValue(), 4);
    EXPECT_EQ(stored["Identifier"].stringValue(), "playlist-1");
    router->showAllSongs(false, "All Songs");
    auto* browser = dynamic_cast<OVBrowserStandIn*>(router->browserViewController().get());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->selection().at("Identifier").stringValue(), "All Songs");
    EXPECT_EQ(browser->selection().at("CollectionType").intValue(), 0);
    EXPECT_EQ(defaults()->object(OVRouter::kSelectedCollectionIdentifier)["Identifier"].stringValue(), "playlist-1")
        << "all songs is not remembered";
}

// The browser stand-in, counting the main menu's "New Playlist" and "Add Tracks...".
class PlaylistCountingBrowser : public OVBrowserStandIn {
public:
    void addNewPlaylist() override { ++added; }
    void showLocalSection() override { ++localShown; }
    int added = 0;
    int localShown = 0;
};

TEST_F(RouterTest, TheMenusLibraryCommandsReachTheOpenBrowserOnly) {
    ui::ClassRegistry::registerClass("OVMusicBrowserController",
                                     [] { return std::make_shared<PlaylistCountingBrowser>(); });
    router->showMainWindow();
    OVRouterBase& menuTarget = *router;
    // The browser is closed: nothing to reach.
    menuTarget.addNewPlaylist();
    menuTarget.showLocalSection();
    router->toggleBrowser(false);
    auto* browser = dynamic_cast<PlaylistCountingBrowser*>(router->browserViewController().get());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->added, 0);
    EXPECT_EQ(browser->localShown, 0);
    menuTarget.addNewPlaylist();
    menuTarget.showLocalSection();
    EXPECT_EQ(browser->added, 1);
    EXPECT_EQ(browser->localShown, 1);
}

// ---- Effects on and off, 3D surround.

TEST_F(RouterTest, EffectsLooksNeedTheMainWindow) {
    router->showEffectsOffState();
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

TEST_F(RouterTest, ANewOnScreenTutorTakesTheOldOnesBalloonsOffTheWindow) {
    EXPECT_EQ(router->onScreenTutor(), nullptr);
    router->showMainWindow();
    ui::View* anchor = router->ov_mainViewController()->effectsContainerView();
    ASSERT_TRUE(anchor);
    router->replaceOnScreenTutor().show3DSetupTip(*anchor, 3);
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
    const size_t constraints = content->surroundContainerView()->constraints().size();
    router->hideThreeDSurroundPanel();
    router->showThreeDSurroundPanel();
    EXPECT_EQ(router->threeDSurroundController(), panel);
    EXPECT_EQ(panel->redrawCount(), 1);
    EXPECT_EQ(content->surroundContainerView()->constraints().size(), constraints);
    EXPECT_FALSE(content->surroundContainerView()->isHidden());
}

TEST_F(RouterTest, ThreeDReportReadsExactlyOneAsOn) {
    OVSessionStateReport::Sources sources;
    sources.speakerLevels = [] { return std::vector<float>{1.0f, 0.999f, 1.0f, 0.0f, 1.0f, 0.5f}; };
    sources.surroundIntensity = [] { return 0.5; };
    sources.surroundBass = [] { return 0.25; };
    router->setSessionSources(sources);
    router->trackThreeDSettingsClosed();
    ASSERT_EQ(tracked.size(), 1u);
    const fnd::Dictionary& properties = tracked[0].second;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Left Front", "ON"}, {"Left Surround", "OFF"}, {"Right Front", "ON"},          {"Right Surround", "OFF"},
        {"Tweeter", "ON"},    {"Woofer", "OFF"},        {"Intesity Value", "0.500000"}, {"Bass Value", "0.250000"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(properties.at(key).stringValue(), value) << key;
    }
    EXPECT_TRUE(properties.count("Vendor Name"));
}

// ---- Reports.

TEST_F(RouterTest, PlaybackSessionsEndOneByOneOrAllAtOnceAndResumeAfterAShortPause) {
    router->beginSession("Music");
    router->beginSession("Radio");
    clock->advance(40);
    router->endSession("Radio");
    router->endSession("Nobody");
    EXPECT_FALSE(router->playbackSessions().at("Radio").isRunning());
    EXPECT_TRUE(router->playbackSessions().at("Music").isRunning());
    EXPECT_EQ(router->playbackSessions().count("Nobody"), 0u);

    clock->advance(20);
    router->concludeEndSessions();
    EXPECT_EQ(router->playbackSessions().at("Music").endTime(), 60.0);
    EXPECT_EQ(router->playbackSessions().at("Radio").endTime(), 40.0) << "an ended session keeps its end";

    clock->advance(10);
    router->beginSession("Music");
    EXPECT_TRUE(router->playbackSessions().at("Music").isRunning());
    EXPECT_EQ(router->playbackSessions().at("Music").duration(), 60.0);
    clock->advance(OVPlayBackSession::kSessionGap + 1);
    router->beginSession("Radio");
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].first, OVPlayBackSession::kPlaybackSessionEvent);
    EXPECT_EQ(tracked[0].second.at("Player Name").stringValue(), "Radio");
    EXPECT_DOUBLE_EQ(tracked[0].second.at("Duration").doubleValue(), 40.0);
}

TEST_F(RouterTest, BothSessionReportsCarryTheStateKeyForKeyInOrder) {
    defaults()->setBool("kOrvoState", true);
    defaults()->setBool("hasAdvancedEQMode", true);
    router->showMainWindow();
    OVSessionStateReport::Sources sources;
    sources.volumeLevel = [] { return 1.5; };
    sources.controlledBoostOn = [] { return true; };
    sources.systemVolume = [] { return 0.25; };
    sources.headphoneType = [] { return std::string("Generic"); };
    sources.activeEffects = [] {
        return std::vector<OVSessionStateReport::ActiveEffect>{{"Reverb", 0.5}, {"Pitch", 2.0}};
    };
    sources.equalizerOn = [] { return true; };
    sources.activePresetName = [] { return std::string("Rock"); };
    router->setSessionSources(sources);

    const OVSessionReport report = router->sessionState();
    const std::vector<std::string> keys = {"SystemWide Enabled State",
                                           "Orvo Effect State",
                                           "Orvo Volume Level",
                                           "Controlled Boost State",
                                           "EQ Type",
                                           "Soft Rendering State",
                                           "Queue Shuffle State",
                                           "Queue Repeat State",
                                           "EQ Constraint Slider Value",
                                           "Vendor Name",
                                           "System Volume Level",
                                           "HeadPhone Type",
                                           "Effects Count",
                                           "Reverb_Intensity",
                                           "Pitch_Intensity",
                                           "Effect Name",
                                           "EQ State",
                                           "Active Preset"};
    EXPECT_EQ(keysOf(report), keys);
    const fnd::Dictionary values = OVSessionStateReport::dictionary(report);
    EXPECT_EQ(values.at("SystemWide Enabled State").stringValue(), "ON");
    EXPECT_TRUE(values.at("Orvo Effect State").boolValue());
    EXPECT_EQ(values.at("Orvo Volume Level").stringValue(), "1.500000");
    EXPECT_EQ(values.at("EQ Type").stringValue(), "31 Band");
    EXPECT_EQ(values.at("Queue Repeat State").stringValue(), "OFF");
    EXPECT_EQ(values.at("System Volume Level").stringValue(), "0.250000");
    EXPECT_EQ(values.at("Effects Count").intValue(), 2);
    EXPECT_EQ(values.at("Pitch_Intensity").stringValue(), "2.000000");
    ASSERT_TRUE(values.at("Effect Name").asArray());
    EXPECT_EQ(values.at("Effect Name").asArray()->size(), 2u);
    EXPECT_EQ(values.at("EQ State").stringValue(), "ON");
    EXPECT_EQ(values.at("Active Preset").stringValue(), "Rock");

    // The menu's report carries the same facts, with its own on/off words and the effects named only.
    router->startAudioServices();
    OVStatusItemController::Sources itemSources;
    itemSources.bundleLocation = [this] { return home.path(); };
    router->statusItemController()->setSources(itemSources);
    router->statusItemController()->reportStatusWindowSession();
    ASSERT_FALSE(tracked.empty());
    EXPECT_EQ(tracked.back().first, OVRouter::kStatusWindowSessionClosedEvent);
    const fnd::Dictionary& status = tracked.back().second;
    EXPECT_EQ(status.at("Orvo Effect State").stringValue(), "ON");
    EXPECT_EQ(status.at("Controlled Boost State").stringValue(), "ON");
    EXPECT_TRUE(status.at("Advanced Mode State").boolValue());
    EXPECT_EQ(status.at("Effect Name"), values.at("Effect Name"));
    for (const char* shared : {"SystemWide Enabled State", "Orvo Volume Level", "EQ Type", "Queue Repeat State",
                               "EQ Constraint Slider Value", "Vendor Name", "System Volume Level", "HeadPhone Type",
                               "EQ State", "Active Preset"}) {
        EXPECT_EQ(status.at(shared), values.at(shared)) << shared;
    }
    for (const char* mainWindowOnly : {"Effects Count", "Reverb_Intensity", "Pitch_Intensity"}) {
        EXPECT_FALSE(status.count(mainWindowOnly)) << mainWindowOnly;
    }
}

TEST_F(RouterTest, ASessionWithoutEffectsOrEqualizerPanelLeavesTheirKeysOut) {
    access = OVDeviceAccessState::microphoneDenied;
    const std::vector<std::string> keys = {"SystemWide Enabled State",
                                           "Orvo Effect State",
                                           "Orvo Volume Level",
                                           "Controlled Boost State",
                                           "EQ Type",
                                           "Soft Rendering State",
                                           "Queue Shuffle State",
                                           "Queue Repeat State",
                                           "Vendor Name",
                                           "System Volume Level",
                                           "HeadPhone Type",
                                           "EQ State",
                                           "Active Preset"};
    const OVSessionReport report = router->sessionState();
    EXPECT_EQ(keysOf(report), keys);
    EXPECT_EQ(OVSessionStateReport::dictionary(report).at("SystemWide Enabled State").stringValue(), "OFF");
    EXPECT_EQ(OVSessionStateReport::dictionary(report).at("EQ Type").stringValue(), "10 Band");
}

// ---- Media files.

TEST_F(RouterTest, OpenedFilesAreSortedBySupportedExtension) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> accepted;
        std::vector<std::string> unsupported;
        std::optional<bool> completion;
    };
    const std::vector<Case> cases = {
        {"upper-case supported with an unsupported one", {"/m/a.MP3", "/m/b.xyz"}, {"/m/a.MP3"}, {"xyz"}, true},
        {"only unsupported", {"/m/a.xyz", "/m/b.doc"}, {}, {"xyz", "doc"}, false},
        {"each type once, in its case", {"/m/a.xyz", "/m/b.xyz", "/m/c.XYZ"}, {}, {"xyz", "XYZ"}, false},
        {"the AIFF-C extension", {"/m/a.aifc", "/m/b.afic"}, {"/m/a.aifc"}, {"afic"}, true},
        {"several", {"/m/a.flac", "/m/b.Wav", "/m/c.dsf"}, {"/m/a.flac", "/m/b.Wav", "/m/c.dsf"}, {}, true},
    };
    std::vector<std::string> alerted;
    OVRouterEnvironment::setShowUnsupportedMediaTypeAlert(
        [&](const std::vector<std::string>& types) { alerted = types; });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        alerted.clear();
        player->collected.clear();
        std::optional<bool> completed;
        router->openMediaFiles(test.paths, [&](bool ok) { completed = ok; });
        EXPECT_EQ(player->collected, test.accepted);
        EXPECT_EQ(alerted, test.unsupported);
        EXPECT_EQ(completed, test.completion);
    }
}

TEST_F(RouterTest, OpenedFilesPlayTheFirstQueueTheRestAndOpenTheLibrary) {
    OVAppStateRegistry::appStateRegistry().setLaunchState(OVServiceStage::eLaunchApp);
    router->openMediaFiles({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, nullptr);
    EXPECT_EQ(player->imported, std::vector<std::string>{"/m/a.mp3"});
    ASSERT_EQ(player->upNext.size(), 2u);
    EXPECT_EQ(player->upNext[0].identifier, "/m/b.mp3");
    EXPECT_EQ(player->calls, std::vector<std::string>{"playOpened:/m/a.mp3"});
    EXPECT_TRUE(router->isMainWindowVisible()) << "a hidden window opens";
    EXPECT_TRUE(router->isBrowserVisible());
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eLibraryScreen);
}

TEST_F(RouterTest, FilesOpenedDuringTheFirstRunWaitForIt) {
    ASSERT_EQ(OVAppState::sharedAppState().launchTypeForUI(), OVAppState::kFirstLaunch);
    std::optional<bool> completed;
    router->openMediaFiles({"/m/a.mp3", "/m/b.mp3"}, [&](bool ok) { completed = ok; });
    EXPECT_EQ(completed, true);
    EXPECT_TRUE(player->calls.empty()) << "nothing plays";
    EXPECT_EQ(defaults()->object(OVRouter::kMusicPlayerActiveItemIden).stringValue(), "/m/a.mp3");
    EXPECT_FALSE(router->isMainWindowVisible());
}

TEST_F(RouterTest, AFailedImportOnlyAnswersNo) {
    player->importSucceeds = false;
    std::optional<bool> completed;
    router->openMediaFiles({"/m/a.mp3"}, [&](bool ok) { completed = ok; });
    EXPECT_EQ(completed, false);
    EXPECT_TRUE(player->calls.empty());
    EXPECT_FALSE(router->isMainWindowVisible());
}

// ---- Keys and components.

TEST_F(RouterTest, MediaKeysDriveThePlayerAndThePlayKeyToggles) {
    struct Case {
        uint16_t code;
        OVPlayerControl::Status status;
        std::vector<std::string> calls;
    };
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
    OVRouterEnvironment::setPerformDeviceInstallation([&](int64_t type, std::function<void()> done) {
        installs.push_back(type);
        succeeded = std::move(done);
    });
    int64_t answer = 0;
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
    defaults()->setBool(OVRouter::kRadioOrvoState, true);
    succeeded();
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(defaults()->boolForKey(OVRouter::kInstallationCompleted));
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kRadioOrvoState));
    fnd::NotificationCenter::defaultCenter().remove(observation);
}

TEST_F(RouterTest, TheHeadphonePopOverUsesItsShapeAndClosesWithTheWindow) {
    router->startAudioServices();
    router->showMainWindow();
    router->showHeadphoneProfilePopover();
    ASSERT_TRUE(router->headphonePopOverWC());
    EXPECT_TRUE(router->isHeadphoneUIPresented());
    EXPECT_EQ(router->headphonePopOverWC()->arrowX, 671.6);
    EXPECT_EQ(router->headphonePopOverWC()->windowSize.width, 730.0);
    router->getAppWindow()->performClose();
    EXPECT_FALSE(router->isHeadphoneUIPresented());
    EXPECT_EQ(router->headphonePopOverWC(), nullptr);
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eMainScreen);
}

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
    ui::Storyboard::registerStoryboard("OVEffects", [](ui::Storyboard& board) {
        board.addScene("mine", [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVPanelStandIn<OVEffectsPanel>>("mine");
        });
        board.setInitialScene("mine");
    });
    const auto router = OVMainWindowStartup::install();
    EXPECT_EQ(&OVRouterBase::shared(), router.get());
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
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
}

} // namespace

namespace {

TEST(MainWindowStartupTest, TheProgramsMainWindowOpensWithItsContentAndGoesIntoTheStatusItem) {
    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    // This folder's own content and title bar, whatever an earlier test in this process registered.
    OVMainViewController::registerClass();
    OVTitleBarViewController::registerStoryboard();
    const auto router = OVMainWindowStartup::install();
    OVRouter::AudioSide side;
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

TEST(SurroundExtensionWindowTest, TheWindowShowsTheMainWindowFirstAndIsReleasedWhenClosed) {
    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    const auto router = OVMainWindowStartup::install();
    router->setStatusBar(&bar);
    router->showSurroundExtensionCommunicationWindowAt({200, 300}, 1);
    EXPECT_TRUE(router->isMainWindowVisible());
    const std::weak_ptr<OVSurroundExtensionPanel> panel = router->surroundExtensionCommunicationWC();
    ASSERT_FALSE(panel.expired());
    EXPECT_EQ(panel.lock()->appearanceMode(), 1);
    EXPECT_EQ(panel.lock()->window()->frame().origin, (ui::Point{200, 300}));
    router->closeSurroundExtensionCommunicationWC();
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

TEST_F(RouterTest, AnAnimatedCloseWithoutABrowserStillEndsWithItsCompletion) {
    router->showMainWindow();
    bool completed = false;
    router->closeBrowser(true, [&] { completed = true; });
    for (int step = 0; step < 40 && !completed; ++step) {
        clock->advance(0.05);
    }
    EXPECT_TRUE(completed);
    EXPECT_TRUE(router->playerViewController()->isPlaylistButtonEnabled());
    EXPECT_EQ(router->ov_mainViewController()->playerContainerViewHeight()->constant(),
              router->playerViewController()->view()->frame().size.height + OVRouter::kPlayerBottomInset)
        << "the strip holds the player and the margin below it";
}

} // namespace

namespace {

TEST_F(RouterTest, TheSettingsPageCarriesTheRemoteTutorialUntilTheUserIsDoneWithIt) {
    int made = 0;
    std::weak_ptr<OVRemoteTutorialDelegate> told;
    OVRouterEnvironment::setShowRemoteTutorial([&](std::weak_ptr<OVRemoteTutorialDelegate> delegate) {
        ++made;
        told = delegate;
        auto tutorial = std::make_shared<ui::ViewController>();
        tutorial->setView(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10}));
        return tutorial;
    });
    router->showSetting(0, 2);
    EXPECT_EQ(made, 0) << "not on the About page";
    EXPECT_EQ(router->remoteController(), nullptr);

    router->showSetting(1, 2);
    ASSERT_EQ(made, 1) << "due when never stored";
    ASSERT_NE(router->remoteController(), nullptr);
    const std::shared_ptr<ui::View> page = router->otherSettingController()->view();
    const std::shared_ptr<ui::View> tutorialView = router->remoteController()->view();
    EXPECT_EQ(tutorialView->superview(), page.get());
    page->layoutSubtreeIfNeeded();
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

    told.lock()->remoteTutorialDidEnd();
    EXPECT_EQ(router->remoteController(), nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_FALSE(defaults()->boolForKey(OVDefaults::kRemoteTutorialShouldShow));
    router->returnToPreviousScreen();
    router->showSetting(1, 2);
    EXPECT_EQ(made, 2) << "not due once the user was done with it";
}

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
        OVHotKeyFeedbackPanel::setActionType(type);
        calls.push_back("type " + std::to_string(type));
    }
    void prepareVolumeSlider() override { calls.push_back("slider"); }
    void updateForActionType() override { calls.push_back("update " + std::to_string(actionType())); }
    std::shared_ptr<ui::Window> feedbackWindow() const override { return window_; }

    std::vector<std::string> calls;

private:
    std::shared_ptr<ui::Window> window_;
};

TEST_F(RouterTest, TheFeedbackWindowIsMadeOnceReconfiguredAndDroppedOnRemoval) {
    // Shared with the registry, which keeps the factory after the test.
    auto made = std::make_shared<int>(0);
    ui::ClassRegistry::registerClass("OVHotKeyFeedback", [made] {
        ++*made;
        return std::make_shared<RecordingFeedbackPanel>();
    });
    router->showFeedbackControllerWithAction(3);
    auto first = std::dynamic_pointer_cast<RecordingFeedbackPanel>(router->actionFeedbackController());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"type 3", "slider", "update 3"}));
    EXPECT_TRUE(first->feedbackWindow()->isVisible());

    router->showFeedbackControllerWithAction(7);
    EXPECT_EQ(router->actionFeedbackController(), first);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"type 3", "slider", "update 3", "type 7", "update 7"}));
    EXPECT_EQ(*made, 1);

    router->removeFeedbackController();
    EXPECT_FALSE(router->actionFeedbackController());
    EXPECT_FALSE(first->feedbackWindow()->isVisible());
    router->removeFeedbackController();

    router->showFeedbackControllerWithAction(4);
    EXPECT_EQ(*made, 2);
    EXPECT_NE(router->actionFeedbackController(), first);
}

TEST_F(RouterTest, WithoutAFeedbackClassTheShowIsOnlyLogged) {
    ui::ClassRegistry::registerClass("OVHotKeyFeedback", [] { return std::shared_ptr<ui::ActionTarget>(); });
    router->showFeedbackControllerWithAction(7);
    EXPECT_FALSE(router->actionFeedbackController());
    router->removeFeedbackController();
}

} // namespace
