#pragma once

#include "engine/units/OrvoEffect.h"

// Retunes the music from a 440 Hz to a 432 Hz reference with a fixed pitch shift on the time-pitch unit. It stays
// in the chain whatever its mute: muting removes the shift instead of bypassing the unit, so that switching it
// never adds or drops the stretcher's latency.
class OrvoTranscendModeEffect : public OrvoEffect {
public:
    // 1200 x log2(432 / 440).
    static constexpr float kShiftCents = -31.76664924621582f;

    OrvoTranscendModeEffect();

    au::OSStatus applySettings() override;
    void lt_didChangeParameter(uint32_t parameterId) override;
    bool shouldSkipUnit() const override { return false; }
    bool shouldConnectAlways() const override { return true; }
    // Applies the shift rule at once, so a mute is heard without waiting for the next user value.
    void setMute(bool mute) override;

    void initializeParameters();
    // The shift for the current value and mute, in cents.
    float ov_valueForIndex() const;

    float smoothness() const { return smoothness_; }
    void setSmoothness(float value) { smoothness_ = value; }
    float tightness() const { return tightness_; }
    void setTightness(float value) { tightness_ = value; }

private:
    float smoothness_ = 0;
    float tightness_ = 0;
};
