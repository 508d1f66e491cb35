#pragma once

#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"

// Bass boost in dB: no engine effect exists for it, so no effect list creates it.
class OVBassBoostEffect : public OVEffect {
public:
    using OVEffect::OVEffect;

    std::string identifier() const override { return oveffects::kBassBoostIdentifier; }
    float minimumValue() const override { return -6.0f; }
    float maximumValue() const override { return 6.0f; }
};
