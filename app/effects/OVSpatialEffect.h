/*
 * Model of the spatial effect: it supplies the setting's identifier and a value range of 0 to 1,
 * and inherits the rest.
 */
#pragma once

#include "app/effects/OVEffect.h"
#include "app/effects/OVEffectsConstants.h"

// Spatial stereo: widens the stereo image.
class OVSpatialEffect : public OVEffect {
public:
    using OVEffect::OVEffect;

    std::string identifier() const override { return oveffects::kSpatialIdentifier; }
    float minimumValue() const override { return 0.0f; }
    float maximumValue() const override { return 1.0f; }
};
