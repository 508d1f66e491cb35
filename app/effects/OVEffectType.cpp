#include "app/effects/OVEffectType.h"

#include "app/effects/OVEffectsConstants.h"

#include <array>

const std::vector<const OVEffectType*>& OVEffectType::effectTypeCatalogue() {
    // Never destroyed: tiles may be looked at while other statics go away at exit.
    static const auto* const types = new std::array<OVEffectType, 5>{{
        {"Ambience", oveffects::kAmbienceIdentifier},
        {"Fidelity", oveffects::kFidelityIdentifier},
        {"Night Mode", oveffects::kDrcIdentifier},
        {"Spatial Stereo", oveffects::kSpatialIdentifier},
        {"Pitch", oveffects::kPitchIdentifier},
    }};
    static const auto* const catalogue =
        new std::vector<const OVEffectType*>{&(*types)[0], &(*types)[1], &(*types)[2], &(*types)[3], &(*types)[4]};
    return *catalogue;
}
