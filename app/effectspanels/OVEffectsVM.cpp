/*
 * Serves the effects panel by list position and by identifier, and tells its owner through
 * callbacks what changed elsewhere. Positions are turned into identifiers through the shared
 * catalogue; identifiers then lead to the active effect list for live values, or to the active
 * profile's settings for stored ones. Pitch and 3D surround branch off early in many methods
 * because they have view models of their own. Changes go out as actions with this object as
 * executor, and the action observer drops notices that carry the same executor. A second observer
 * follows effect selection and reports the surround mode.
 */
#include "app/effectspanels/OVEffectsVM.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectType.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectModelVM.h"
#include "app/effectspanels/OVPitchModel.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/OrvoPitchEffect.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

namespace {

const std::vector<const OVEffectType*>& panelList() {
    return OVEffectType::effectTypeCatalogue();
}

// Gives null for a position outside the catalogue, so the methods built on it accept any index.
// The sign is tested before the cast because a negative number would turn into a huge unsigned
// one.
const OVEffectType* entryAt(int64_t index) {
    const auto& list = panelList();
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

bool isPitch(std::string_view identifier) {
    return identifier == oveffects::kPitchIdentifier;
}

bool isSurround(std::string_view identifier) {
    return identifier == oveffects::kSurroundSoundIdentifier;
}

// None means that there is no store, no active profile or no such setting in the profile; callers
// cannot tell which.
std::optional<OVEffectsSetting> activeProfileSetting(const std::shared_ptr<OVSettingsStore>& store,
                                                     std::string_view identifier) {
    if (!store) {
        return std::nullopt;
    }
    std::shared_ptr<store::ManagedObject> profile = store->activeProfile();
    return profile ? OVOrvoProfile(std::move(profile)).settingWithIdentifier(identifier) : std::nullopt;
}

// What the setting stores under a key for the current output, or for every output; none when nothing is stored
// (the setting's own reading would answer 0 instead).
std::optional<fnd::Value> storedValue(const OVEffectsSetting& setting, std::string_view key) {
    // The dictionary is a local, so the value found in it is returned as a copy rather than as a
    // pointer. A value under the current output's key wins over a common one: with 3 stored for
    // this output and 5 at the top level, the answer is 3.
    const fnd::Value values = setting.setting()->value("valuesDict");
    const std::string_view output = deviceProfileKey(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile());
    if (const fnd::Value* own = values[output].find(key)) {
        return *own;
    }
    if (const fnd::Value* common = values.find(key)) {
        return *common;
    }
    return std::nullopt;
}

} // namespace

OVEffectsVM::OVEffectsVM(OVEffectsPanelsServices services) : services_(std::move(services)) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    actionObservation_ =
        center.addObserver(OVActionEvents::kActionExecutedNotification, nullptr, nullptr,
                           [this](const fnd::NotificationCenter::Notification& n) { actionEventWithNotification(n); });
    selectionObservation_ = center.addObserver(
        kFXSelectionNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification& n) { fxSelectionChangeWithNotification(n); });
}

OVEffectsVM::~OVEffectsVM() {
    // The observers capture this object and would call into a destroyed one if they stayed
    // registered.
    actionObservation_->remove();
    selectionObservation_->remove();
}

// Built at the first request and then kept, so that everyone who asks shares one model and its
// single callback. This is why methods that reach it, even ones that only read, are not const.
const std::shared_ptr<OV3DModel>& OVEffectsVM::surroundModel() {
    if (!surroundModel_) {
        surroundModel_ = std::make_shared<OV3DModel>(std::string(oveffects::kSurroundSoundIdentifier), services_);
    }
    return surroundModel_;
}

// Passing null drops the current model, and the next call of surroundModel() builds a new one from
// the services.
void OVEffectsVM::setSurroundModel(std::shared_ptr<OV3DModel> model) {
    surroundModel_ = std::move(model);
}

void OVEffectsVM::setEffectStateChangeCallback(std::function<void(const std::vector<std::string>&)> callback) {
    // Here and in the three setters below, an empty callback becomes one that does nothing, since
    // calling an empty std::function would throw.
    effectStateChangeCallback_ = callback ? std::move(callback) : [](const std::vector<std::string>&) {};
}

void OVEffectsVM::setOrvoStateChangeCallback(std::function<void(bool)> callback) {
    orvoStateChangeCallback_ = callback ? std::move(callback) : [](bool) {};
}

void OVEffectsVM::setEffectsValueChangeCallback(std::function<void(float, const std::string&)> callback) {
    effectsValueChangeCallback_ = callback ? std::move(callback) : [](float, const std::string&) {};
}

void OVEffectsVM::setSurroundStateChangeCallback(std::function<void(int64_t)> callback) {
    surroundStateChangeCallback_ = callback ? std::move(callback) : [](int64_t) {};
}

OVAudioFilter* OVEffectsVM::activeEffect(std::string_view identifier) const {
    OrvoAudioSystem* system = services_.currentAudioSystem();
    return system ? system->activeList().effectForIdentifier(identifier) : nullptr;
}

OVSurroundEffect* OVEffectsVM::surroundEffect() const {
    return dynamic_cast<OVSurroundEffect*>(activeEffect(oveffects::kSurroundSoundIdentifier));
}

// The panel list.

int64_t OVEffectsVM::effectsCount() const {
    return static_cast<int64_t>(panelList().size());
}

std::optional<std::string> OVEffectsVM::effectIdentifierAtIndex(int64_t index) const {
    const OVEffectType* entry = entryAt(index);
    // None stands for two cases: a position outside the list, and an entry that has no identifier.
    return entry ? entry->effectIdentifier() : std::nullopt;
}

int64_t OVEffectsVM::getEffectIndexForIdentifier(std::string_view identifier) const {
    const auto& list = panelList();
    for (size_t index = 0; index < list.size(); ++index) {
        // An entry without an identifier never equals a given one, so it is passed over. With the
        // sought effect third in the list, the result is 2.
        if (list[index]->effectIdentifier() == identifier) {
            return static_cast<int64_t>(index);
        }
    }
    return -1;
}

int64_t OVEffectsVM::bandAdjustEffectIndex() const {
    return getEffectIndexForIdentifier(oveffects::kBandAdjustmentIdentifier);
}

int64_t OVEffectsVM::transcendEffectIndex() const {
    return getEffectIndexForIdentifier(oveffects::kTranscendIdentifier);
}

int64_t OVEffectsVM::pitchEffectIndex() const {
    return getEffectIndexForIdentifier(oveffects::kPitchIdentifier);
}

int64_t OVEffectsVM::drcEffectIndex() const {
    return getEffectIndexForIdentifier(oveffects::kDrcIdentifier);
}

// Goes by list order and by each effect's own isEnabled(), so an effect that is switched on but
// barred on the current output does not count as active. The answer is -1 when none is enabled.
int64_t OVEffectsVM::getfirstActiveEffectIndex() {
    for (int64_t index = 0; index < effectsCount(); ++index) {
        if (isActiveIndexWithIndex(index)) {
            return index;
        }
    }
    return -1;
}

int64_t OVEffectsVM::getActiveEffectsCount() {
    int64_t count = 0;
    for (int64_t index = 0; index < effectsCount(); ++index) {
        count += isActiveIndexWithIndex(index) ? 1 : 0;
    }
    return count;
}

bool OVEffectsVM::isActiveIndexWithIndex(int64_t index) {
    const std::optional<std::string> identifier = effectIdentifierAtIndex(index);
    // effectModel() returns an object on each of its paths, so the result can be used without a
    // null test.
    return identifier && effectModel(*identifier)->isEnabled();
}

float OVEffectsVM::getEffectParamValueForIndex(int64_t index) const {
    const std::optional<std::string> identifier = effectIdentifierAtIndex(index);
    return identifier ? activeEffectParamValueForIdentifier(*identifier) : 0.0f;
}

// 3D surround gives 0 here and as its maximum and value too; its numbers come from the surround
// methods further down. Pitch takes its bounds from the engine class and so has them even without
// an audio system, whereas other effects give 0 when the active list lacks them.
float OVEffectsVM::EffecMinumumValueForIndex(int64_t index) const {
    const std::optional<std::string> identifier = effectIdentifierAtIndex(index);
    if (!identifier || isSurround(*identifier)) {
        return 0.0f;
    }
    if (isPitch(*identifier)) {
        return OrvoPitchEffect::minimumValue();
    }
    const OVAudioFilter* effect = activeEffect(*identifier);
    return effect ? effect->minimumValue() : 0.0f;
}

float OVEffectsVM::EffecMaximumValueForIndex(int64_t index) const {
    const std::optional<std::string> identifier = effectIdentifierAtIndex(index);
    if (!identifier || isSurround(*identifier)) {
        return 0.0f;
    }
    if (isPitch(*identifier)) {
        return OrvoPitchEffect::maximumValue();
    }
    const OVAudioFilter* effect = activeEffect(*identifier);
    return effect ? effect->maximumValue() : 0.0f;
}

// Pitch and the general effects get a new object at each call, while 3D surround hands out the
// shared one. The null executor means that an action run through such a model would not carry this
// object's address.
std::shared_ptr<const OVEffectVMProtocol> OVEffectsVM::effectModel(const std::string& identifier) {
    if (isPitch(identifier)) {
        return std::make_shared<OVPitchModel>(nullptr, identifier, services_);
    }
    if (isSurround(identifier)) {
        return surroundModel();
    }
    return std::make_shared<OVEffectModelVM>(nullptr, identifier, services_.currentAudioSystem());
}

// Reads the live level, not the stored setting. An effect absent from the active list gives 0, the
// same as one whose gain is 0.
float OVEffectsVM::activeEffectParamValueForIdentifier(std::string_view identifier) const {
    if (isPitch(identifier)) {
        return OVPitchModel::pitchLevel(services_);
    }
    if (isSurround(identifier)) {
        return 0.0f;
    }
    const OVAudioFilter* effect = activeEffect(identifier);
    return effect ? effect->gain() : 0.0f;
}

// Surround is asked directly through the active effect, so this question does not create the
// shared model as a side effect.
bool OVEffectsVM::isEffectSupported(const std::string& identifier) {
    if (isSurround(identifier)) {
        const OVSurroundEffect* effect = surroundEffect();
        return effect && effect->isSupported();
    }
    return effectModel(identifier)->isSupported();
}

// For pitch the value is the coarse part alone, and the sum of both parts is sent. With a fine
// part of 0.25, a value of 3 is sent as 3.25 and -3 as -3.25; 0 counts as positive and gives 0.25.
void OVEffectsVM::setEffectValue(int64_t index, float value) {
    const std::optional<std::string> identifier = effectIdentifierAtIndex(index);
    if (!identifier) {
        return;
    }
    if (!isPitch(*identifier)) {
        services_.changeEffectValue(value, *identifier, this);
        return;
    }
    // The tile's coarse value carries whole steps; the fine part goes on top, away from zero. At a bound the fine
    // part is dropped from the store first, so the tile never shows a fraction beyond the range.
    float pitch = value >= 0.0f ? value + pitchPrecision_ : value - pitchPrecision_;
    const float maximum = OrvoPitchEffect::maximumValue();
    const float minimum = OrvoPitchEffect::minimumValue();
    // Reaching a bound exactly counts as well as passing it. The member is cleared together with
    // the store, or the next coarse value would get the old fraction added again.
    if (pitch >= maximum || minimum >= pitch) {
        pitchPrecision_ = 0.0f;
        OVPitchModel::setPitchFraction(this, 0.0f, services_);
        pitch = pitch >= maximum ? maximum : minimum;
    }
    // With this object as executor, the notice that follows is skipped by
    // actionEventWithNotification(), so the owner gets no callback for its own change.
    services_.changeEffectValue(pitch, oveffects::kPitchIdentifier, this);
}

// 3D surround.

bool OVEffectsVM::effect3DState() {
    return surroundModel()->isEnabled();
}

// Looks at the output and the computer only. It can be false while effect3DState() is false too,
// namely when the effect is merely switched off.
bool OVEffectsVM::shouldDisable3D() const {
    return OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() == DeviceProfile::internalSpeaker &&
           oveffects::isLegacyMacModel(services_.macModelName());
}

// Reads the state kept in the active profile and leaves the output and the computer out of
// account. On a legacy Mac's internal speaker this can be true while effect3DState() is false.
bool OVEffectsVM::effectSurroundState() const {
    const std::optional<OVEffectsSetting> setting =
        activeProfileSetting(services_.currentSettingsStore(), oveffects::kSurroundSoundIdentifier);
    return setting && setting->state();
}

bool OVEffectsVM::centerSpeakerSupportState() const {
    const OVSurroundEffect* effect = surroundEffect();
    // The engine unit behind the effect may be missing or of another type; the cast gives null in
    // both cases and the answer is then false.
    const auto* unit = effect ? dynamic_cast<const OrvoMac3DEffect*>(effect->effect().get()) : nullptr;
    return unit && unit->isSurroundSoundSourcePlayback();
}

float OVEffectsVM::surroundEffectActiveValue() const {
    const OVSurroundEffect* effect = surroundEffect();
    return effect ? effect->gain() : 0.0f;
}

// Takes the mode from the caller, so the intensity of a mode can be read without making it the
// current one.
float OVEffectsVM::surroundEffectActiveValueFor(int64_t surroundMode) const {
    const OVSurroundEffect* effect = surroundEffect();
    return effect ? effect->intensityValue(surroundMode) : 0.0f;
}

float OVEffectsVM::surroundEffectFullBassValue() const {
    const OVSurroundEffect* effect = surroundEffect();
    return effect ? effect->fullBassValue() : 0.0f;
}

fnd::Value OVEffectsVM::getEffectParameterInfoForBandAdjustment() const {
    // No effect list holds band adjustment, so its values are read from the active profile's setting, where the
    // phone's band changes are kept.
    std::optional<OVEffectsSetting> setting;
    // An effect in the active list would take precedence; the profile is consulted only when that
    // gives no setting.
    if (const auto* effect = dynamic_cast<const OVEffect*>(activeEffect(oveffects::kBandAdjustmentIdentifier))) {
        setting = effect->effectSetting();
    }
    if (!setting) {
        setting = activeProfileSetting(services_.currentSettingsStore(), oveffects::kBandAdjustmentIdentifier);
    }
    fnd::Value info = fnd::Value::dictionary();
    for (const char* parameter : kBandAdjustmentParameters) {
        fnd::Value entry{{kMaximumValueKey, kBandAdjustmentBound}, {kMinimumValueKey, -kBandAdjustmentBound}};
        if (setting) {
            // Without a stored value the entry keeps its two bounds but has no value key, which
            // lets the caller tell "nothing stored" from a stored 0.
            if (std::optional<fnd::Value> value = storedValue(*setting, parameter)) {
                entry.set(kParamValueKey, std::move(*value));
            }
        }
        info.set(parameter, std::move(entry));
    }
    return info;
}

// None means that no list could be read, while an empty vector means that a list was there but
// held no strings. Entries of other types are skipped: ["a", 3, "b"] gives "a" and "b".
std::optional<std::vector<std::string>> OVEffectsVM::exclusiveEffects(const std::string& identifier) const {
    const std::optional<OVEffectsSetting> setting = activeProfileSetting(services_.currentSettingsStore(), identifier);
    const std::optional<fnd::Array> list = setting ? setting->getExclusiveEffects() : std::nullopt;
    if (!list) {
        return std::nullopt;
    }
    std::vector<std::string> identifiers;
    for (const fnd::Value& entry : *list) {
        if (const std::string* name = entry.asString()) {
            identifiers.push_back(*name);
        }
    }
    return identifiers;
}

// Notices.

void OVEffectsVM::actionEventWithNotification(const fnd::NotificationCenter::Notification& notification) {
    // Comes before the filter below, so equalizer editing ends for every action notice, including
    // those this object caused and those without a known event.
    services_.leaveEqualizerEditing();
    const fnd::Value& userInfo = notification.userInfo;
    const std::optional<OVActionEvent> event = OVActionEvents::actionEventEnum(userInfo);
    if (!event || OVActionEvents::executor(userInfo) == this) {
        return;
    }
    const fnd::Value* identifiers = userInfo.find(OVActionEvents::kEffectIdentifierKey);
    switch (*event) {
    case OVActionEvent::effectsState: {
        std::vector<std::string> names;
        // Only a list supplies names. A single string or a missing entry leaves the vector empty,
        // and the callback still runs.
        if (const fnd::Array* list = identifiers ? identifiers->asArray() : nullptr) {
            for (const fnd::Value& entry : *list) {
                if (const std::string* name = entry.asString()) {
                    names.push_back(*name);
                }
            }
        }
        // The callback is copied before the call, here and in the cases below, so that one which
        // installs a successor does not destroy itself while running.
        const auto callback = effectStateChangeCallback_;
        callback(names);
        break;
    }
    case OVActionEvent::effectsValue: {
        // 3D surround's values are its own model's to report.
        const std::string* name = identifiers ? identifiers->asString() : nullptr;
        if (name && !isSurround(*name)) {
            const auto callback = effectsValueChangeCallback_;
            // The value passed on is read from the active effect at this moment, not taken from
            // the notice.
            callback(activeEffectParamValueForIdentifier(*name), *name);
        }
        break;
    }
    case OVActionEvent::orvoState: {
        const std::shared_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::standardUserDefaults();
        // A state never stored is written as false first, so the key exists by the time the owner
        // is called.
        if (defaults->object(kOrvoStateKey).isNull()) {
            defaults->setBool(kOrvoStateKey, false);
        }
        const auto callback = orvoStateChangeCallback_;
        callback(defaults->boolForKey(kOrvoStateKey));
        break;
    }
    default:
        break;
    }
}

void OVEffectsVM::fxSelectionChangeWithNotification(const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value* identifiers = notification.userInfo.find(kEffectIdentifiersKey);
    // The list only has to be present; its contents are not examined, and the mode is reported
    // whichever effects it names.
    if (!identifiers || !identifiers->isArray()) {
        return;
    }
    const OVSurroundEffect* effect = surroundEffect();
    if (!effect) {
        return;
    }
    // Mode 0 is reported when spatial surround is unavailable or the effect has no setting: a
    // stored mode 2 arrives as 2 while it is available and as 0 otherwise. Without a surround
    // effect the callback is not called at all.
    int64_t mode = 0;
    if (effect->enableSpatialSurround() && effect->effectSetting()) {
        mode =
            effect->effectSetting()->settingValueForKey(std::to_string(OVSurroundEffect::kSurroundModeKey)).intValue();
    }
    const auto callback = surroundStateChangeCallback_;
    callback(mode);
}
