/*
 * Defines the requests the player answers and the form in which effects travel to it. The sender
 * turns its effects into a list of dictionaries with encodeEffects, and the receiver rebuilds them
 * with decodeEffects, which checks shape, type names, sizes and parameter ids before returning
 * anything. The tables are built once, on first use, and handed out by reference.
 */
#include "frameworks/helperlink/OrvoPlayerProtocol.h"

#include <algorithm>
#include <charconv>

namespace {

using Type = ipc::Connection::ArgumentType;

// All refusals share one domain and code, so only the text tells them apart.
fnd::Error refusal(const std::string& reason) {
    return fnd::Error::make("OrvoPlayerProtocol", 1, "effect list refused: " + reason);
}

// A parameter id written in decimal, nothing else.
bool parseParameterId(const std::string& text, uint32_t& id) {
    // Ten digits are enough for the largest 32-bit id, 4294967295.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    // from_chars takes no leading space or sign for an unsigned value. "12x" stops at the x, so
    // end falls short of the text, and "4294967296" passes the length check but is reported as out
    // of range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

const std::vector<OrvoPlayerProtocol::Request>& OrvoPlayerProtocol::requests() {
    static const std::vector<Request> table = {
        {kLoadPlayerItemURL, {Type::String}},
        {kLoadRadioPlayerItemURL, {Type::String}},
        {kDuration, {}},
        {kSeekToTime, {Type::Number}},
        {kCurrentTime, {}},
        {kPrepareWithEffects, {Type::Array}},
        {kReplacePlayerWithURL, {Type::String}},
        {kPlay, {}},
        {kPause, {}},
        {kStop, {}},
        {kUpdateEffects, {Type::Array}},
        {kReloadEffects, {}},
    };
    return table;
}

// Returns a copy. An empty result does not tell an unknown selector from one without arguments,
// such as "play".
std::vector<ipc::Connection::ArgumentType> OrvoPlayerProtocol::argumentTypes(std::string_view selector) {
    for (const Request& request : requests()) {
        if (selector == request.selector) {
            return request.argumentTypes;
        }
    }
    return {};
}

// decodeEffects accepts exactly these names, so a new kind of effect must be added here as well as
// declared.
const std::vector<std::string>& OrvoPlayerProtocol::effectTypes() {
    static const std::vector<std::string> types = {
        kGraphicEQType, kSurroundType, kBandAdjustmentType, kGainLiftType, kDRCType,
        kSpatialType,   kPitchType,    kTranscendModeType,  kBassBoostType, kClarityType,
        kAmbienceType,  kReverbType,   kLimiterType,
    };
    return types;
}

// Applies no limits or type checks; those are made by decodeEffects. The order of the effects is
// kept.
fnd::Value OrvoPlayerProtocol::encodeEffects(const std::vector<EffectValue>& effects) {
    fnd::Array list;
    for (const EffectValue& effect : effects) {
        fnd::Dictionary parameters;
        for (const auto& [id, value] : effect.parameters) {
            // Dictionary keys are strings, so id 17 crosses as "17" and parseParameterId turns it
            // back.
            parameters.emplace(std::to_string(id), value);
        }
        fnd::Dictionary entry;
        entry.emplace(kEffectTypeKey, effect.type);
        entry.emplace(kEffectMuteKey, effect.mute);
        entry.emplace(kEffectParametersKey, std::move(parameters));
        list.emplace_back(std::move(entry));
    }
    return fnd::Value(std::move(list));
}

// Entries are collected in a local list that is returned only after the last one passes, so a
// failure at any point yields the reason and no effects.
fnd::Expected<std::vector<OrvoPlayerProtocol::EffectValue>> OrvoPlayerProtocol::decodeEffects(
    const fnd::Value& value) {
    const fnd::Array* list = value.asArray();
    if (!list) {
        return refusal("not a list");
    }
    // Tested before the loop so an oversized list costs no decoding: 64 effects pass, 65 are
    // refused.
    if (list->size() > kMaximumEffects) {
        return refusal("more than " + std::to_string(kMaximumEffects) + " effects");
    }
    std::vector<EffectValue> effects;
    for (const fnd::Value& entry : *list) {
        const fnd::Value* type = entry.find(kEffectTypeKey);
        const fnd::Value* mute = entry.find(kEffectMuteKey);
        const fnd::Value* parameters = entry.find(kEffectParametersKey);
        // Type, mute and parameters are all required. An effect without parameters must still
        // carry an empty dictionary.
        if (!entry.isDictionary() || !type || !type->isString() || !mute || !mute->isBool() || !parameters ||
            !parameters->isDictionary()) {
            return refusal("an entry is not an effect");
        }
        const auto& types = effectTypes();
        if (std::find(types.begin(), types.end(), *type->asString()) == types.end()) {
            return refusal("unknown effect type \"" + *type->asString() + "\"");
        }
        if (parameters->asDictionary()->size() > kMaximumParameters) {
            return refusal("too many parameters");
        }
        EffectValue effect;
        effect.type = *type->asString();
        effect.mute = mute->boolValue();
        for (const auto& [key, parameter] : *parameters->asDictionary()) {
            uint32_t id = 0;
            if (!parseParameterId(key, id)) {
                return refusal("parameter id \"" + key + "\"");
            }
            // Numbers and the structured values some effects keep (band tables); nothing else has a meaning.
            if (!parameter.isNumber() && !parameter.isDictionary() && !parameter.isArray() && !parameter.isString()) {
                return refusal("parameter " + key + " has no usable value");
            }
            // The value is stored as it came; whether the id means something to this type of
            // effect is not checked here.
            effect.parameters.emplace(id, parameter);
        }
        effects.push_back(std::move(effect));
    }
    return effects;
}
