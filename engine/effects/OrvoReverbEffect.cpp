/*
 * Drives the reverb unit from a room number and a table of presets. A new room number is cut to a
 * whole number, mapped to a preset name, and the preset's fourteen values are sent in kApplyOrder.
 * Parameter 1 takes another path: it looks up the current room's entry in a dictionary of mixes
 * and changes unit parameter 0 alone. Both paths end in the same clamping step before the unit is
 * touched.
 */
#include "engine/effects/OrvoReverbEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/units/AudioUnit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kOverrideFile = "ReverbParams.plist";
constexpr uint32_t kRoomParameter = 0;
constexpr uint32_t kMixParameter = 1;
// Unit parameters 0 and 1 are mixes in whole percent.
constexpr uint32_t kWholeValues = 2;

} // namespace

// The position is the unit parameter number: roomValues() stores the value found under entry i at
// index i, so "small_size", at position 2, sets parameter 2. Reordering the names would send
// values to the wrong parameters.
const std::array<const char*, 14> OrvoReverbEffect::kOverrideKeys{
    "dry_wet_mix",      "small_large_mix",   "small_size",      "large_size",        "pre_delay",
    "large_delay",      "small_density",     "large_density",   "large_delay_range", "small_brightness",
    "large_brightness", "small_delay_range", "modulation_rate", "modulation_depth"};

OrvoReverbEffect::OrvoReverbEffect() : OrvoEffect(LTAudioComponentDescription::getReverbComponentDescription()) {
    setUnitType(kUnitTypeReverb);
    initializeParameters();
}

void OrvoReverbEffect::initializeParameters() {
    const fnd::Value table = LTDataStore::dataStore().dataValuesforRenderingUnit9WithplistName(plistName());
    minimumValues_ = table["MinimumValues"];
    maximumValues_ = table["MaximumValues"];
    parameterInfo_ = table["DefaultValues"];
    // Comes last because a room change reads parameterInfo_, which has to hold the new presets by
    // then.
    setValueForParameter(1.0f, kRoomParameter);
}

au::OSStatus OrvoReverbEffect::applySettings() {
    OrvoEffect::applySettings();
    initializeParameters();
    return au::kNoErr;
}

std::string OrvoReverbEffect::parameterInfoKeyForRoomType(int64_t roomType) {
    switch (roomType) {
    case 2:
        return "MediumRoom";
    case 3:
        return "LargeRoom";
    case 4:
        return "Chamber";
    case 5:
        return "LargeHall";
    case 6:
        return "Cathedral";
    case 7:
        return "Plate";
    default:
        return "SmallRoom";
    }
}

float OrvoReverbEffect::valueForParameterId(uint32_t parameterId) const {
    if (parameterId != kMixParameter) {
        return OrvoEffect::valueForParameterId(parameterId);
    }
    const std::any mixes = customValueForParameterId(kMixParameter);
    // The pointer form of any_cast gives null when nothing, or something other than a Value, is
    // stored; the mix is then 0.
    const auto* dictionary = std::any_cast<fnd::Value>(&mixes);
    if (!dictionary) {
        return 0.0f;
    }
    const auto room = static_cast<int64_t>(std::trunc(OrvoEffect::valueForParameterId(kRoomParameter)));
    // The key is the room number and not the preset name: rooms 1 and 9 both play "SmallRoom" but
    // look up their mixes under "1" and "9".
    return static_cast<float>((*dictionary)[std::to_string(room)].doubleValue());
}

std::array<float, 14> OrvoReverbEffect::roomValues() const {
    const std::string key =
        parameterInfoKeyForRoomType(static_cast<int64_t>(std::trunc(valueForParameterId(kRoomParameter))));
    std::array<float, 14> values{};
    if (const auto test = LTDataStore::developerTestFile(kOverrideFile)) {
        // The file replaces the preset as a whole. A key or room it lacks counts as 0 and does not
        // fall back to the table.
        const fnd::Value& room = (*test)[key];
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<float>(room[kOverrideKeys[i]].doubleValue());
        }
    } else {
        const fnd::Value& preset = parameterInfo_[key];
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<float>(preset[std::to_string(i)].doubleValue());
        }
    }
    for (size_t i = 0; i < kWholeValues; ++i) {
        // Cuts instead of rounding, so 35.9 becomes 35. A mix that comes through parameter 1 does
        // not pass here and keeps its fraction.
        values[i] = std::trunc(values[i]);
    }
    return values;
}

void OrvoReverbEffect::lt_didChangeParameter(uint32_t parameterId) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    if (!unit || parameterId > kMixParameter) {
        return;
    }
    // Whatever the table or a test file says, the unit gets values inside its own ranges.
    const auto set = [unit](uint32_t id, float value) {
        au::ParameterInfo info;
        if (unit->getPropertyValue(au::kPropertyParameterInfo, au::kScopeGlobal, id, info) == au::kNoErr &&
            std::isfinite(value)) {
            value = std::clamp(value, info.minValue, info.maxValue);
        } else if (!std::isfinite(value)) {
            // A NaN would pass through std::clamp unchanged, so a value that is not finite is
            // dropped and the unit keeps the one it had.
            return;
        }
        unit->setParameter(id, au::kScopeGlobal, 0, value);
    };
    if (parameterId == kMixParameter) {
        set(0, valueForParameterId(kMixParameter));
        return;
    }
    // This includes unit parameter 0, so choosing a room puts the preset's own mix in place of one
    // set earlier through parameter 1.
    const std::array<float, 14> values = roomValues();
    for (uint32_t id : kApplyOrder) {
        set(id, values[id]);
    }
}
