#include "app/mainwindow/OVStatusItemController.h"

#include "app/core/OVCoreEnvironment.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/mainwindow/testsupport/RouterMainWindowTest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Icon = OVStatusItemController::Icon;

// The player's view model, counting how often the queue's current item is handed to it.
class AdoptingPlayer : public OVPlayerControl {
public:
    void adoptQueueCurrentItem() override { ++adoptions; }
    int adoptions = 0;
};

// A status view that records what its host asks of it.
class RecordingStatusView : public OVStatusMenuPanel {
public:
    void loadView() override { setView(std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100})); }
    void setUpViewModels() override { calls.push_back("setUpViewModels"); }
    double baseContentHeight() override { return 285; }
    bool isContentSourceShown() override { return contentSourceShown; }
    void refreshLayout() override {
        calls.push_back("refreshLayout");
        if (auto host = delegate().lock()) {
            host->statusViewDidResize(kWidth, 410);
        }
    }
    void tearDown() override { calls.push_back("tearDown"); }

    bool contentSourceShown = false;
    std::vector<std::string> calls;
};

class StatusItemTest : public mainwindowtest::RouterMainWindowTest {
protected:
    void SetUp() override {
        RouterMainWindowTest::SetUp();
        OVRouter::AudioSide side;
        side.accessState = [this] { return access; };
        router->setAudioSide(side);
        ui::ClassRegistry::registerClass(OVStatusItemController::kStatusViewClassName, [this] {
            auto view = std::make_shared<RecordingStatusView>();
            view->contentSourceShown = contentSourceShown;
            made.push_back(view);
            return view;
        });
        OVCoreEnvironment::setTrackEvent(
            [this](int64_t event, const fnd::Dictionary& properties) { tracked.emplace_back(event, properties); });
        opened = fnd::NotificationCenter::defaultCenter().addObserver(
            OVStatusItemController::kStatusWindowDidOpenNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification& n) {
                events.push_back("opened");
                openedObject = n.object;
            });
        ui::ClassRegistry::registerClass("OVPlayerVM", [this] { return player; });
        item = std::make_shared<OVStatusItemController>(bar);
        OVStatusItemController::Sources sources;
        sources.recheckPlayback = [this] { events.push_back("recheck"); };
        sources.outputDeviceState = [this] { return outputState; };
        sources.effectsInterrupted = [this] { return interrupted; };
        sources.volumeLevel = [this] { return level; };
        sources.boostMaximum = [] { return 6.0; };
        sources.hasModalWindow = [this] { return modal; };
        sources.bundleLocation = [this] { return bundleLocation; };
        sources.surroundIntensity = [this] { return intensity; };
        sources.quit = [this] { events.push_back("quit"); };
        item->setSources(sources);
        item->setUpStatusItem();
    }
    void TearDown() override {
        item.reset();
        opened.reset();
        RouterMainWindowTest::TearDown();
    }

    ui::StatusBarButton& button() { return *item->statusItem()->button(); }
    std::string imageName() { return button().image() ? button().image()->name() : std::string("none"); }
    std::string alternateName() {
        return button().alternateImage() ? button().alternateImage()->name() : std::string("none");
    }
    // Runs `step` once the status menu tracks; the step closes it.
    static void whileTracking(std::function<void()> step) {
        fnd::RunLoop::main().perform(std::move(step), {fnd::kEventTrackingRunLoopMode});
    }
    // The badges standing over the button.
    size_t badges() {
        size_t count = 0;
        ui::View* holder = button().superview();
        for (ui::View* root = holder; root; root = root->superview()) {
            holder = root;
        }
        std::function<void(ui::View&)> walk = [&](ui::View& view) {
            if (auto* image = dynamic_cast<ui::ImageView*>(&view);
                image && image->image() && image->image()->name() == OVStatusItemController::kRemoteConnectedImage) {
                ++count;
            }
            for (const auto& child : view.subviews()) {
                walk(*child);
            }
        };
        if (holder) {
            walk(*holder);
        }
        return count;
    }
    std::vector<std::string> trayTitles() {
        std::vector<std::string> titles;
        for (const auto& entry : item->statusItem()->trayMenuEntries()) {
            titles.push_back(entry.title);
        }
        return titles;
    }
    void runTrayEntry(const std::string& title) {
        for (const auto& entry : item->statusItem()->trayMenuEntries()) {
            if (entry.title == title) {
                entry.action();
                return;
            }
        }
        ADD_FAILURE() << "no tray entry " << title;
    }

    OVDeviceAccessState access = OVDeviceAccessState::enabled;
    std::optional<int64_t> outputState = 0;
    bool interrupted = false;
    double level = 1.0;
    bool modal = false;
    bool contentSourceShown = false;
    std::optional<std::string> bundleLocation = home.path();
    std::optional<double> intensity;
    std::vector<std::shared_ptr<RecordingStatusView>> made;
    std::vector<std::string> events;
    const void* openedObject = nullptr;
    std::vector<std::pair<int64_t, fnd::Dictionary>> tracked;
    std::shared_ptr<fnd::NotificationCenter::Observation> opened;
    std::shared_ptr<AdoptingPlayer> player = std::make_shared<AdoptingPlayer>();
    std::shared_ptr<OVStatusItemController> item;
};

// ---- Icon.

TEST(StatusItemIconTest, TheFirstMatchingStateDecidesAndTheBoostLevelOtherwise) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const auto enabled = OVDeviceAccessState::enabled;
    const Icon faceTime{"FaceTime_normal", "FaceTime_selected", false, false};
    const Icon airPlay{"AirPlay_normal", "AirPlay_selected", false, false};
    const Icon notAllowed{"orvo_expired_2", "orvo_expired_2", false, true};
    const auto levelIcon = [](int level) {
        return Icon{std::to_string(level) + "_Normal", std::to_string(level) + "_Clicked", true, false};
    };
    struct Case {
        const char* name;
        OVDeviceAccessState access;
        int64_t output;
        bool interrupted;
        double level;
        std::optional<Icon> icon;
    };
    // A maximum of 6 makes the steps 1: the level bounds fall at 1, 3, 4 and 5.
    const std::vector<Case> cases = {
        {"no boost", enabled, 0, false, 1.0, levelIcon(1)},
        {"just above 1", enabled, 0, false, 1.001, levelIcon(2)},
        {"level 2 spans two steps", enabled, 0, false, 3.0, levelIcon(2)},
        {"above 3", enabled, 0, false, 3.001, levelIcon(3)},
        {"at 4", enabled, 0, false, 4.0, levelIcon(3)},
        {"at 5", enabled, 0, false, 5.0, levelIcon(4)},
        {"above 5", enabled, 0, false, 5.001, levelIcon(5)},
        {"a call", enabled, 2, true, 3.0, faceTime},
        {"AirPlay before interrupted effects", enabled, 1, true, 3.0, airPlay},
        {"interrupted effects look like a call", enabled, 3, true, 3.0, faceTime},
        {"a switch not allowed", enabled, 3, false, 3.0, notAllowed},
        {"states need system-wide access", OVDeviceAccessState::microphoneDenied, 2, true, 5.5, levelIcon(5)},
        {"a level that is not a number", enabled, 0, false, nan, std::nullopt},
        {"a state with a level that is not a number", enabled, 1, false, nan, airPlay},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(OVStatusItemController::iconFor(test.access, test.output, test.interrupted, test.level, 6.0),
                  test.icon)
            << test.name;
    }
}

TEST_F(StatusItemTest, TheIconFollowsTheBoostAndTheAudioSideNoticesAndKeepsItsImagesForANonNumber) {
    EXPECT_EQ(player->adoptions, 1) << "the queue's current item went to the player once, at set-up";
    item->setUpStatusItem();
    EXPECT_EQ(player->adoptions, 1);
    EXPECT_EQ(item->statusItem()->length(), ui::StatusBar::kVariableLength);
    EXPECT_TRUE(item->statusItem()->highlightMode());
    EXPECT_EQ(imageName(), "1_Normal");
    EXPECT_EQ(alternateName(), "1_Clicked");
    ASSERT_TRUE(button().image());
    EXPECT_TRUE(button().image()->isTemplate());

    auto& center = fnd::NotificationCenter::defaultCenter();
    level = 4.5;
    // The boost model's own change notice.
    center.post(OVVolumeBoostVM::kActionExecutedNotification, nullptr,
                fnd::Value{{OVVolumeBoostVM::kActionEventTypeKey, OVVolumeBoostVM::kVolumeChangeActionEvent}});
    EXPECT_EQ(imageName(), "4_Normal");
    EXPECT_EQ(alternateName(), "4_Clicked");

    outputState = 2;
    center.post(OVOutputDeviceMonitor::kFaceTimeIsStartedNotification);
    EXPECT_EQ(imageName(), "FaceTime_normal");
    EXPECT_FALSE(button().image()->isTemplate());
    outputState = 0;
    center.post(OVOutputDeviceMonitor::kFaceTimeEndedNotification);
    EXPECT_EQ(imageName(), "4_Normal");

    interrupted = true;
    center.post(OrvoDirector::kAudioEngineEffectInterruptedNotification);
    EXPECT_EQ(imageName(), "FaceTime_normal");
    interrupted = false;
    outputState = 3;
    center.post(OrvoDirector::kAudioEngineEffectInterruptionClearedNotification);
    EXPECT_EQ(imageName(), "orvo_expired_2");
    EXPECT_EQ(alternateName(), "orvo_expired_2");

    outputState = std::nullopt; // no system player: the output counts as usable
    level = std::numeric_limits<double>::quiet_NaN();
    center.post(OrvoDirector::kOutputDeviceSwitchNotification);
    EXPECT_EQ(imageName(), "orvo_expired_2") << "a level that is not a number keeps the images";
    level = 1.0;
    center.post(OrvoDirector::kOutputDeviceSwitchNotification);
    EXPECT_EQ(imageName(), "1_Normal");
}

TEST_F(StatusItemTest, EveryIconOfTheTableHasItsPicture) {
    for (const char* name : {"1_Normal", "2_Normal", "3_Normal", "4_Normal", "5_Normal", "1_Clicked", "2_Clicked",
                             "3_Clicked", "4_Clicked", "5_Clicked", "FaceTime_normal", "FaceTime_selected",
                             "AirPlay_normal", "AirPlay_selected", "orvo_expired_2", "remoteConnected"}) {
        const auto image = ui::Image::named(name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->size(), ui::Size(22, 16)) << name;
    }
}

// ---- Click.

TEST_F(StatusItemTest, AClickRechecksPlaybackThenOpensTheMenuOnlyWithSystemWideAccessAndNoModalWindow) {
    struct Case {
        const char* name;
        bool modal;
        OVDeviceAccessState access;
        bool menu;
        bool mainWindow;
    };
    const std::vector<Case> cases = {
        {"a modal window is up", true, OVDeviceAccessState::enabled, false, false},
        {"access granted", false, OVDeviceAccessState::enabled, true, false},
        {"microphone denied", false, OVDeviceAccessState::microphoneDenied, false, true},
        {"no virtual device", false, OVDeviceAccessState::driverUnavailable, false, true},
        {"never asked", false, OVDeviceAccessState::microphoneNotDetermined, false, true},
    };
    for (const Case& test : cases) {
        if (auto shown = router->getAppWindow()) {
            shown->orderOut();
        }
        events.clear();
        openedObject = nullptr;
        modal = test.modal;
        access = test.access;
        size_t itemsWhileOpen = 0;
        if (test.menu) {
            whileTracking([&] {
                events.push_back("menu");
                itemsWhileOpen = static_cast<size_t>(item->statusMenu()->numberOfItems());
                item->closeStatusView();
            });
        }
        item->togglePopover(&button());
        const std::vector<std::string> expected =
            test.menu ? std::vector<std::string>{"recheck", "opened", "menu"} : std::vector<std::string>{"recheck"};
        EXPECT_EQ(events, expected) << test.name;
        EXPECT_EQ(openedObject, test.menu ? item.get() : nullptr) << test.name;
        EXPECT_EQ(itemsWhileOpen, test.menu ? 1u : 0u) << test.name;
        EXPECT_EQ(item->statusMenu()->numberOfItems(), 0) << test.name << ": emptied when closed";
        EXPECT_EQ(router->isMainWindowVisible(), test.mainWindow) << test.name;
    }
}

TEST_F(StatusItemTest, EachOpeningMakesANewNormalStatusViewSizedForItsRowsThatTheMenuRefreshesAndTearsDown) {
    for (const bool contentSource : {false, true}) {
        contentSourceShown = contentSource;
        std::optional<ui::Size> open;
        whileTracking([&] {
            ASSERT_FALSE(made.empty());
            const auto& view = made.back();
            open = view->view()->frame().size;
            EXPECT_EQ(item->statusMenu()->itemAtIndex(0)->view(), view->view());
            EXPECT_EQ(item->statusMenu()->appearanceName(), ui::Appearance::kVibrantDark);
            EXPECT_EQ(item->statusMenu()->delegate(), item.get());
            item->closeStatusView();
        });
        item->togglePopover(&button());
        ASSERT_EQ(made.size(), contentSource ? 2u : 1u);
        const auto& view = made.back();
        EXPECT_EQ(item->statusViewController(), view) << "kept until the next opening";
        EXPECT_TRUE(view->isStatusMenu());
        EXPECT_EQ(view->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeNormal);
        EXPECT_EQ(view->delegate().lock().get(), static_cast<OVStatusViewControllerDelegate*>(item.get()));
        EXPECT_EQ(view->calls, (std::vector<std::string>{"setUpViewModels", "refreshLayout", "tearDown"}));
        // Built at the base height (and the content-source row), then the size the refresh told.
        EXPECT_EQ(open, ui::Size(OVStatusItemController::kMenuWidth, 410));
    }
    // The height the view had before the menu refreshed it.
    contentSourceShown = true;
    item->buildStatusMenu();
    EXPECT_EQ(made.back()->view()->frame().size, ui::Size(352, 285 + 78));
    contentSourceShown = false;
    item->buildStatusMenu();
    EXPECT_EQ(made.back()->view()->frame().size, ui::Size(352, 285));
    EXPECT_EQ(item->statusMenu()->numberOfItems(), 1) << "one item at most";
}

TEST(StatusItemMenuPlacementTest, TheMenuIsCentredUnderTheButtonFromItsFirstItemsViewWidth) {
    struct Case {
        ui::Rect button;
        double menuWidth;
        ui::Point location;
    };
    const std::vector<Case> cases = {
        {{0, 0, 24, 22}, 352, {12 - 176, 32}},
        {{5, 2, 30, 20}, 352, {20 - 176, 32}},
        {{0, 0, 24, 22}, 0, {12, 32}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(OVStatusItemController::menuLocation(test.button, test.menuWidth), test.location);
    }
    ui::Menu menu;
    EXPECT_EQ(OVStatusItemController::firstItemViewWidth(menu), 0.0) << "no item";
    menu.addItem(std::make_shared<ui::MenuItem>());
    EXPECT_EQ(OVStatusItemController::firstItemViewWidth(menu), 0.0) << "an item without a view";
    auto row = std::make_shared<ui::MenuItem>();
    row->setView(std::make_shared<ui::View>(ui::Rect{0, 0, 352, 300}));
    menu.insertItem(row, 0);
    EXPECT_EQ(OVStatusItemController::firstItemViewWidth(menu), 352.0);
}

// ---- Report.

TEST_F(StatusItemTest, ClosingTheMenuReportsTheSessionAsTheMenuNamesIt) {
    fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", true);
    intensity = 0.5;
    whileTracking([&] { item->closeStatusView(); });
    item->togglePopover(&button());
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].first, OVRouter::kStatusWindowSessionClosedEvent);
    const fnd::Dictionary& properties = tracked[0].second;
    EXPECT_EQ(properties.at("SystemWide Enabled State").stringValue(), "ON");
    EXPECT_EQ(properties.at("Orvo Effect State").stringValue(), "ON");
    EXPECT_EQ(properties.at("Soft Rendering State").stringValue(), "OFF");
    EXPECT_EQ(properties.at("Queue Shuffle State").stringValue(), "OFF");
    EXPECT_EQ(properties.at("EQ Type").stringValue(), "10 Band");
    EXPECT_TRUE(properties.at("Advanced Mode State").isBool());
    EXPECT_EQ(properties.at("Intesity Value").stringValue(), "0.500000");
    for (const char* key : {"Orvo Volume Level", "Controlled Boost State", "Queue Repeat State", "Vendor Name",
                            "System Volume Level", "HeadPhone Type", "EQ State", "Active Preset"}) {
        EXPECT_TRUE(properties.count(key)) << key;
    }
    // Every effect off (no audio system here): no names, and the main window's counts never appear.
    for (const char* key : {"Effect Name", "Effects Count", "EQ Constraint Slider Value"}) {
        EXPECT_FALSE(properties.count(key)) << key;
    }
}

TEST_F(StatusItemTest, NoReportLeavesWithoutTheApplicationBundleWhereItWasInstalled) {
    for (const std::optional<std::string>& location :
         std::vector<std::optional<std::string>>{std::nullopt, std::string(), home.path() + "/moved-away"}) {
        bundleLocation = location;
        item->reportStatusWindowSession();
    }
    EXPECT_TRUE(tracked.empty());
    bundleLocation = home.path();
    item->reportStatusWindowSession();
    EXPECT_EQ(tracked.size(), 1u);
    EXPECT_FALSE(tracked[0].second.count("Intesity Value")) << "3D surround off";
}

// ---- Phone badge.

TEST_F(StatusItemTest, OneBadgeStandsOverTheButtonBetweenConnectAndDisconnectWhateverTheNoticesCount) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(OVStatusItemController::kDeviceSessionDidDisconnectDevice);
    EXPECT_EQ(badges(), 0u) << "a disconnect without a badge does nothing";
    center.post(OVStatusItemController::kDeviceSessionDidConnectDevice);
    ASSERT_TRUE(item->remoteIndication());
    EXPECT_EQ(badges(), 1u);
    // Pinned to the button's four edges.
    const auto badge = item->remoteIndication();
    badge->superview()->layoutSubtreeIfNeeded();
    EXPECT_EQ(badge->superview()->convertRectToView(badge->frame(), nullptr),
              button().convertRectToView(button().bounds(), nullptr));
    center.post(OVStatusItemController::kDeviceSessionDidConnectDevice);
    EXPECT_EQ(badges(), 1u) << "a second connect keeps one badge";
    center.post(OVStatusItemController::kDeviceSessionDidDisconnectDevice);
    EXPECT_EQ(badges(), 0u);
    EXPECT_FALSE(item->remoteIndication());
}

// ---- Tray menu.

TEST_F(StatusItemTest, TheTraysMenuOpensTheWindowSwitchesTheEffectsAfterTheStoredStateAndQuits) {
    EXPECT_EQ(trayTitles(), (std::vector<std::string>{"Open Orvo 3D", "Effects On", "Quit"}));
    runTrayEntry("Effects On");
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey("kOrvoState"));
    EXPECT_EQ(trayTitles(), (std::vector<std::string>{"Open Orvo 3D", "Effects Off", "Quit"}));
    runTrayEntry("Effects Off");
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey("kOrvoState"));
    // Switched elsewhere (the menu's own button, a hotkey): the title follows.
    OVOrvoStateChangeAction(true).executeAction();
    EXPECT_EQ(trayTitles()[1], "Effects Off");

    EXPECT_FALSE(router->isMainWindowVisible());
    runTrayEntry("Open Orvo 3D");
    EXPECT_TRUE(router->isMainWindowVisible());
    runTrayEntry("Quit");
    EXPECT_EQ(events.back(), "quit");
}

} // namespace
