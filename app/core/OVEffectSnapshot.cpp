/*
 * Turns live effect objects into plain values that can be sent to the player program. snapshot
 * walks the list in order, takes each effect's kind from typeOf and passes its stored parameters
 * through crossingValue; what these cannot translate is left out. The result is a copy, so a later
 * change to an effect needs a new snapshot.
 */
#include "app/core/OVEffectSnapshot.h"

#include "engine/effects/BandAdjustmentFilter.h"
#include "engine/effects/OrvoAmbience.h"
#include "engine/effects/OrvoBassBoostEffect.h"
#include "engine/effects/OrvoClarityEffect.h"
#include "engine/effects/OrvoDRCEffect.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoLimiterEffect.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/OrvoPitchEffect.h"
#include "engine/effects/OrvoReverbEffect.h"
#include "engine/effects/OrvoSpatialEffect.h"
#include "engine/effects/OrvoTranscendModeEffect.h"
#include "engine/units/OrvoEffect.h"

#include <typeindex>
#include <unordered_map>

using Protocol = OrvoPlayerProtocol;

namespace {

// A parameter's stored value as it crosses; nullopt for a value that has no meaning outside this process.
std::optional<fnd::Value> crossingValue(const std::any& stored) {
    // any_cast on a pointer matches the exact stored type and gives null otherwise, with no
    // conversion between number types. Each type therefore has its own branch; an unsigned int,
    // for example, would match none and stay behind.
    if (const float* number = std::any_cast<float>(&stored)) {
        return fnd::Value(*number);
    }
    if (const double* number = std::any_cast<double>(&stored)) {
        return fnd::Value(*number);
    }
    if (const int* number = std::any_cast<int>(&stored)) {
        return fnd::Value(static_cast<int64_t>(*number));
    }
    if (const int64_t* number = std::any_cast<int64_t>(&stored)) {
        return fnd::Value(*number);
    }
    if (const bool* flag = std::any_cast<bool>(&stored)) {
        // A flag crosses as a number, 1.0 or 0.0.
        return fnd::Value(*flag ? 1.0 : 0.0);
    }
    if (const fnd::Value* value = std::any_cast<fnd::Value>(&stored)) {
        // A null value fails this test and falls through to nullopt.
        if (value->isNumber() || value->isDictionary() || value->isArray() || value->isString()) {
            return *value;
        }
    }
    return std::nullopt;
}

} // namespace

std::string OVEffectSnapshot::typeOf(const OrvoEffect& effect) {
    // By the exact class: a subclass may render differently from the kind it derives from.
    static const std::unordered_map<std::type_index, const char*> kinds = {
        {typeid(OrvoGraphicEQEffect), Protocol::kGraphicEQType},
        {typeid(OrvoMac3DEffect), Protocol::kSurroundType},
        {typeid(BandAdjustmentFilter), Protocol::kBandAdjustmentType},
        {typeid(OrvoGainLift), Protocol::kGainLiftType},
        {typeid(OrvoDRCEffect), Protocol::kDRCType},
        {typeid(OrvoSpatialEffect), Protocol::kSpatialType},
        {typeid(OrvoPitchEffect), Protocol::kPitchType},
        {typeid(OrvoTranscendModeEffect), Protocol::kTranscendModeType},
        {typeid(OrvoBassBoostEffect), Protocol::kBassBoostType},
        {typeid(OrvoClarityEffect), Protocol::kClarityType},
        {typeid(OrvoAmbience), Protocol::kAmbienceType},
        {typeid(OrvoReverbEffect), Protocol::kReverbType},
        {typeid(OrvoLimiterEffect), Protocol::kLimiterType},
    };
    // typeid of the reference gives the object's own class, so a plain OrvoEffect or an unlisted
    // subclass is not found and yields the empty string.
    const auto kind = kinds.find(std::type_index(typeid(effect)));
    return kind == kinds.end() ? std::string() : std::string(kind->second);
}

std::vector<Protocol::EffectValue> OVEffectSnapshot::snapshot(const std::vector<std::shared_ptr<OrvoEffect>>& effects) {
    std::vector<Protocol::EffectValue> values;
    for (const auto& effect : effects) {
        if (!effect) {
            continue;
        }
        Protocol::EffectValue value;
        value.type = typeOf(*effect);
        if (value.type.empty()) {
            continue;
        }
        value.mute = effect->isMute();
        for (const auto& [id, stored] : effect->parametersList()) {
            // A value that cannot cross costs the effect that one parameter; the effect itself is
            // still sent.
            if (auto crossing = crossingValue(stored)) {
                value.parameters.emplace(id, std::move(*crossing));
            }
        }
        values.push_back(std::move(value));
        // Checked after the append, so exactly kMaximumEffects entries can be kept and later
        // effects are dropped without a log line. Skipped effects do not count towards the limit.
        if (values.size() == Protocol::kMaximumEffects) {
            break;
        }
    }
    return values;
}
