/*
 * Turns a pitch in semitones into cents and sends it to the time-pitch unit along with the two
 * quality settings. Those settings and the key lists come from the data table, read at
 * construction and again by applySettings(). A change of parameter 0 then builds one event list
 * from these members, and the keys of the minimum table decide which unit parameters receive the
 * pitch.
 */
#include "engine/effects/OrvoPitchEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/TimePitchUnit.h"
#include "platform/audio/units/AudioUnit.h"

#include <charconv>
#include <vector>

namespace {

constexpr const char* kOverrideFile = "Pitch.plist";

} // namespace

OrvoPitchEffect::OrvoPitchEffect() : OrvoEffect(LTAudioComponentDescription::getPitchComponentDescription()) {
    setUnitType(kUnitTypePitch);
    initializeParameters();
}

void OrvoPitchEffect::initializeParameters() {
    const fnd::Value table = LTDataStore::dataStore().dataValuesforRenderingUnit6WithplistName(plistName());
    minimumValues_ = table["MinimumValue"];
    maximumValues_ = table["MaximumValue"];
    double smoothness = LTDataStore::clampedNumber(table, "Smoothness", 0, 1, 1);
    double tightness = LTDataStore::clampedNumber(table, "Tightness", 0, 1, 1);
    if (const auto test = LTDataStore::developerTestFile(kOverrideFile)) {
        smoothness = LTDataStore::clampedNumber(*test, "Smoothness", 0, 1, smoothness);
        tightness = LTDataStore::clampedNumber(*test, "Tightness", 0, 1, tightness);
    }
    smoothness_ = static_cast<float>(smoothness);
    tightness_ = static_cast<float>(tightness);
}

au::OSStatus OrvoPitchEffect::applySettings() {
    OrvoEffect::applySettings();
    initializeParameters();
    return au::kNoErr;
}

float OrvoPitchEffect::ov_valueForIndex(uint32_t) const {
    // Two semitones give 200 cents. The index plays no part, so each numeric key of the table is
    // sent the same pitch.
    return valueForParameterId(0) * 100.0f;
}

void OrvoPitchEffect::lt_didChangeParameter(uint32_t parameterId) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    if (parameterId != 0 || !unit) {
        return;
    }
    std::vector<au::ParameterEvent> events;
    if (const fnd::Dictionary* keys = minimumValues_.asDictionary()) {
        for (const auto& [key, value] : *keys) {
            au::ParameterId id = 0;
            const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
            // The whole key has to be a decimal number: "1" gives id 1, while "1a" stops before
            // its end and is skipped instead of passing for parameter 1.
            if (error == std::errc() && end == key.data() + key.size()) {
                events.push_back({au::kScopeGlobal, 0, id, 0, ov_valueForIndex(id)});
            }
        }
    }
    // Added whatever the keys hold, so a value stored by setSmoothness() or setTightness() goes
    // out with the next change of parameter 0.
    events.push_back({au::kScopeGlobal, 0, dsp::TimePitchUnit::kParamSmoothness, 0, smoothness_});
    events.push_back({au::kScopeGlobal, 0, dsp::TimePitchUnit::kParamTightness, 0, tightness_});
    unit->scheduleParameters(events.data(), static_cast<uint32_t>(events.size()));
}
