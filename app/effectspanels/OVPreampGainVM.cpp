/*
 * Turns three notifications into one owner callback and passes the gain between controls, the
 * audio system and a connected phone. A change goes out as an action with this model as executor
 * and returns as a notification, which is when the owner hears of it. Only an output change also
 * sends the range and gain to the phone.
 */
#include "app/effectspanels/OVPreampGainVM.h"

#include "app/effects/OVPreampGain.h"
#include "app/effects/OrvoAudioSystem.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

constexpr float kMinimumGain = -10.0f;
constexpr float kMaximumGain = 10.0f;
// What the phone has always been sent without a pre-amplifier; its application expects these values.
constexpr float kRemoteValueWithoutPreamp = 1.0f;

} // namespace

// The handlers capture this instance, so the destructor must remove them before it goes away.
OVPreampGainVM::OVPreampGainVM(OVEffectsPanelsServices services) : services_(std::move(services)) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, kActionExecutedNotification, nullptr,
                       [this](const fnd::NotificationCenter::Notification& n) { actionEvent(n.userInfo); });
    center.addObserver(this, kDeviceProfileDidChangeNotification, nullptr,
                       [this](const fnd::NotificationCenter::Notification&) { deviceProfileChange(); });
    // Goes straight to notify(), so a profile switch reaches the owner but sends nothing to the
    // phone.
    center.addObserver(this, kAudioProfileChangeNotification, nullptr,
                       [this](const fnd::NotificationCenter::Notification&) { notify(); });
}

OVPreampGainVM::~OVPreampGainVM() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVPreampGainVM::setValueChangeCallback(std::function<void(OVPreampGainVMEvent)> callback) {
    // An empty function is replaced by one that does nothing, which lets notify() call without a
    // check.
    valueChangeCallback_ = callback ? std::move(callback) : [](OVPreampGainVMEvent) {};
}

// A borrowed pointer, looked up anew for each use because the audio system or its pre-amplifier
// may be absent.
OVPreampGain* OVPreampGainVM::preampGainConfig() const {
    OrvoAudioSystem* system = services_.currentAudioSystem();
    return system ? system->preampGainConfig().get() : nullptr;
}

float OVPreampGainVM::preampGainLevel() const {
    const OVPreampGain* config = preampGainConfig();
    return config ? config->gainLevel() : 0.0f;
}

float OVPreampGainVM::maximumGainLevel() const {
    return preampGainConfig() ? kMaximumGain : 0.0f;
}

float OVPreampGainVM::minimumGaonLevel() const {
    return preampGainConfig() ? kMinimumGain : 0.0f;
}

bool OVPreampGainVM::preampEffectState() const {
    return preampGainConfig() != nullptr;
}

void OVPreampGainVM::setPreampGain(float gain) {
    // The callback runs when the action's notification comes back, so it is not called twice here.
    services_.changePreampGain(gain, this);
}

void OVPreampGainVM::actionEvent(const fnd::Value& userInfo) {
    const fnd::Value* type = userInfo.find(kActionEventTypeKey);
    // The integer test comes first, so a type stored as text is ignored and not read as a number.
    if (type && type->isInteger() && type->intValue() == kPreampGainActionEvent) {
        notify();
    }
}

void OVPreampGainVM::deviceProfileChange() {
    // The owner is told before the connection is checked, so it hears of output changes without a
    // phone too.
    notify();
    if (!services_.remoteConnectionIsActive()) {
        return;
    }
    const OVPreampGain* config = preampGainConfig();
    if (config) {
        services_.sendDeviceProfileSettingsToRemote(kMinimumGain, kMaximumGain, config->gainLevel());
    } else {
        services_.sendDeviceProfileSettingsToRemote(kRemoteValueWithoutPreamp, kRemoteValueWithoutPreamp,
                                                    kRemoteValueWithoutPreamp);
    }
}

void OVPreampGainVM::notify() {
    // A copy, so that an owner replacing the callback from inside it does not destroy the running one.
    const auto callback = valueChangeCallback_;
    callback(OVPreampGainVMEvent::gainchangeEvent);
}
