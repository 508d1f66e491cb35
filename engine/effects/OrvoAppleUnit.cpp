/*
 * Maps user values from -5 to 5 linearly onto the parameters of one platform unit, and maps the
 * unit's settings back. A changed value arrives in lt_didChangeParameter, is scaled by the range
 * of its id or taken as a preset number, and reaches the unit through setUnitParameter.
 * getParameterValue goes the other way and reads the unit itself, not the stored user value. Both
 * directions need the unit that loadAudioNodesIntoGraph brings in: until then writes are dropped
 * and reads give 0.
 */
#include "engine/effects/OrvoAppleUnit.h"

#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTAudioGraphEngineNode.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"

#include <cmath>

namespace {

// These are the ids of the user's values, numbered apart from the unit's own parameters: the delay
// time is user id 0 but unit parameter 1.
constexpr uint32_t kDelayTimeId = 0;
constexpr uint32_t kMasterThresholdId = 1;
constexpr uint32_t kThresholdId = 2;
constexpr uint32_t kDynamicsPresetId = 3;
constexpr uint32_t kMultiBandPresetId = 4;
// Unit parameters.
constexpr uint32_t kDelayTime = 1;
// The four band thresholds are consecutive, parameters 5 to 8, which is also where the preset rows
// hold them.
constexpr uint32_t kFirstBandThreshold = 5;

struct Range {
    float minValue;
    float maxValue;
};

// Id 1 and all ids above 4 share the default range, so each of them acts as a master threshold.
Range rangeFor(uint32_t parameterId) {
    switch (parameterId) {
    case kDelayTimeId:
        return {0, 2};
    case kThresholdId:
        return {-40, 20};
    case kDynamicsPresetId:
    case kMultiBandPresetId:
        // Preset ids carry a number, not a scaled value. The empty range marks them, and
        // convertValue tests for it before it divides.
        return {0, 0};
    default:
        return {-100, 0};
    }
}

} // namespace

// The base class is initialized before the member, so the identifier is still intact when the
// description is looked up and is moved only afterwards.
OrvoAppleUnit::OrvoAppleUnit(std::string identifier)
    : OrvoEffect(getComponentDescriptionWithId(identifier)), auIdentifier_(std::move(identifier)) {
    setUnitType(kUnitTypeAppleUnit);
}

// The match is exact: an empty or unknown identifier gives the multiband compressor instead of an
// error.
au::ComponentDescription OrvoAppleUnit::getComponentDescriptionWithId(const std::string& identifier) {
    if (identifier == "Delay") {
        return LTAudioComponentDescription::getDelayComponentDescription();
    }
    if (identifier == "DynamicProcessor") {
        return LTAudioComponentDescription::getDynamicProcessorComponentDescription();
    }
    return LTAudioComponentDescription::getMultiBandCompressorComponentDescription();
}

// Each path ends in one call of the completion, with an error or with nullopt. The node comes
// first; only a graph node then needs a unit made for it.
void OrvoAppleUnit::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    if (componentDescription().componentType == 0) {
        completion(std::nullopt);
        return;
    }
    // The callback holds the effect weakly, so a pending instantiation does not keep it alive.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    engine->instantiateAudioEngineNodeWithComponentDescription(
        componentDescription(),
        [weak, completion](std::shared_ptr<LTAudioEngineNode> node, std::optional<fnd::Error> error) {
            auto self = std::static_pointer_cast<OrvoAppleUnit>(weak.lock());
            // If the effect is gone or no node came, the completion receives whatever error was
            // reported, which may be none.
            if (!self || error || !node) {
                completion(std::move(error));
                return;
            }
            self->setAudioUnit(node);
            auto* graphNode = dynamic_cast<LTAudioGraphEngineNode*>(node.get());
            if (!graphNode) {
                // The engine object made the unit with its node: nothing more to wait for.
                completion(std::nullopt);
                return;
            }
            // On the graph the unit is made alone, outside the graph, and handed to its node.
            std::unique_ptr<au::AudioUnit> unit;
            const au::OSStatus status = au::Component::instantiate(graphNode->componentDesc(), unit);
            if (status != au::kNoErr || !unit) {
                // Success without a unit still has to be reported as a failure, so kErrParam
                // stands in for the missing status.
                completion(fnd::Error(kLTAudioSystemErrorDomain, status != au::kNoErr ? status : au::kErrParam));
                return;
            }
            // The raw pointer is taken before the move, which leaves the local pointer empty. The
            // node owns the unit from then on and this class only borrows it.
            self->avAudioUnit_ = unit.get();
            graphNode->setOwnedUnit(std::move(unit));
            completion(std::nullopt);
        });
}

// The unit made for a graph node takes precedence; otherwise the unit is looked up through the
// effect's node.
au::AudioUnit* OrvoAppleUnit::getAVAudioUnit() const {
    return avAudioUnit_ ? avAudioUnit_ : platformUnit(audioUnit());
}

void OrvoAppleUnit::setUnitParameter(uint32_t id, float value) const {
    if (au::AudioUnit* unit = getAVAudioUnit()) {
        unit->setParameter(id, au::kScopeGlobal, 0, value);
    }
}

float OrvoAppleUnit::unitParameter(uint32_t id) const {
    float value = 0;
    if (au::AudioUnit* unit = getAVAudioUnit()) {
        unit->getParameter(id, au::kScopeGlobal, 0, &value);
    }
    return value;
}

float OrvoAppleUnit::minimumPresetValueForId(uint32_t parameterId) {
    return rangeFor(parameterId).minValue;
}

float OrvoAppleUnit::maximumPresetValueForId(uint32_t parameterId) {
    return rangeFor(parameterId).maxValue;
}

// Linear map from the user scale to the unit range: for the delay, 2.5 gives 0 + 2 × 7.5 / 10 =
// 1.5. Nothing is clamped here, so a stored value beyond ±5 would land outside the range.
float OrvoAppleUnit::getValueForId(uint32_t parameterId) const {
    const Range r = rangeFor(parameterId);
    const float v = valueForParameterId(parameterId);
    return r.minValue + (r.maxValue - r.minValue) * (v - kUserMinimum) / (kUserMaximum - kUserMinimum);
}

// Inverse of getValueForId: a delay time of 1.5 gives 1.5 × 10 / 2 - 5 = 2.5.
float OrvoAppleUnit::convertValue(float value, uint32_t parameterId) {
    const Range r = rangeFor(parameterId);
    if (r.maxValue == r.minValue) {
        return 0.0f;
    }
    return (value - r.minValue) * (kUserMaximum - kUserMinimum) / (r.maxValue - r.minValue) + kUserMinimum;
}

// The parameter id alone chooses the target; the identifier is not consulted. Id 2 writes unit
// parameter 0 on whichever unit is loaded.
void OrvoAppleUnit::lt_didChangeParameter(uint32_t parameterId) {
    switch (parameterId) {
    case kDelayTimeId:
        setUnitParameter(kDelayTime, getValueForId(kDelayTimeId));
        break;
    case kThresholdId:
        setUnitParameter(0, getValueForId(kThresholdId));
        break;
    case kDynamicsPresetId:
        // Fractions are cut off, so 3.7 selects preset 3.
        updateDynamicProcessorPresetTo(static_cast<int>(std::trunc(valueForParameterId(kDynamicsPresetId))));
        break;
    case kMultiBandPresetId:
        updateMultiBandPresetTo(static_cast<int>(std::trunc(valueForParameterId(kMultiBandPresetId))));
        break;
    default:
        setMultiBandMasterThreshold(getValueForId(parameterId));
        break;
    }
}

void OrvoAppleUnit::updateDynamicProcessorPresetTo(int preset) {
    // Threshold, head room, expansion ratio, expansion threshold, attack, release, master gain.
    static constexpr float kPresets[3][7] = {
        {-20, 5, 2, 0, 0.001f, 0.05f, 0},
        {-10, 20, 10, 0, 0.02f, 0.1f, -5},
        {10, 20, 5, 0, 0.02f, 0.2f, 5},
    };
    // Preset 1 returns to the user's own threshold and writes that parameter only; the other six
    // keep their last values.
    if (preset == 1) {
        setUnitParameter(0, getValueForId(kThresholdId));
        return;
    }
    if (preset < 2 || preset > 4) {
        return;
    }
    // The column is the unit's parameter id, so the order within a row must not change. Presets 2
    // to 4 use rows 0 to 2.
    for (uint32_t i = 0; i < 7; ++i) {
        setUnitParameter(i, kPresets[preset - 2][i]);
    }
}

void OrvoAppleUnit::updateMultiBandPresetTo(int preset) {
    // Pre-gain, post-gain, three crossovers, four thresholds, four head rooms, attack, release, four band gains.
    static constexpr float kPresets[2][19] = {
        {0, 0, 120, 700, 3000, -22, -32, -33, -36, 5, 12, 5, 7.5f, 0.08f, 0.12f, 0, 0, 0, 0},
        {0, 0, 3000, 3000, 3000, -50, -50, -50, -50, 15, 15, 15, 15, 0.1f, 0.12f, 0, 0, 0, 0},
    };
    // Preset 5 hands the thresholds back to the user's master value; 6 and 7 load the two rows,
    // and any other number changes nothing.
    if (preset == 5) {
        setMultiBandMasterThreshold(getValueForId(kMasterThresholdId));
        return;
    }
    if (preset < 6 || preset > 7) {
        return;
    }
    for (uint32_t i = 0; i < 19; ++i) {
        setUnitParameter(i, kPresets[preset - 6][i]);
    }
}

// The reference is the mean of the four scales, (22 + 32 + 33 + 36) / 4 = 30.75 with the sign
// turned, so the mean of the band thresholds equals the master. A master of -61.5 is twice the
// reference and gives -44, -64, -66 and -72.
void OrvoAppleUnit::setMultiBandMasterThreshold(float threshold) {
    multiBandMasterThreshold_ = threshold;
    for (uint32_t band = 0; band < 4; ++band) {
        setUnitParameter(kFirstBandThreshold + band, threshold * kBandThresholdScale[band] / kReferenceThreshold);
    }
}

float OrvoAppleUnit::getParameterValue() const {
    if (auIdentifier_ == "Delay") {
        return convertValue(unitParameter(kDelayTime), kDelayTimeId);
    }
    if (auIdentifier_ == "DynamicProcessor") {
        return convertValue(unitParameter(0), kThresholdId);
    }
    // Each band is scaled back to the master it implies, and the four results are averaged. They
    // agree after setMultiBandMasterThreshold but can differ after a preset.
    float sum = 0;
    for (uint32_t band = 0; band < 4; ++band) {
        sum += unitParameter(kFirstBandThreshold + band) * kReferenceThreshold / kBandThresholdScale[band];
    }
    return convertValue(sum / 4, kMasterThresholdId);
}
