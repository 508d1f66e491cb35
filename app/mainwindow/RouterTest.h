#pragma once

// The router with its panels' stand-ins, a recording player and a scripted audio side, on a manual clock: the fixture
// that the router's tests share.

#include "app/core/OVCoreEnvironment.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVBrowserStandIn.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVPanelStandIn.h"
#include "app/mainwindow/OVPlaceholderMainContent.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Storyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace routertest {

inline std::shared_ptr<fnd::UserDefaults> defaults() {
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
    // Completes before returning, with the result preset in `importSucceeds`. The identifier is
    // recorded first, so the completion already finds it in `imported`, even for an import that is
    // made to fail.
    void importOpenedItem(const OVMediaItemRef& item, std::function<void(bool)> completion) override {
        imported.push_back(item.identifier);
        completion(importSucceeds);
    }
    void playOpenedItem(const OVMediaItemRef& item) override { calls.push_back("playOpened:" + item.identifier); }
    // Turns each URL into one item that carries the URL in both of its fields, in the order given
    // and with duplicates kept. The completion runs at once and gets a list, possibly empty, but
    // never `nullopt`.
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
        // A notice shown without a device is recorded as device 0; it still counts as shown.
        device = id.value_or(0);
        ++shows;
        visible = true;
    }
    // Leaves `device` and `shows` alone, so a test can still check them after the notice is gone.
    void hideNotice() override { visible = false; }

    uint32_t device = 0;
    int shows = 0;
    bool visible = false;
};

// A permission notice that shows nothing and counts the requests to do so.
class CountingPermissionNotice : public OVPermissionNotice {
public:
    void showUI() override { ++shows; }
    int shows = 0;
};

inline void registerStandInPanels() {
    // Fresh stand-ins for every test, whatever an earlier test in this process registered.
    const auto panel = [](const std::string& name, auto made) {
        // The storyboard and its one scene share a name. `made` is copied into both closures
        // because they run later, when the router asks for the panel, and it builds a new object
        // on each call.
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
        // The inner lambda needs its own copy of the name, since it runs after this loop has
        // ended.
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
    // The browser is looked up by class name, not through a storyboard, so it needs a separate
    // registration.
    ui::ClassRegistry::registerClass("OVMusicBrowserController", [] { return std::make_shared<OVBrowserStandIn>(); });
}

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVRouterEnvironment::reset();
        registerStandInPanels();
        player = std::make_shared<RecordingPlayer>();
        // Every lookup returns this one recorder, so calls made by the router show up in the
        // test's `player`. It is registered before the router is installed.
        ui::ClassRegistry::registerClass("OVPlayerVM", [player = player] { return player; });
        router = OVRouter::install();
        OVRouter::AudioSide side;
        // The callbacks capture `this` and read the fields when called, so a change made in the
        // middle of a test takes effect at the next query.
        side.accessState = [this] { return access; };
        side.requestAccess = [this](std::function<void(bool)> completion) {
            events.push_back("ask");
            // Nobody answers yet: the test plays the user by calling `pendingAnswer(true)` or
            // `pendingAnswer(false)`. A second request replaces a parked one.
            pendingAnswer = std::move(completion);
        };
        side.activeDeviceId = [this] { return activeDevice; };
        side.outputDeviceState = [this](hal::ObjectID) { return outputState; };
        side.defaultOutputDevice = [this] { return defaultOutput; };
        // Differs from 7, the initial active and default device, so the virtual device isn't in
        // use at the start.
        side.virtualDeviceId = [] { return hal::ObjectID{99}; };
        // Ignores the ID it is given. A test that sets `activeDevice` to 99 must set
        // `activeIsVirtual` as well.
        side.isVirtualOutputDevice = [this](hal::ObjectID) { return activeIsVirtual; };
        side.isSystemWideEnabled = [this] { return systemWideOn; };
        router->setAudioSide(side);
        router->setStatusBar(&bar);
        // Lies inside the test's own home, where this fixture creates no such file, so a driver
        // installed on the machine doesn't affect the result.
        router->setOutsideDriverPath(home.path() + "/no-such-driver");
        router->setCloseAnimation([this](const std::shared_ptr<ui::Window>&, ui::Rect destination, double duration,
                                         std::function<void()> completion) {
            genieDestinations.push_back(destination);
            genieDurations.push_back(duration);
            // No animation runs. The close stays unfinished until the test calls `pendingGenie`,
            // which allows checks on the state in between.
            pendingGenie = std::move(completion);
        });
        OVSessionStateReport::Sources sources;
        // Fixed values, so a test can compare a session report with known numbers and names.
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
        // Clears just the shared reference; the fixture's `router` member holds the object until
        // the fixture itself is destroyed.
        OVRouterBase::setShared(nullptr);
    }

    // Runs the main queue's pending blocks (bounded).
    void settle() {
        // Several passes let a block that queues another one get that one run too, while the limit
        // keeps blocks that requeue themselves from hanging the test.
        for (int pass = 0; pass < 5; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }

    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    // Declared before `router`, and therefore destroyed after it: the router is handed a plain
    // pointer to this bar.
    ui::StatusBar bar{false};
    std::shared_ptr<RecordingPlayer> player;
    std::shared_ptr<OVRouter> router;
    OVDeviceAccessState access = OVDeviceAccessState::enabled;
    std::function<void(bool)> pendingAnswer;
    hal::ObjectID activeDevice = 7;
    // Empty at first, which means that no state is reported for the output device.
    std::optional<int64_t> outputState;
    hal::ObjectID defaultOutput = 7;
    bool activeIsVirtual = false;
    bool systemWideOn = true;
    std::vector<std::string> events;
    // Grows together with `genieDurations`: entries at the same index belong to the same close.
    std::vector<ui::Rect> genieDestinations;
    std::vector<double> genieDurations;
    std::function<void()> pendingGenie;
    std::vector<std::pair<int64_t, fnd::Dictionary>> tracked;
};

// Keeps the report's own iteration order and drops the values, so a test can check which keys are
// present and how they are ordered.
inline std::vector<std::string> keysOf(const OVSessionReport& report) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : report) {
        keys.push_back(key);
    }
    return keys;
}

} // namespace routertest
