#pragma once

#include <optional>
#include <string>
#include <vector>

// One tile of the effects panel: its title and the effect it switches. Only the catalogue makes them, once per
// process, so panels, the director and remote controls can compare tiles by address.
class OVEffectType {
public:
    const std::optional<std::string>& effectName() const { return effectName_; }
    const std::optional<std::string>& effectIdentifier() const { return effectIdentifier_; }

    // The five tiles in panel order (Ambience, Fidelity, Night Mode, Spatial Stereo, Pitch); their positions are
    // the indices every caller addresses a tile by. Built on first use, never changed.
    static const std::vector<const OVEffectType*>& effectTypeCatalogue();

private:
    OVEffectType(std::string name, std::string identifier)
        : effectName_(std::move(name)), effectIdentifier_(std::move(identifier)) {}

    std::optional<std::string> effectName_;
    std::optional<std::string> effectIdentifier_;
};
