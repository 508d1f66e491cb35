/*
 * Answers questions about 3D surround from the active effect list and the current output, and
 * turns two notices into callbacks for the owner. Reads go through surroundEffect(), which may
 * give null, so the readers built on it check for that. The only write, the full bass, goes out as
 * an action carrying this object's address as executor. When the notice of that action comes back,
 * the address is what tells an own change from a foreign one. A file-wide set of live addresses,
 * filled by the constructor and emptied by the destructor, supports that comparison.
 */
#include "app/effectspanels/OV3DModel.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"

#include <unordered_set>

namespace {

// Executors arrive as bare addresses; this tells which of them are 3D view models. Main thread only, as the models.
std::unordered_set<const void*>& liveModels() {
    // A function-local static is built at the first call, so a model created during static
    // initialisation still finds a usable set.
    static std::unordered_set<const void*> models;
    return models;
}

bool onInternalSpeaker() {
    return OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() == DeviceProfile::internalSpeaker;
}

} // namespace

OV3DModel::OV3DModel(std::optional<std::string> effectIdentifier, OVEffectsPanelsServices services)
    : effectIdentifier_(std::move(effectIdentifier)), services_(std::move(services)) {
    liveModels().insert(this);
    auto& center = fnd::NotificationCenter::defaultCenter();
    actionObservation_ =
        center.addObserver(OVActionEvents::kActionExecutedNotification, nullptr, nullptr,
                           [this](const fnd::NotificationCenter::Notification& n) { actionEventWithNotification(n); });
    deviceProfileObservation_ = center.addObserver(
        oveffects::kDeviceProfileUpdatedNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification& n) { deviceProfileChangedWithNotification(n); });
}

OV3DModel::~OV3DModel() {
    // Both observers capture this object, so they must be removed before its members go; the
    // address leaves the set too, or a later object at the same place would pass for a 3D model.
    actionObservation_->remove();
    deviceProfileObservation_->remove();
    liveModels().erase(this);
}

bool OV3DModel::isLiveModel(const void* executor) {
    return executor && liveModels().contains(executor);
}

void OV3DModel::setValueChangeCallback(std::function<void(OV3DModelEvents)> callback) {
    // An empty std::function throws when called, so a do-nothing one takes its place and notify()
    // needs no test.
    valueChangeCallback_ = callback ? std::move(callback) : [](OV3DModelEvents) {};
}

OVSurroundEffect* OV3DModel::surroundEffect() const {
    OrvoAudioSystem* system = services_.currentAudioSystem();
    if (!system || !effectIdentifier_) {
        return nullptr;
    }
    // The cast gives null both when the list lacks the effect and when the identifier names an
    // effect of another type.
    return dynamic_cast<OVSurroundEffect*>(system->activeList().effectForIdentifier(*effectIdentifier_));
}

bool OV3DModel::isEnabled() const {
    const OVSurroundEffect* effect = surroundEffect();
    if (!effect || !effect->effectSetting() || !effect->effectSetting()->state()) {
        return false;
    }
    // With the setting on, a legacy Mac answers false on its internal speaker and true on another
    // output; other Macs answer true on both.
    return !onInternalSpeaker() || !oveffects::isLegacyMacModel(services_.macModelName());
}

bool OV3DModel::isSupported() const {
    const OVSurroundEffect* effect = surroundEffect();
    return effect && effect->isSupported();
}

bool OV3DModel::shouldShowHeadphoneConnectionWarning() const {
    return onInternalSpeaker();
}

void OV3DModel::setFullBassValue(float value) {
    services_.changeFullBassValue(value, this);
}

std::optional<int64_t> OV3DModel::spatialSurroundMode() const {
    const OVSurroundEffect* effect = surroundEffect();
    if (!effect || !effect->enableSpatialSurround() || !effect->effectSetting()) {
        return std::nullopt;
    }
    return effect->effectSetting()->settingValueForKey(std::to_string(OVSurroundEffect::kSurroundModeKey)).intValue();
}

void OV3DModel::deviceProfileChangedWithNotification(const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value* identifier = notification.userInfo.find(oveffects::kEffectIdentifierKey);
    const std::string* name = identifier ? identifier->asString() : nullptr;
    if (name && *name == oveffects::kSurroundSoundIdentifier) {
        notify(OV3DModelEvents::OVHeadphoneConnectionState);
    }
}

void OV3DModel::actionEventWithNotification(const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value& userInfo = notification.userInfo;
    // A single identifier must be ours; a list of them (or none) concerns every effect and passes.
    if (const fnd::Value* identifier = userInfo.find(OVActionEvents::kEffectIdentifierKey)) {
        // Without an identifier of its own, this model turns away every notice that names a single
        // effect.
        if (const std::string* name = identifier->asString();
            name && (!effectIdentifier_ || *name != *effectIdentifier_)) {
            return;
        }
    }
    const std::optional<OVActionEvent> event = OVActionEvents::actionEventEnum(userInfo);
    const void* executor = OVActionEvents::executor(userInfo);
    if (event == OVActionEvent::fullBassValue) {
        // Full bass counts only when another live 3D model sent it, so a null or unknown executor
        // is ignored here, whereas the effect value below is reported for any executor but this
        // one.
        if (executor != this && isLiveModel(executor)) {
            notify(OV3DModelEvents::OV3DFullbassChangeEvent);
        }
    } else if (event == OVActionEvent::effectsValue) {
        if (executor != this) {
            notify(OV3DModelEvents::OV3DIntensityChangeEvent);
        }
    }
}

void OV3DModel::notify(OV3DModelEvents event) {
    // A copy, so that a callback replacing itself finishes its own run.
    const auto callback = valueChangeCallback_;
    callback(event);
}
