/*
 * Lets units ask about one another by unit type, and derives the equalizers' overall gain from the
 * current settings. Registered units are held twice: an owning map serves the ordinary lookups,
 * and a table of atomic raw pointers serves renderQualityParameter without touching the map.
 * Adding, removing and resetting must keep the two in step. The setters store their value first,
 * then recompute the gain or notify the graphic equalizer where that setting calls for it.
 */
#include "engine/units/LTQualityConsultant.h"

#include "engine/units/LTUnitType.h"
#include "engine/units/OrvoEffect.h"

#include "platform/foundation/Precondition.h"

namespace {

// The equalizers' overall gain by the computer's audio profile.
float baseGainForSystemProfile(int64_t profile) {
    switch (profile) {
    case 2:
        return 0.91f;
    case 3:
        return 0.87f;
    case 4:
        return 0.82f;
    case 5:
    case 7:
    case 8:
        return 0.6f;
    // Takes every profile not listed, 6 included.
    default:
        return 0.86f;
    }
}

} // namespace

void LTQualityConsultant::addAudioUnitForQualityConsultion(const std::shared_ptr<OrvoEffect>& unit) {
    if (unit) {
        // Published before the map entry is replaced, so the slot no longer names the previous
        // unit of this type when the map drops its reference.
        publishRenderUnit(unit->unitType(), unit.get());
        qualityUnitsList_[unit->unitType()] = unit;
    }
}

void LTQualityConsultant::removeAudioUnitFromQualityConsultation(const OrvoEffect& unit) {
    // The raw pointer is cleared before the map gives up its ownership, so the slot does not
    // outlast the reference behind it.
    publishRenderUnit(unit.unitType(), nullptr);
    qualityUnitsList_.erase(unit.unitType());
}

void LTQualityConsultant::reset() {
    for (auto& slot : renderUnits_) {
        slot.store(nullptr, std::memory_order_release);
    }
    qualityUnitsList_.clear();
}

void LTQualityConsultant::publishRenderUnit(int64_t unitType, OrvoEffect* unit) {
    // A unit of a type past the render table would be consulted on the main thread and never by its own render.
    ORVO_PRECONDITION(unitType >= 0 && unitType < kRenderUnitTypes, "a unit type the render table holds");
    if (unitType >= 0 && unitType < kRenderUnitTypes) {
        renderUnits_[static_cast<size_t>(unitType)].store(unit, std::memory_order_release);
    }
}

// real-time
float LTQualityConsultant::renderQualityParameter(uint32_t parameterId, int64_t unitType) const noexcept {
    if (unitType < 0 || unitType >= kRenderUnitTypes) {
        return 0.0f;
    }
    // The acquire load pairs with the release store in publishRenderUnit, so a unit seen here is
    // seen as it was when published.
    const OrvoEffect* unit = renderUnits_[static_cast<size_t>(unitType)].load(std::memory_order_acquire);
    return unit ? unit->renderValueForParameterId(parameterId) : 0.0f;
}

OrvoEffect* LTQualityConsultant::unitOfType(int64_t unitType) const {
    auto it = qualityUnitsList_.find(unitType);
    return it == qualityUnitsList_.end() ? nullptr : it->second.get();
}

float LTQualityConsultant::qualityParameter(uint32_t parameterId, int64_t unitType) const {
    OrvoEffect* unit = unitOfType(unitType);
    // An unregistered type reads as 0, which a caller cannot tell from a real value of 0.
    return unit ? unit->valueForParameterId(parameterId) : 0.0f;
}

std::any LTQualityConsultant::qualityCustomParameter(uint32_t parameterId, int64_t unitType) const {
    OrvoEffect* unit = unitOfType(unitType);
    return unit ? unit->customValueForParameterId(parameterId) : std::any();
}

void LTQualityConsultant::setParameter(float value, uint32_t parameterId, int64_t unitType) {
    if (OrvoEffect* unit = unitOfType(unitType)) {
        unit->setValueForParameter(value, parameterId);
    }
}

float LTQualityConsultant::hasActiveUnit(int64_t unitType) const {
    OrvoEffect* unit = unitOfType(unitType);
    return unit && !unit->isMute() ? 1.0f : 0.0f;
}

bool LTQualityConsultant::hasNightModeConcerningFXTurnedOn() const {
    OrvoEffect* ambience = unitOfType(kUnitTypeAmbience);
    OrvoEffect* surround = unitOfType(kUnitType3DSurround);
    // False only when both units are registered and both are muted; if either is missing the
    // answer is true.
    return !(ambience && surround && ambience->isMute() && surround->isMute());
}

void LTQualityConsultant::setRenderingMode(int64_t mode) {
    renderingMode_.store(mode, std::memory_order_relaxed);
    updateEqualizerGlobalGain();
}

void LTQualityConsultant::setCorrectionType(int64_t type) {
    correctionType_.store(type, std::memory_order_relaxed);
    // The correction type is no input to the global gain, so only the equalizer is told.
    if (OrvoEffect* equalizer = unitOfType(kUnitTypeGraphicEQ)) {
        equalizer->didChangeStateFor3DCorrection();
    }
}

void LTQualityConsultant::setSystemProfile(int64_t profile) {
    systemProfile_.store(profile, std::memory_order_relaxed);
    // The gain is recomputed before the equalizer is notified, so it can already read the new one.
    updateEqualizerGlobalGain();
    if (OrvoEffect* equalizer = unitOfType(kUnitTypeGraphicEQ)) {
        equalizer->didChangeSystemProfile();
    }
}

void LTQualityConsultant::setDeviceProfile(int64_t profile) {
    deviceProfile_.store(profile, std::memory_order_relaxed);
    updateEqualizerGlobalGain();
    if (OrvoEffect* equalizer = unitOfType(kUnitTypeGraphicEQ)) {
        equalizer->didChangeOutputDeviceProfile();
    }
}

void LTQualityConsultant::setQualitySetting(int64_t setting) {
    qualitySetting_.store(setting, std::memory_order_relaxed);
    updateEqualizerGlobalGain();
}

void LTQualityConsultant::updateEqualizerGlobalGain() {
    float gain = baseGainForSystemProfile(systemProfile());
    // For example, profile 2 with rendering mode 1 and quality setting 1 gives 0.91 * 1.0 * 0.7 =
    // 0.637; an unlisted profile with any other mode and setting gives about 0.86 * 0.95 = 0.817.
    gain = static_cast<float>(gain * (renderingMode() == 1 ? 1.0 : 0.949999988079071));
    if (qualitySetting() == 1) {
        gain = static_cast<float>(double(gain) * 0.7);
    }
    // Stored once, when complete, so no reader sees a half-computed gain.
    equalizerGlobalGain_.store(gain, std::memory_order_relaxed);
}
