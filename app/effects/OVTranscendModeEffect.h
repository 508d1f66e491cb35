#pragma once

#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"

// Transcend mode: no engine effect exists for it, so no effect list creates it.
class OVTranscendModeEffect : public OVEffect {
public:
    using OVEffect::OVEffect;

    std::string identifier() const override { return oveffects::kTranscendIdentifier; }
    float minimumValue() const override { return 0.0f; }
    float maximumValue() const override { return 1.0f; }
};
