#pragma once

#include "frameworks/helperlink/OrvoPlayerProtocol.h"

#include <memory>
#include <vector>

class OrvoEffect;

// The player's own copy of the owner's effects, rebuilt through the engine's factory from the values the owner
// sends. A list of the same kinds in the same order updates the effects already in the chain (values at once, mute
// states for the player to apply), so a chain keeps its units; any other list replaces them all.
//
// Threads: main thread only.
class OrvoPlayerEffects {
public:
    struct Update {
        // The list was replaced: a chain built with the old one has to be prepared again.
        bool replaced = false;
        // Effects of the kept list whose mute state the owner changed; the player mutes or un-mutes them.
        std::vector<std::shared_ptr<OrvoEffect>> muted;
        std::vector<std::shared_ptr<OrvoEffect>> unmuted;
    };

    // A new effect of this kind, or null for a kind the factory does not make.
    static std::shared_ptr<OrvoEffect> makeEffect(const std::string& type);

    Update apply(const std::vector<OrvoPlayerProtocol::EffectValue>& values);

    // Pushes every stored parameter to the effects' units: a unit loaded into a chain after its values were set
    // starts from its own defaults otherwise.
    void pushValues() const;

    const std::vector<std::shared_ptr<OrvoEffect>>& effects() const { return effects_; }

private:
    static void applyParameters(OrvoEffect& effect, const OrvoPlayerProtocol::EffectValue& value);

    std::vector<std::string> types_;
    std::vector<std::shared_ptr<OrvoEffect>> effects_;
    bool hasList_ = false;
};
