#pragma once

#include "frameworks/helperlink/OrvoPlayerProtocol.h"

#include <memory>
#include <vector>

class OrvoEffect;

// The values of a list of effects as the player program takes them: for each effect its factory kind, its mute
// state and its parameters. Effects of a kind the player's factory does not make, and parameter values that are
// neither numbers nor plain structured values, stay behind.
class OVEffectSnapshot {
public:
    OVEffectSnapshot() = delete;

    // The factory kind of an effect; empty for one the player does not make.
    static std::string typeOf(const OrvoEffect& effect);
    static std::vector<OrvoPlayerProtocol::EffectValue> snapshot(const std::vector<std::shared_ptr<OrvoEffect>>& effects);
};
