#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Connection.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the player program serves to the main program: the requests with their argument types, in the order the
// player declares them, and the form an effect takes on the link. Every request is a round trip with a time-out.
//
// Completion blocks never cross: a prepare or a replace is answered by the owner's didPrepareWithStatus:. Effects
// cross by value, never by reference: each is a dictionary of its factory type, its mute state and its parameter
// values, from which the player builds its own effect of the same kind.
class OrvoPlayerProtocol {
public:
    // ---- Requests.
    static constexpr const char* kLoadPlayerItemURL = "loadPlayerItemURL:";
    static constexpr const char* kLoadRadioPlayerItemURL = "loadRadioPlayerItemURL:";
    static constexpr const char* kDuration = "duration";
    static constexpr const char* kSeekToTime = "seekToTime:";
    static constexpr const char* kCurrentTime = "currentTime";
    static constexpr const char* kPrepareWithEffects = "prepareWithEffects:completion:";
    static constexpr const char* kReplacePlayerWithURL = "replacePlayerWithURL:completion:";
    static constexpr const char* kPlay = "play";
    static constexpr const char* kPause = "pause";
    static constexpr const char* kStop = "stop";
    // The effects again, after the owner muted, un-muted or changed them.
    static constexpr const char* kUpdateEffects = "updateEffects:";
    static constexpr const char* kReloadEffects = "reloadEffects";

    struct Request {
        const char* selector;
        std::vector<ipc::Connection::ArgumentType> argumentTypes;
    };
    static const std::vector<Request>& requests();
    // The argument types of a request; empty for a selector the player does not serve (and for those taking none).
    static std::vector<ipc::Connection::ArgumentType> argumentTypes(std::string_view selector);

    // ---- Effects by value.
    static constexpr const char* kEffectTypeKey = "type";
    static constexpr const char* kEffectMuteKey = "mute";
    // Parameter id (decimal) → a number, or the structured value of a parameter that holds one.
    static constexpr const char* kEffectParametersKey = "parameters";

    // The factory's kinds of effect, by the names the link uses.
    static constexpr const char* kGraphicEQType = "graphicEQ";
    static constexpr const char* kSurroundType = "surround";
    static constexpr const char* kBandAdjustmentType = "bandAdjustment";
    static constexpr const char* kGainLiftType = "gainLift";
    static constexpr const char* kDRCType = "drc";
    static constexpr const char* kSpatialType = "spatial";
    static constexpr const char* kPitchType = "pitch";
    static constexpr const char* kTranscendModeType = "transcendMode";
    static constexpr const char* kBassBoostType = "bassBoost";
    static constexpr const char* kClarityType = "clarity";
    static constexpr const char* kAmbienceType = "ambience";
    static constexpr const char* kReverbType = "reverb";
    static constexpr const char* kLimiterType = "limiter";
    static const std::vector<std::string>& effectTypes();

    // The most effects and parameters one list may carry; a longer one is refused whole.
    static constexpr size_t kMaximumEffects = 64;
    static constexpr size_t kMaximumParameters = 256;

    // One effect as it crosses.
    struct EffectValue {
        std::string type;
        bool mute = false;
        std::map<uint32_t, fnd::Value> parameters;
    };
    static fnd::Value encodeEffects(const std::vector<EffectValue>& effects);
    // Refuses the whole list, with the reason, when any entry is not an effect of a known type with well-formed
    // parameters, so that a bad list never half-replaces the player's effects.
    static fnd::Expected<std::vector<EffectValue>> decodeEffects(const fnd::Value& value);
};
