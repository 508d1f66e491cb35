/*
 * Turns the effect values an owner sends into live engine effects and keeps that list between
 * calls. apply() compares the incoming kinds with the last ones: equal kinds in equal order write
 * their parameters into the existing effects and hand mute changes back in the Update, while a
 * different list is built anew through makeEffect(). pushValues() walks the kept list later, once
 * a chain has loaded the units, and announces each stored parameter.
 */
#include "player/OrvoPlayerEffects.h"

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
#include "engine/players/OrvoAudioFactory.h"
#include "engine/units/OrvoEffect.h"

#include <functional>
#include <map>

using Protocol = OrvoPlayerProtocol;

std::shared_ptr<OrvoEffect> OrvoPlayerEffects::makeEffect(const std::string& type) {
    // Built once, on the first call; the factory itself runs only when an entry is invoked. A kind
    // added to the protocol needs a row here, or makeEffect() returns null for it.
    static const std::map<std::string, std::function<std::shared_ptr<OrvoEffect>()>, std::less<>> makers = {
        {Protocol::kGraphicEQType, [] { return OrvoAudioFactory::equalizerUnit(); }},
        {Protocol::kSurroundType, [] { return OrvoAudioFactory::surroundUnit(); }},
        {Protocol::kBandAdjustmentType, [] { return OrvoAudioFactory::bandAdjustmentEffect(); }},
        {Protocol::kGainLiftType, [] { return OrvoAudioFactory::gainLift(); }},
        {Protocol::kDRCType, [] { return OrvoAudioFactory::drcUnit(); }},
        {Protocol::kSpatialType, [] { return OrvoAudioFactory::spatialEffect(); }},
        {Protocol::kPitchType, [] { return OrvoAudioFactory::pitchEffect(); }},
        {Protocol::kTranscendModeType, [] { return OrvoAudioFactory::transcendModeEffect(); }},
        {Protocol::kBassBoostType, [] { return OrvoAudioFactory::bassBoostEffect(); }},
        {Protocol::kClarityType, [] { return OrvoAudioFactory::clarityEffect(); }},
        {Protocol::kAmbienceType, [] { return OrvoAudioFactory::ambienceEffect(); }},
        {Protocol::kReverbType, [] { return OrvoAudioFactory::reverbEffect(); }},
        {Protocol::kLimiterType, [] { return OrvoAudioFactory::limiterEffect(); }},
    };
    const auto maker = makers.find(type);
    return maker == makers.end() ? nullptr : maker->second();
}

void OrvoPlayerEffects::applyParameters(OrvoEffect& effect, const Protocol::EffectValue& value) {
    // Ids missing from the value are not touched, so a kept effect holds on to what it had for
    // them.
    for (const auto& [id, parameter] : value.parameters) {
        if (parameter.isNumber()) {
            effect.setValueForParameter(static_cast<float>(parameter.doubleValue()), id);
        } else {
            // The structured values (band tables) are kept as the owner's effect keeps them.
            effect.setCustomValue(parameter, id);
        }
    }
}

OrvoPlayerEffects::Update OrvoPlayerEffects::apply(const std::vector<Protocol::EffectValue>& values) {
    Update update;
    std::vector<std::string> types;
    for (const auto& value : values) {
        types.push_back(value.type);
    }
    // hasList_ tells "no list yet" from an empty list: the first apply({}) replaces, the second
    // finds equal empty types and keeps.
    if (hasList_ && types == types_) {
        for (size_t i = 0; i < values.size(); ++i) {
            const auto& effect = effects_[i];
            applyParameters(*effect, values[i]);
            // Reported, not set: an unmuted effect whose value says mute goes into muted, and the
            // next apply() would report it again if the player left it unchanged.
            if (values[i].mute != effect->isMute()) {
                (values[i].mute ? update.muted : update.unmuted).push_back(effect);
            }
        }
        return update;
    }
    std::vector<std::shared_ptr<OrvoEffect>> effects;
    for (const auto& value : values) {
        auto effect = makeEffect(value.type);
        if (!effect) {
            continue;
        }
        applyParameters(*effect, value);
        // A new effect takes its mute state directly, so a replaced list leaves muted and unmuted
        // empty.
        effect->setMute(value.mute);
        effects.push_back(std::move(effect));
    }
    // The members change only after the new list is built; an exception while making an effect
    // leaves the old list in place.
    types_ = std::move(types);
    effects_ = std::move(effects);
    hasList_ = true;
    update.replaced = true;
    return update;
}

void OrvoPlayerEffects::pushValues() const {
    for (const auto& effect : effects_) {
        for (const auto& entry : effect->parametersList()) {
            effect->lt_didChangeParameter(entry.first);
        }
    }
}
