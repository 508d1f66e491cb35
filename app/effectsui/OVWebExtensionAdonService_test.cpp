/*
 * Plays whole runs of the program against an effects world: a link is opened through the
 * application, or its pairs are stored in the user defaults, and a delegate holding only this
 * service brings it to the service. Results are read from the action events in their order, the
 * product's stored switch, the active profile and preset, and a volume panel that records driver
 * prompts. A test arranges the starting state, makes a run with newRun, launches it, and calls
 * settle before it looks for surround, which may still be queued on the main queue.
 */
#include "app/effectsui/OVWebExtensionAdonService.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVWebExtensionCallbackFilter.h"
#include "app/core/PluggableApplicationDelegate.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVTitleBarViewController.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Events = std::vector<int64_t>;
// The numbers under which the effects world lists executed actions; comparing whole lists checks
// the order as well as the set.
constexpr int64_t kProduct = 14;
constexpr int64_t kEqualizer = 1;
constexpr int64_t kPreset = 7;
constexpr int64_t kEffects = 3;
constexpr const char* kStoredKey = PluggableApplicationDelegate::kWebExtensionCallbackInfoKey;

// The volume panel registered as "OVGainLift": it records every driver prompt and keeps the completion.
class RecordingVolumePanel : public OVVolumeBoostPanel {
public:
    void loadView() override { setView(std::make_shared<ui::View>(ui::Rect{0, 0, 300, 100})); }
    // Keeps the answer open, so that a test can look at the state while the prompt is pending and
    // then play the user's choice.
    void enableSystemwidePlaybackWithCompletion(std::function<void(bool)> completion) override {
        completions.push_back(std::move(completion));
    }
    std::vector<std::function<void(bool)>> completions;
};

// Hands out the very instance the fixture holds, so a test can question the service that was
// launched.
class Delegate : public PluggableApplicationDelegate {
public:
    explicit Delegate(std::shared_ptr<ApplicationService> service) : service_(std::move(service)) {}
    ServiceList services() override { return {service_}; }

private:
    std::shared_ptr<ApplicationService> service_;
};

// How a callback reaches the service.
enum class Road {
    // Opened while the program runs: the delegate hands it to the inter-application notifications.
    Running,
    // Opened before the service started: the delegate keeps it and the service replays it.
    Pending,
    // Stored by an earlier run: the delegate loads it at launch.
    Stored,
};

// The query's pairs as a page would have them stored, extra keys and all.
fnd::Dictionary rawPairs(const std::string& query) {
    fnd::Dictionary pairs;
    // For "3D=on&eq=Movie" the first piece ends at 5 and the next starts at 6; that one ends at
    // the size, 14, so start becomes 15 and the loop stops.
    for (size_t start = 0; start <= query.size();) {
        // The last piece has no '&' after it; without the clamp, end + 1 would wrap to 0 and the
        // loop would start over.
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string piece = query.substr(start, end - start);
        // Splits at the first '=', so a value may hold more of them; a piece without one is
        // skipped, and a repeated key keeps its last value.
        if (const size_t equals = piece.find('='); equals != std::string::npos) {
            pairs.insert_or_assign(piece.substr(0, equals), fnd::Value(piece.substr(equals + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

class OVWebExtensionAdonServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The router takes its volume panel from this scene, which is how volumePanel() gets at
        // the recorded prompts.
        ui::Storyboard::registerStoryboard("OVGainLift", [](ui::Storyboard& board) {
            board.addScene("OVGainLift", [](ui::Storyboard&) { return std::make_shared<RecordingVolumePanel>(); });
            board.setInitialScene("OVGainLift");
        });
        OVMainViewController::registerClass();
        OVTitleBarViewController::registerStoryboard();
        router = OVMainWindowStartup::install();
        OVRouter::AudioSide side;
        side.accessState = [] { return OVDeviceAccessState::enabled; };
        router->setAudioSide(side);
        router->setStatusBar(&bar);
        fnd::Value gains = fnd::Value::dictionary();
        for (int band = 0; band < 31; ++band) {
            gains.set(std::to_string(band), 2.0);
        }
        // The identifier the service asks for. Without this preset the equalizer would still go
        // on, but no preset change would follow.
        world.effects().presets().installPreset(fnd::Value{{"PresetIdentifier", "Preset_08"},
                                                           {"PresetName", "Movie"},
                                                           {"PresetVersion", "1"},
                                                           {"PresetGainList", fnd::Value{{"CommonPresetValues", gains}}}},
                                                OVEQPresetType::factory);
    }
    void TearDown() override {
        // The application was given a plain pointer, so it must let go before the delegate is
        // destroyed.
        ui::Application::shared().setDelegate(nullptr);
        delegate.reset();
        if (const auto window = router->getAppWindow()) {
            window->orderOut();
        }
        router.reset();
        OVRouterBase::setShared(nullptr);
    }

    // A new run of the program: its delegate and its one service, not launched yet.
    void newRun() {
        // Detached first, because the old delegate is destroyed when the new one is assigned
        // below. The old service goes with it and removes its observer, so only the new service
        // hears the next link, and its once-per-run prompt is unused.
        ui::Application::shared().setDelegate(nullptr);
        // Reads the fixture's flag at each call, so a test may change it between runs.
        service = std::make_shared<OVWebExtensionAdonService>(
            OVWebExtensionAdonService::Sources{[this] { return driverInPlace; }});
        delegate = std::make_unique<Delegate>(service);
        ui::Application::shared().setDelegate(delegate.get());
    }
    void launch() { delegate->applicationDidFinishLaunching({}); }
    void open(const std::string& url) { ui::Application::shared().openURLs({url}); }
    // Runs what the main queue holds (the deferred surround step).
    void settle() {
        // The service queues surround once; the further turns run whatever an earlier one may have
        // queued.
        for (int turn = 0; turn < 3; ++turn) {
            fnd::RunLoop::main().runOnce();
        }
    }

    void deliver(Road road, const std::string& url) {
        newRun();
        switch (road) {
        case Road::Running:
            launch();
            open(url);
            break;
        case Road::Pending:
            open(url);
            launch();
            break;
        case Road::Stored:
            // Must be in place before the launch that loads it. The text after '?' is stored
            // unfiltered; without a '?', npos + 1 wraps to 0 and the whole URL would be split.
            fnd::UserDefaults::standardUserDefaults()->setDictionary(kStoredKey, rawPairs(url.substr(url.find('?') + 1)));
            launch();
            break;
        }
        settle();
    }

    // The state before a callback: the product, the equalizer and 3D surround, the active preset.
    void arrange(bool on) {
        // Written straight to the defaults, whereas the equalizer and the preset below go through
        // real actions. Clearing the posted events at the end leaves only what the link causes.
        // When off, another preset is active, so that the movie preset is a real change.
        fnd::UserDefaults::standardUserDefaults()->setBool(OVOrvoStateChangeAction::kOrvoStateKey, on);
        OVEQStateChangeAction(on).execute();
        world.setEffect(oveffects::kSurroundSoundIdentifier, on);
        auto preset = world.effects().presets().presetWithIdentifier(on ? "Preset_08" : "device01");
        OVEQPresetChangeAction(preset).execute();
        world.effects().clearPosted();
    }
    bool productOn() { return fnd::UserDefaults::standardUserDefaults()->boolForKey(OVOrvoStateChangeAction::kOrvoStateKey); }
    // A profile without an equalizer setting counts as off, just as in the service's own check.
    bool equalizerOn() {
        auto setting = OVOrvoProfile(world.effects().store().activeProfile())
                           .settingWithIdentifier(oveffects::kEqualizerIdentifier);
        return setting && setting->state();
    }
    bool surroundOn() { return OVEffectsVM(OVEffectsUIServices::shared().viewModels).effect3DState(); }
    std::string activePreset() { return world.effects().store().activePresetIdentifier(); }
    RecordingVolumePanel* volumePanel() {
        return dynamic_cast<RecordingVolumePanel*>(router->volumeBoostViewController().get());
    }

    // Members are destroyed in reverse order, so the world and the status bar outlive the router
    // that uses them, and driverInPlace outlives the service that reads it.
    effectsuitest::EffectsPanelWorld world;
    ui::StatusBar bar{false};
    std::shared_ptr<OVRouter> router;
    bool driverInPlace = true;
    std::shared_ptr<OVWebExtensionAdonService> service;
    std::unique_ptr<Delegate> delegate;
};

TEST_F(OVWebExtensionAdonServiceTest, EveryRoadAppliesOnlyTheRequestsInOrder) {
    struct Case {
        const char* query;
        bool startOn;
        Events events;
        bool equalizer;
        bool surround;
        const char* preset;
    };
    // From everything off, the full link runs four actions, surround last. "3D=ON&eq=movie" has
    // the wrong letter case, so nothing is left after filtering and even the product stays off.
    // With everything on already, no action runs at all. Unknown keys such as token and install
    // are dropped while the 3D beside them still counts.
    const Case cases[] = {
        {"3D=on&eq=Movie", false, {kProduct, kEqualizer, kPreset, kEffects}, true, true, "Preset_08"},
        {"3D=on", false, {kProduct, kEffects}, false, true, "device01"},
        {"eq=Movie", false, {kProduct, kEqualizer, kPreset}, true, false, "Preset_08"},
        {"3D=ON&eq=movie", false, {}, false, false, "device01"},
        {"3D=on&eq=Movie", true, {}, true, true, "Preset_08"},
        {"token=secret&3D=on&install=driver", false, {kProduct, kEffects}, false, true, "device01"},
    };
    for (Road road : {Road::Running, Road::Pending, Road::Stored}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.query) + " road " + std::to_string(static_cast<int>(road)));
            // Comes before the delivery because a pending or stored link already acts during the
            // launch.
            arrange(c.startOn);
            deliver(road, std::string("ltOrvo3D://enableSettings?") + c.query);
            EXPECT_EQ(world.effects().events(), c.events);
            // On if it started on or if anything was applied; a link that asks for nothing must
            // not switch it on.
            EXPECT_EQ(productOn(), c.startOn || !c.events.empty());
            EXPECT_EQ(equalizerOn(), c.equalizer);
            EXPECT_EQ(surroundOn(), c.surround);
            EXPECT_EQ(activePreset(), c.preset);
            // A callback left with the delegate or in the defaults could be applied a second time.
            EXPECT_TRUE(delegate->webExtensionCallbackInfo().empty());
            EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object(kStoredKey).isNull());
            EXPECT_FALSE(service->hasOfferedDriverInstallation());
        }
    }
}

TEST_F(OVWebExtensionAdonServiceTest, SurroundWaitsOneMainQueueTurnAfterTheEqualizerWentOn) {
    arrange(false);
    newRun();
    launch();
    open("ltOrvo3D://enableSettings?3D=on&eq=Movie");
    // The link is handled inside open() and no main queue turn has run since, so only the surround
    // step is outstanding.
    EXPECT_EQ(world.effects().events(), (Events{kProduct, kEqualizer, kPreset}));
    EXPECT_FALSE(surroundOn());
    settle();
    EXPECT_EQ(world.effects().events(), (Events{kProduct, kEqualizer, kPreset, kEffects}));
}

TEST_F(OVWebExtensionAdonServiceTest, WithoutSystemWidePlaybackOnlyAMissingDriverIsOfferedOnce) {
    arrange(false);
    world.systemwidePossible = false;
    const std::string callback = "ltOrvo3D://enableSettings?3D=on&eq=Movie&token=secret";

    // The driver is in place: something else stops system-wide playback, and the callback is dropped.
    newRun();
    launch();
    open(callback);
    // Asking for the driver is the only reason to bring the window up, so a dropped callback
    // leaves it hidden.
    EXPECT_FALSE(router->isMainWindowVisible());
    EXPECT_FALSE(service->hasOfferedDriverInstallation());

    // A run whose prompt is declined, then a run whose prompt is accepted; a prompt at most once per run.
    driverInPlace = false;
    // The declined run has to come first: an accepted prompt leaves the callback stored, and the
    // following launch would replay it.
    for (bool accept : {false, true}) {
        newRun();
        launch();
        open(callback);
        // Finds the prompt already offered in this run, so it adds no completion and does not
        // replace the first link's parameters.
        open("ltOrvo3D://enableSettings?eq=Movie");
        EXPECT_TRUE(router->isMainWindowVisible());
        ASSERT_TRUE(volumePanel());
        ASSERT_EQ(volumePanel()->completions.size(), 1u);
        EXPECT_TRUE(world.effects().events().empty()) << "a callback installs and applies nothing by itself";
        // Until the user answers, nothing is stored for the next launch.
        EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object(kStoredKey).isNull());
        volumePanel()->completions.front()(accept);
        EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->object(kStoredKey).isNull(), !accept);
        // The router and its panel live on across runs, so an old completion would upset the next
        // run's count of one.
        volumePanel()->completions.clear();
    }
    // Both keys come from the first link; its token was filtered out before the prompt was
    // offered.
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->object(kStoredKey),
              fnd::Value(fnd::Dictionary{{"3D", "on"}, {"eq", "Movie"}}));

    // The next launch, with the driver installed, applies it and removes it.
    driverInPlace = true;
    // This flag is what lets the settings apply; the service asks about the driver only when
    // system-wide playback is not possible.
    world.systemwidePossible = true;
    newRun();
    launch();
    settle();
    // Nothing was applied in the earlier runs, so the replay starts from everything off and runs
    // all four actions.
    EXPECT_EQ(world.effects().events(), (Events{kProduct, kEqualizer, kPreset, kEffects}));
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object(kStoredKey).isNull());
    EXPECT_FALSE(service->hasOfferedDriverInstallation());
}

TEST_F(OVWebExtensionAdonServiceTest, TheProgramsServiceListMakesItByName) {
    // Has to be set before the delegate is asked for its services, or the name would not lead to
    // this class.
    AppDelegate::setServiceFactory(OVWebExtensionAdonService::kServiceName, &OVWebExtensionAdonService::make);
    AppDelegate app;
    bool found = false;
    for (const auto& entry : app.services()) {
        // The list holds base pointers; the cast gives null for any other service, and one match
        // is enough.
        found = found || dynamic_cast<OVWebExtensionAdonService*>(entry.get()) != nullptr;
    }
    // A failed EXPECT lets the test go on, so the factories below are reset either way and do not
    // carry over into later tests.
    EXPECT_TRUE(found);
    AppDelegate::resetServiceFactories();
}

} // namespace
