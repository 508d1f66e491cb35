#pragma once

#include "app/effects/OVEffect.h"

// Band adjustment: three switchable bands whose switches, not the setting's state, say whether it is on. No engine
// effect exists for it, so no effect list creates it; the model is complete for when one does.
class OVBandAdjustmentEffect : public OVEffect {
public:
    using OVEffect::OVEffect;

    std::string identifier() const override;
    float minimumValue() const override { return -6.0f; }
    float maximumValue() const override { return 6.0f; }
    // On when any band switch ("11", "12", "13") is a boolean that is on.
    bool isEnabled() const override;
    // A switched-on band keeps the effect running whatever is asked; unsupported always mutes.
    void setEnableWithState(bool state) override;
    // The switches (integers, 0 otherwise) then the band values (reals, 0 otherwise) to the engine effect.
    void reloadSettings() override;
};
