#pragma once

#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"
#include "engine/effects/OrvoPitchEffect.h"

// Pitch shift in semitones; the range is the engine effect's own, so the two never disagree.
class OVPitchEffect : public OVEffect {
public:
    using OVEffect::OVEffect;

    std::string identifier() const override { return oveffects::kPitchIdentifier; }
    float minimumValue() const override { return OrvoPitchEffect::minimumValue(); }
    float maximumValue() const override { return OrvoPitchEffect::maximumValue(); }
};
