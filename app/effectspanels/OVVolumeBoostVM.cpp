/*
 * Turns requests to change the boost into actions, and the notifications of finished actions into
 * events for one owner. The setters don't call the callback themselves: the owner hears of a
 * change when the action's notification arrives in actionEvent. A reload of the booster's device
 * profile comes in by a second path, which also sends the level and its bounds to a connected
 * remote.
 */
#include "app/effectspanels/OVVolumeBoostVM.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectsPlayer.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/NotificationCenter.h"

OVVolumeBoostVM::OVVolumeBoostVM(OVEffectsPanelsServices services) : services_(std::move(services)) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, kActionExecutedNotification, nullptr,
                       [this](const fnd::NotificationCenter::Notification& n) { actionEvent(n.userInfo); });
    center.addObserver(this, oveffects::kDeviceProfileUpdatedNotification, nullptr,
                       [this](const fnd::NotificationCenter::Notification& n) { deviceProfileChanged(n.userInfo); });
}

OVVolumeBoostVM::~OVVolumeBoostVM() {
    // Both observers were registered under this, so one call drops them. Their lambdas hold a raw
    // this, and a later post would otherwise call into a destroyed model.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVVolumeBoostVM::setValueChangeCallback(std::function<void(OVVolumeBoostVMEvent)> callback) {
    // An empty function becomes a no-op, because notify() calls without checking and calling an
    // empty std::function throws.
    valueChangeCallback_ = callback ? std::move(callback) : [](OVVolumeBoostVMEvent) {};
}

OVGainLift* OVVolumeBoostVM::gainLift() const {
    OrvoAudioSystem* system = services_.currentAudioSystem();
    return system ? system->activeList().gainLift().get() : nullptr;
}

double OVVolumeBoostVM::volumeLevel() const {
    const OVGainLift* model = gainLift();
    if (!model || !model->effectSetting()) {
        return 1.0;
    }
    // Rounded through float, the precision setVolumeLevel sends: a stored 1.1 reads as about
    // 1.10000002, while 2.5 stays exact.
    return static_cast<double>(static_cast<float>(model->effectSetting()->settingValueForKey("0").doubleValue()));
}

bool OVVolumeBoostVM::volumeBoostState() const {
    const OVGainLift* model = gainLift();
    return model && model->effectSetting() && model->effectSetting()->state();
}

float OVVolumeBoostVM::maximumVolumeLevel() const {
    const OVGainLift* model = gainLift();
    return model ? model->maximumValue() : 1.0f;
}

float OVVolumeBoostVM::minimumVolumeLevel() const {
    const OVGainLift* model = gainLift();
    return model ? model->minimumValue() : 1.0f;
}

void OVVolumeBoostVM::setVolumeLevel(double level) {
    // Narrowed before the comparison with 1, so 1.00000001 becomes exactly 1 and switches the
    // boost off. Nothing is clamped here.
    const auto volume = static_cast<float>(level);
    services_.changeVolume(volume, this);
    if (volume == 1.0f) {
        setVolumeBoostState(false);
    } else if (!volumeBoostState()) {
        setVolumeBoostState(true);
    }
}

void OVVolumeBoostVM::setVolumeBoostState(bool on) {
    services_.switchVolumeBoost(on, this);
}

void OVVolumeBoostVM::setControlBoostState(bool on) {
    services_.switchControlBoost(on, this);
}

void OVVolumeBoostVM::setDistortionMode(bool on) {
    OVDefaults::sharedDefaults()->setHasDistortionModeWithState(on);
    if (OrvoEffectsPlayer* player = services_.currentEffectsPlayer()) {
        player->setRequiresDistortionControl(on);
    }
}

void OVVolumeBoostVM::actionEvent(const fnd::Value& userInfo) {
    // A post without a type, or with the type as text such as "0", is dropped here.
    const fnd::Value* type = userInfo.find(kActionEventTypeKey);
    if (!type || !type->isInteger()) {
        return;
    }
    switch (type->intValue()) {
    case kVolumeBoostStateActionEvent:
        // The small c matters: volumechangeEvent reports the switch, volumeChangeEvent the level.
        notify(OVVolumeBoostVMEvent::volumechangeEvent);
        break;
    case kVolumeChangeActionEvent:
        notify(OVVolumeBoostVMEvent::volumeChangeEvent);
        break;
    case kControlBoostStateActionEvent:
        notify(OVVolumeBoostVMEvent::controlBoostEvent);
        break;
    default:
        break;
    }
}

void OVVolumeBoostVM::deviceProfileChanged(const fnd::Value& userInfo) {
    // Every effect model posts this after reloading its own settings; only the booster's concerns us.
    const fnd::Value* identifier = userInfo.find(oveffects::kEffectIdentifierKey);
    const std::string* name = identifier ? identifier->asString() : nullptr;
    if (!name || *name != oveffects::kGainLiftIdentifier) {
        return;
    }
    notify(OVVolumeBoostVMEvent::volumeChangeEvent);
    notify(OVVolumeBoostVMEvent::controlBoostEvent);
    // Runs after the callbacks and reads the level afresh, so a level set by the owner in response
    // is the one sent.
    if (services_.remoteConnectionIsActive()) {
        services_.sendDeviceProfileSettingsToRemote(1.0f, maximumVolumeLevel(), static_cast<float>(volumeLevel()));
    }
}

void OVVolumeBoostVM::notify(OVVolumeBoostVMEvent event) {
    // The copy keeps the running function alive if the callback installs another one.
    const auto callback = valueChangeCallback_;
    callback(event);
}
