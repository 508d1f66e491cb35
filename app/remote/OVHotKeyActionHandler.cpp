/*
 * Turns a hotkey's list position into a change of the effects. At launch the hotkey handler is
 * initialized on a thread of its own, whose end queues ov_startHandling on the main queue, where
 * this object becomes the delegate. From then on handleAction checks for a modal window and for
 * the effects switch, runs one action and asks for feedback. The on/off states are read afresh at
 * each press, so changes made elsewhere are taken into account.
 */
#include "app/remote/OVHotKeyActionHandler.h"

#include "app/core/OVRouterBase.h"
#include "app/core/OVServiceLocator.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effects/OVVolumeBoostAction.h"
#include "app/effects/OVVolumeBoostByOffset.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/remote/OVActionFeedbackIndicator.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyHandler.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <thread>

namespace {

constexpr const char* kPresetChangeThroughHotkey = "PresetChangeThroughHotkey";

// The on/off state of an effect's setting in the active profile; off when there is none.
bool settingState(const char* identifier) {
    const auto store = OVEffectsEnvironment::currentSettingsStore();
    const auto record = store ? store->activeProfile() : nullptr;
    if (!record) {
        return false;
    }
    const std::optional<OVEffectsSetting> setting = OVOrvoProfile(record).settingWithIdentifier(identifier);
    // A setting missing from the profile also reads as off, so a toggle built on this asks for on.
    return setting && setting->state();
}

bool effectsOn() {
    return OVDefaults::sharedDefaults()->orvoState();
}

} // namespace

OVHotKeyActionHandler& OVHotKeyActionHandler::shared() {
    static OVHotKeyActionHandler handler;
    return handler;
}

void OVHotKeyActionHandler::beginActionHandling() {
    // The trust question may wait on the desktop's services; the launch goes on meanwhile.
    std::thread([this] {
        // The detached thread and its callback hold a bare this, and nothing joins the thread, so
        // the handler has to outlive the start. The instance from shared() does, being a function
        // static.
        OVHotkeyHandler::sharedHotKeyHandler()->initializeHotKeyState([this] { initializationDidEnd(); });
    }).detach();
}

void OVHotKeyActionHandler::initializationDidEnd() {
    fnd::DispatchQueue::main()->async([this] { ov_startHandling(); });
}

void OVHotKeyActionHandler::ov_startHandling() {
    OVHotkeyHandler* handler = OVHotkeyHandler::sharedHotKeyHandler();
    // Set before the hotkeys are registered, so the first press already finds its receiver.
    handler->setDelegate(this);
    handler->registerHotKeys(OVHotKeysDefaults::sharedHotkeyDefaults()->hotkeyState());
}

bool OVHotKeyActionHandler::isModalWindowShown() const {
    if (modalWindowQuery_) {
        return modalWindowQuery_();
    }
    return ui::Application::shared().modalWindow() != nullptr;
}

void OVHotKeyActionHandler::handleAction(int64_t action) {
    // Stands before the switch so that a modal window also blocks opening the window and the power
    // switch.
    if (isModalWindowShown()) {
        return;
    }
    using Defaults = OVHotKeysDefaults;
    // This first switch finishes the two actions that work with the effects off, lets six others
    // on to the effects check and drops the rest. A new action that needs the effects must be
    // listed in both switches: missing here it does nothing, missing in the second it ends without
    // effect or feedback.
    switch (action) {
    case Defaults::EHotKeyActionOpenWindow:
        ov_handleOpenOrvoWindowAction();
        return;
    case Defaults::EHotKeyActionPowerState:
        ov_orvoOnOffStateChange();
        ov_showFeedbackUI(action);
        return;
    case Defaults::EHotKeyActionBoostLevelUp:
    case Defaults::EHotKeyActionBoostLevelDown:
    case Defaults::EHotKeyActionVolumeBoostState:
    case Defaults::EHotKeyActionEqualizerState:
    case Defaults::EHotKeyActionEqualizerPreset:
    case Defaults::EHotKeyAction3DState:
        break;
    default:
        // Auto-repeats and positions past the list.
        return;
    }
    if (!effectsOn()) {
        return;
    }
    switch (action) {
    case Defaults::EHotKeyActionBoostLevelUp:
        ov_changeGainBy(true);
        break;
    case Defaults::EHotKeyActionBoostLevelDown:
        ov_changeGainBy(false);
        break;
    case Defaults::EHotKeyActionVolumeBoostState:
        changeOrvoVolumeState();
        break;
    case Defaults::EHotKeyActionEqualizerState:
        changeEqualizerState();
        break;
    case Defaults::EHotKeyActionEqualizerPreset:
        ov_changeEqualizerPreset();
        break;
    case Defaults::EHotKeyAction3DState:
        ov_3DStateChange();
        break;
    default:
        return;
    }
    // Asked for after the action has run, so the feedback follows the change.
    ov_showFeedbackUI(action);
}

void OVHotKeyActionHandler::ov_changeGainBy(bool up) {
    // A step in either direction switches an inactive booster on first, so one press can run two
    // actions: the switch, then the offset.
    if (!settingState(oveffects::kGainLiftIdentifier)) {
        OVVolumeBoostAction(true).execute();
    }
    OVVolumeBoostByOffset(up).execute();
}

void OVHotKeyActionHandler::changeOrvoVolumeState() {
    OVVolumeBoostAction(!settingState(oveffects::kGainLiftIdentifier)).execute();
}

void OVHotKeyActionHandler::changeEqualizerState() {
    OVEQStateChangeAction(!settingState(oveffects::kEqualizerIdentifier)).execute();
}

void OVHotKeyActionHandler::ov_changeEqualizerPreset() {
    // The temporary preset is cleared and the notice posted before the move, so observers hear of
    // the hotkey before the next preset becomes active.
    OVEqualizerVM().clearTempPreset();
    fnd::NotificationCenter::defaultCenter().post(kPresetChangeThroughHotkey, this);
    OVEQPresetChangeAction().moveToNextPreset();
}

void OVHotKeyActionHandler::ov_handleOpenOrvoWindowAction() {
    OVRouterBase::shared().showMainWindow();
}

void OVHotKeyActionHandler::ov_3DStateChange() {
    // The identifier is used twice, to read the old state and to name the setting to change; both
    // must be the same.
    OVEffectsStateAction(!settingState(oveffects::kSurroundSoundIdentifier), oveffects::kSurroundSoundIdentifier)
        .execute();
}

void OVHotKeyActionHandler::ov_orvoOnOffStateChange() {
    // The main switch is read from the defaults, not from the active profile like the single
    // effects.
    OVOrvoStateChangeAction(!effectsOn()).execute();
}

void OVHotKeyActionHandler::ov_showFeedbackUI(int64_t actionType) {
    // Without an indicator the action has still been carried out; only the feedback is left out.
    if (const auto indicator = OVServiceLocator::sharedServiceLocator().actionFeedbackIndication()) {
        indicator->showFeedbackWithActionType(actionType, OVActionFeedbackIndicator::kDisplayModeUserSetting);
    }
}
