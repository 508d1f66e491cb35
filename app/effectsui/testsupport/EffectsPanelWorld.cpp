/*
 * Sets up the process-wide state an effects panel needs, shows the panel in its own window and
 * changes effects on a test's behalf. The constructor builds the core and effects homes, installs
 * services whose answers come from this object's fields, and starts recording notifications. Tests
 * then set state, call showPanel and render, and read back the recorded values. Services and
 * observers point back at this object, so the destructor withdraws them before the homes go.
 */
#include "app/effectsui/testsupport/EffectsPanelWorld.h"

#include "app/core/OVServiceFinder.h"
#include "app/core/OVServiceLocator.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsSetting.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVEffectsValueAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectsui/OVEffectsUIStartup.h"
#include "app/effectsui/OVEffectsViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace effectsuitest {

namespace {

constexpr const char* kSurround = "com.lumentide.orvo3d.surroundSound";

} // namespace

// Members are built in declaration order: the manual clock is in place before the core home, and
// the core home before the effects home.
EffectsPanelWorld::EffectsPanelWorld()
    : core_(std::make_unique<core::test::CoreTestHome>()), effects_(std::make_unique<effectstest::ActionsTestHome>()) {
    // The program's own bundle beside the build (pictures and texts); the settings were made from the empty one.
    const std::string bundle =
        fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
        "/share/orvo3d";
    // The bundle is sought two levels above the executable: /build/tests/run gives
    // /build/share/orvo3d. If that directory does not exist, the environment variable is left as
    // it was.
    if (fnd::FileSystem::isDirectory(bundle)) {
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
    }
    // Eight entries, from Ctrl+Alt+0 to Ctrl+Alt+7.
    for (int entry = 0; entry < 8; ++entry) {
        hotKeys.push_back(fnd::Value{{"ShortCutString", "Ctrl+Alt+" + std::to_string(entry)}});
    }
    // Two channels, matching the left and right peaks that setLevels feeds by index.
    OVServiceLocator::sharedServiceLocator().serviceFinder().startAudioLevelMonitoringWith(2);
    OVEffectsUIStartup::install(services());
    if (OVSurroundEffect* surround = surroundEffect()) {
        surround->setEnableSpatialSurround(true);
        // Mode 1 goes first so that the effect ends in mode 0. The speakers are switched on under
        // each mode in turn, channels 0 to 8 inclusive.
        for (int64_t mode : {1, 0}) {
            surround->applySurroundMode(mode);
            for (uint32_t channel = 0; channel <= 8; ++channel) {
                surround->setParameterState(true, channel);
            }
        }
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name :
         {OVEffectsViewController::kFXSelectionNotification, OVEffectsViewController::kUnsupportedFXClickNotification,
          OVEffectsViewController::kSurroundTypeFXSupportStateChangedNotification, "OVActionExecutedNotification"}) {
        // Registered last, so notifications posted by the setup above are not recorded. The
        // callback captures this, and the stored observations are what the destructor drops to end
        // it.
        observations_.push_back(center.addObserver(name, nullptr, nullptr, [this](const auto& notification) {
            posted_.push_back(Posted{notification.name, notification.userInfo});
        }));
    }
}

// The order matters: observers go first so that closing the window records nothing, then the
// window, then the shared services whose lambdas capture this. The effects home is released before
// the core home, the reverse of how they were made.
EffectsPanelWorld::~EffectsPanelWorld() {
    observations_.clear();
    closeWindow();
    OVEffectsUIServices::setShared({});
    effects_.reset();
    core_.reset();
}

// The lambdas read the fields at the moment of the call, so a test can change an answer while the
// panel is already on screen. They capture this and must not be called after the world is gone.
OVEffectsUIServices EffectsPanelWorld::services() {
    OVEffectsUIServices services;
    services.isEffectsInterrupted = [this] { return interrupted; };
    services.showInterruptNotice = [this] { ++interruptNotices; };
    services.shouldEnableSystemwidePlayback = [this] { return systemwidePossible; };
    services.switchSystemPlayerSurroundMode = [this](int64_t mode) {
        // Without a system player the switch reports failure and is not recorded, so
        // surroundModeSwitches lists accepted switches only.
        if (!hasSystemPlayer) {
            return false;
        }
        surroundModeSwitches.push_back(mode);
        return true;
    };
    services.defaultHotKeysList = [this] { return hotKeys; };
    services.viewModels.currentMacModelName = [this] { return macModel; };
    return services;
}

// A window from an earlier call is closed first, so the world has at most one. Layout is done
// before returning, so the caller can measure views at once. The panel is shared with the window
// and stays alive for as long as the caller holds it.
std::shared_ptr<OVEffectsViewController> EffectsPanelWorld::showPanel() {
    closeWindow();
    auto panel = std::dynamic_pointer_cast<OVEffectsViewController>(
        ui::Storyboard::storyboardWithName(OVEffectsViewController::kStoryboardName)->instantiateInitialController());
    window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, kPanelWidth, kPanelHeight}, ui::Window::kBorderless);
    window_->setContentViewController(panel);
    window_->orderFront();
    panel->view()->layoutSubtreeIfNeeded();
    return panel;
}

// Does nothing when there is no window, which lets showPanel and the destructor call it
// unconditionally. The controller is detached before the window is released, since the caller may
// still hold the panel.
void EffectsPanelWorld::closeWindow() {
    if (window_) {
        window_->orderOut();
        window_->setContentViewController(nullptr);
        window_.reset();
    }
}

// Needs a window from showPanel that has not been closed. Layout comes before drawing so that the
// picture shows changes made since the last pass.
ui::Window& EffectsPanelWorld::render() {
    window_->contentView()->layoutSubtreeIfNeeded();
    window_->display();
    return *window_;
}

// A cast to a reference: with any other window server it throws std::bad_cast and does not return
// null.
ui::HeadlessWindowServer& EffectsPanelWorld::headless() {
    return dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
}

ui::Point EffectsPanelWorld::centreInWindow(const ui::View& view) {
    const ui::Rect frame = view.convertRectToView(view.bounds(), nullptr);
    return {frame.midX(), frame.midY()};
}

void EffectsPanelWorld::setEffect(const std::string& identifier, bool on) {
    OVEffectsStateAction action(on, identifier);
    action.execute();
}

void EffectsPanelWorld::setValue(const std::string& identifier, float value) {
    OVEffectsValueAction action(value, identifier);
    action.execute();
}

// The mode is applied before the on/off action runs, so the effect is already in the wanted mode
// when it is switched on. When no surround effect is active, only the action runs.
void EffectsPanelWorld::setSurround(bool on, int64_t mode) {
    if (OVSurroundEffect* surround = surroundEffect()) {
        surround->setEnableSpatialSurround(true);
        surround->applySurroundMode(mode);
    }
    setEffect(kSurround, on);
}

void EffectsPanelWorld::setSpeaker(uint32_t channel, bool on) {
    if (OVSurroundEffect* surround = surroundEffect()) {
        surround->setParameterState(on, channel);
    }
}

// Replaces the whole list, so an empty vector clears it. An identifier without an active OVEffect,
// or an effect without a setting, is skipped silently.
void EffectsPanelWorld::setExclusive(const std::string& identifier, const std::vector<std::string>& exclusive) {
    auto* effect = dynamic_cast<OVEffect*>(OVAction::activeEffect(identifier));
    if (!effect || !effect->effectSetting()) {
        return;
    }
    fnd::Array list;
    for (const std::string& name : exclusive) {
        list.push_back(fnd::Value(name));
    }
    effect->effectSetting()->setting()->setValue("exclusiveEffects", fnd::Value(list));
}

void EffectsPanelWorld::setSupported(const std::string& identifier, bool supported) {
    if (OVAudioFilter* effect = OVAction::activeEffect(identifier)) {
        effect->setSupportedWithState(supported);
    }
}

void EffectsPanelWorld::setLevels(float leftPeak, float rightPeak) {
    const auto& meters = OVServiceLocator::sharedServiceLocator().serviceFinder().audioLevelMeters();
    const float peaks[] = {leftPeak, rightPeak};
    for (size_t channel = 0; channel < meters.size() && channel < 2; ++channel) {
        std::vector<float> samples(512);
        for (size_t i = 0; i < samples.size(); ++i) {
            // One cycle takes 64 samples, so the 512 hold eight whole cycles. The crest falls on a
            // sample: at i = 16 the sine is 1, and a peak of 0.4 gives 0.4.
            samples[i] = peaks[channel] * static_cast<float>(std::sin(2.0 * M_PI * static_cast<double>(i) / 64.0));
        }
        meters[channel]->updateDBLevel(samples.data(), static_cast<uint32_t>(samples.size()));
    }
}

// Null when nothing is active under the identifier or the active filter is of another type; the
// callers here test for it.
OVSurroundEffect* EffectsPanelWorld::surroundEffect() {
    return dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(kSurround));
}

} // namespace effectsuitest
