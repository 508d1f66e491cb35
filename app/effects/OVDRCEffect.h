#pragma once

#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"

// Night mode: compresses loud passages so quiet ones can be heard at low volume.
class OVDRCEffect : public OVEffect {
public:
    using OVEffect::OVEffect;

    std::string identifier() const override { return oveffects::kDrcIdentifier; }
    float minimumValue() const override { return 0.0f; }
    float maximumValue() const override { return 1.0f; }
};
