/*
 * Carries one value to an effect's engine unit and stored setting. Both entry points call
 * saveCurrentSettingsAsTempProfile() before they change the effect, look the effect up in the
 * active list and stop if it is not there; after the change they post the same event. execute()
 * leaves the work to the model and also reports to the phone, while the band-adjustment path turns
 * a text id into a number and writes engine and setting itself.
 */
#include "app/effects/OVEffectsValueAction.h"

#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "engine/units/OrvoEffect.h"

#include <algorithm>
#include <limits>

namespace {

bool isBandValueParameter(uint32_t parameter) {
    return parameter == 5 || parameter == 7 || parameter == 8;
}

bool isBandSwitchParameter(uint32_t parameter) {
    return parameter == 11 || parameter == 12 || parameter == 13;
}

} // namespace

void OVEffectsValueAction::execute() {
    // Runs before the lookup, so the snapshot is taken even when there is no identifier or it
    // names no active effect.
    saveCurrentSettingsAsTempProfile();
    OVAudioFilter* effect = effectIdentifier_ ? activeEffect(*effectIdentifier_) : nullptr;
    if (!effect) {
        return;
    }
    effect->setGainWithValue(currentValue_);
    postExecuted(OVActionEvent::effectsValue, fnd::Value{{OVActionEvents::kEffectIdentifierKey, *effectIdentifier_}});
    const float maximum = effect->maximumValue();
    const float minimum = effect->minimumValue();
    // The packet carries the value as requested, not one read back from the model.
    reportToRemote([&] {
        return OVMacPacketGenerator::packetForNotifyingAudioEffectParameterChange(currentValue_, "0", maximum, minimum,
                                                                                  remoteEffectName(*effectIdentifier_));
    });
}

// One leading sign is dropped before the digits are read: "+07" gives 7 and "-0" gives 0, while
// "-5", "+" and "" give none.
std::optional<uint32_t> OVEffectsValueAction::parseParameterId(std::string_view parameterId) {
    std::string_view digits = parameterId;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so value is at most 4294967295 before the next multiplication
        // by ten and the 64-bit sum cannot wrap, however long the text is.
        if (value > std::numeric_limits<uint32_t>::max()) {
            return std::nullopt;
        }
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

void OVEffectsValueAction::executeForBandAdjustmentWithParameterId(std::string_view parameterId) {
    const std::optional<uint32_t> parameter = parseParameterId(parameterId);
    // Tested ahead of the snapshot, so an id that is refused leaves the temp profile alone too.
    if (!parameter || !(isBandValueParameter(*parameter) || isBandSwitchParameter(*parameter))) {
        return;
    }
    saveCurrentSettingsAsTempProfile();
    // The cast gives null both for a missing effect and for one that is not an OVEffect, so one
    // test covers both.
    auto* effect = dynamic_cast<OVEffect*>(activeEffect(oveffects::kBandAdjustmentIdentifier));
    if (!effect) {
        return;
    }
    setBandAdjustmentParameter(*effect, *parameter);
    postExecuted(OVActionEvent::effectsValue,
                 fnd::Value{{OVActionEvents::kEffectIdentifierKey, effectIdentifier_.value_or("")}});
}

// Any parameter that is not a band value is handled as a switch here, so callers must filter ids
// first. With a range of ±6, a value of 9 for parameter 7 becomes 6 in both engine and setting;
// 0.3 for parameter 12 becomes 1.
void OVEffectsValueAction::setBandAdjustmentParameter(OVEffect& bandAdjustment, uint32_t parameter) const {
    fnd::Value stored;
    float engineValue = 0.0f;
    if (isBandValueParameter(parameter)) {
        engineValue = std::clamp(currentValue_, bandAdjustment.minimumValue(), bandAdjustment.maximumValue());
        stored = fnd::Value(engineValue);
    } else {
        // Integers, as reloading reads switches.
        const int64_t on = currentValue_ != 0.0f ? 1 : 0;
        engineValue = static_cast<float>(on);
        stored = fnd::Value(on);
    }
    // Engine and setting are written independently: if one is missing the other is still updated,
    // and the store is saved either way.
    if (bandAdjustment.effect()) {
        bandAdjustment.effect()->setValueForParameter(engineValue, parameter);
    }
    if (auto& setting = bandAdjustment.effectSetting()) {
        setting->setSettingValue(stored, std::to_string(parameter));
    }
    OVEffectsEnvironment::saveSettingsStore();
}
