#pragma once

#include "engine/units/OrvoEffect.h"
#include "platform/foundation/Value.h"

// Raises or lowers the bass with one low shelf at 90 Hz on the N-band equalizer; parameter 0 is the shelf gain in
// dB.
class OrvoBassBoostEffect : public OrvoEffect {
public:
    static constexpr float kShelfFrequency = 90.0f;

    OrvoBassBoostEffect();

    au::OSStatus applySettings() override;
    // The stored gain is applied again (0 dB only when none was ever set), so a reload keeps the user's boost.
    void applyInitialValues() override;
    void lt_didChangeParameter(uint32_t parameterId) override;

    void initializeParameters();
    void setLowShelfBand();

    const fnd::Value& minimumValues() const { return minimumValues_; }
    const fnd::Value& maximumValues() const { return maximumValues_; }

private:
    fnd::Value minimumValues_;
    fnd::Value maximumValues_;
};
