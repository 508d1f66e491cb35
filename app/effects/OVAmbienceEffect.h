#pragma once

#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"

// Ambience: adds room around the sound; its strength goes up to 3.
class OVAmbienceEffect : public OVEffect {
public:
    using OVEffect::OVEffect;

    std::string identifier() const override { return oveffects::kAmbienceIdentifier; }
    float minimumValue() const override { return 0.0f; }
    float maximumValue() const override { return 3.0f; }
};
