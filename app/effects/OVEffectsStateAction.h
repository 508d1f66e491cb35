#pragma once

#include "app/effects/OVAction.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Switches one effect of the effects panel on or off, or all of them off, while keeping mutually exclusive effects
// apart: every effect that has to be off is switched off before the requested one goes on, so two effects that
// exclude each other never play together. Announces event 3 with the changed identifiers in the order they
// changed and tells a connected phone each new state. The equalizer and the booster have actions of their own.
class OVEffectsStateAction : public OVAction {
public:
    // The effects this action may switch off, in the order it looks at them.
    static constexpr std::array<std::string_view, 9> kEffectsIdentifiers = {
        "com.lumentide.orvo3d.surroundSound",  "com.lumentide.orvo3d.ambience",  "com.lumentide.orvo3d.fidelity",
        "com.lumentide.orvo3d.pitch",          "com.lumentide.orvo3d.drc",       "com.lumentide.orvo3d.spatial",
        "com.lumentide.orvo3d.bandAdjustment", "com.lumentide.orvo3d.transcend", "com.lumentide.orvo3d.bassboost",
    };

    // No identifier: every effect of the list goes off.
    OVEffectsStateAction(bool state, std::optional<std::string> effectIdentifier)
        : currentState_(state), effectIdentifier_(std::move(effectIdentifier)) {}

    bool currentState() const { return currentState_; }
    const std::optional<std::string>& effectIdentifier() const { return effectIdentifier_; }

    void execute() override;

private:
    bool currentState_;
    std::optional<std::string> effectIdentifier_;
};
