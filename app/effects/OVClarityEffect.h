/*
 * Gives the base effect model an identifier and a 0 to 1 range; the main value stays on inherited
 * parameter 0.
 */
#pragma once

#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"

// Fidelity: restores detail lost to compression.
class OVClarityEffect : public OVEffect {
public:
    using OVEffect::OVEffect;

    std::string identifier() const override { return oveffects::kFidelityIdentifier; }
    float minimumValue() const override { return 0.0f; }
    float maximumValue() const override { return 1.0f; }
};
