/*
 * Drives a multiband compressor from one user value by interpolating each parameter between a
 * table minimum and a generated maximum. applySettings reads the table, derives the maximum from
 * the graphic equalizer's gains and starts listening for equalizer changes. Such a change only
 * refreshes the maximum; lt_didChangeParameter computes the parameters and sends them to the unit.
 * Unloading the settings or destroying the effect ends the listening.
 */
#include "engine/effects/OrvoClarityEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/units/AudioUnit.h"

namespace {

std::vector<double> numbers(const fnd::Value& array) {
    std::vector<double> values;
    values.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
        values.push_back(array[i].doubleValue());
    }
    return values;
}

} // namespace

OrvoClarityEffect::OrvoClarityEffect() : OrvoEffect(LTAudioComponentDescription::getMultibandDescription()) {
    setUnitType(kUnitTypeClarity);
}

OrvoClarityEffect::~OrvoClarityEffect() {
    stopObserving();
}

// The generated maximum starts as a copy of the table's, so it is usable before any equalizer
// gains are known. The flag is switched on again here, so turning it off lasts only until the next
// applySettings.
void OrvoClarityEffect::initializeParameters() {
    const fnd::Value table = LTDataStore::dataStore().dataValuesforRenderingUnit8WithplistName(plistName());
    minimumValues_ = numbers(table["MinimumValue"]);
    maximumValues_ = numbers(table["MaximumValue"]);
    generatedMaxValues_ = maximumValues_;
    shouldGenerateMaxValues_ = true;
}

// The table has to be read before the maximum is generated from it. These steps run whatever
// status the base class returned, and that status is what the caller gets.
au::OSStatus OrvoClarityEffect::applySettings() {
    const au::OSStatus status = OrvoEffect::applySettings();
    generator_.emplace();
    initializeParameters();
    if (shouldGenerateMaxValues_) {
        ov_generateMaxValuesForMultibandForPreset(currentEqPresetValues());
    }
    // An earlier observation is removed first, so applying the settings twice does not leave two
    // observers.
    stopObserving();
    // The observer holds the effect weakly, so the subscription does not extend the effect's life.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoGraphicEQEffect::kParameterDidChangeNotification, nullptr, nullptr,
        [weak](const fnd::NotificationCenter::Notification& notification) {
            if (auto self = std::static_pointer_cast<OrvoClarityEffect>(weak.lock())) {
                self->eqPresetValueDidChange(notification);
            }
        });
    return status;
}

au::OSStatus OrvoClarityEffect::unloadSettings() {
    stopObserving();
    return OrvoEffect::unloadSettings();
}

// Calling this without an observation does nothing, so unloadSettings and the destructor can both
// call it.
void OrvoClarityEffect::stopObserving() {
    if (observation_) {
        observation_->remove();
        observation_.reset();
    }
}

fnd::Value OrvoClarityEffect::currentEqPresetValues() const {
    auto consultant = qualityConsultant();
    if (!consultant) {
        return {};
    }
    const std::any value = consultant->qualityCustomParameter(0, kUnitTypeGraphicEQ);
    // The pointer form of any_cast gives null when the type differs instead of throwing; the
    // caller then gets an empty value, as it does without a consultant.
    const auto* gains = std::any_cast<fnd::Value>(&value);
    return gains ? *gains : fnd::Value();
}

void OrvoClarityEffect::ov_generateMaxValuesForMultibandForPreset(const fnd::Value& eqPresetValues) {
    if (!generator_) {
        generator_.emplace();
    }
    // The calculation starts from the table's maximum, not from the last generated one, so
    // repeated equalizer changes do not add up.
    generatedMaxValues_ = generator_->dynamicMultibandPresetValues(maximumValues_, eqPresetValues);
}

void OrvoClarityEffect::eqPresetValueDidChange(const fnd::NotificationCenter::Notification& notification) {
    auto consultant = qualityConsultant();
    // While muted, changes are skipped; the next applySettings generates the maximum from the
    // gains of that moment.
    if (!consultant || isMute() || !shouldGenerateMaxValues_) {
        return;
    }
    const auto& units = consultant->qualityUnitsList();
    auto equalizer = units.find(kUnitTypeGraphicEQ);
    // The observer was registered without a sender, so the address is compared here to pick out
    // this chain's own equalizer.
    if (equalizer == units.end() || notification.object != static_cast<const void*>(equalizer->second.get())) {
        return;
    }
    // The new maximum reaches the unit with the next change of the clarity value.
    ov_generateMaxValuesForMultibandForPreset(currentEqPresetValues());
}

// With a minimum of 2, a maximum of 6 and a user value of 0.25 the result is 2 + 0.25 × 4 = 3. A
// missing minimum counts as 0, and a missing maximum equals the minimum, which holds the parameter
// still.
float OrvoClarityEffect::ov_valueForIndex(size_t index) const {
    const double lo = index < minimumValues_.size() ? minimumValues_[index] : 0.0;
    const double hi = index < generatedMaxValues_.size() ? generatedMaxValues_[index] : lo;
    return static_cast<float>(lo + valueForParameterId(0) * (hi - lo));
}

std::optional<float> OrvoClarityEffect::acceptedValue(uint32_t parameterId, float value) const {
    const std::optional<float> finite = OrvoEffect::acceptedValue(parameterId, value);
    // A value the base class refuses stays refused; an accepted one for parameter 0 is limited, so
    // 1.4 becomes 1. Other ids pass as the base class returned them.
    return finite && parameterId == 0 ? std::optional<float>(std::clamp(*finite, 0.0f, 1.0f)) : finite;
}

void OrvoClarityEffect::lt_didChangeParameter(uint32_t parameterId) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    // An empty minimum list means no table has been read, so there is nothing to send.
    if (parameterId != 0 || !unit || minimumValues_.empty()) {
        return;
    }
    // The index in the table is the unit's parameter id, and the number of minimum values decides
    // how many parameters are sent. They go to the unit in a single call.
    std::vector<au::ParameterEvent> events(minimumValues_.size());
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].parameter = static_cast<au::ParameterId>(i);
        events[i].value = ov_valueForIndex(i);
    }
    unit->scheduleParameters(events.data(), static_cast<uint32_t>(events.size()));
}
