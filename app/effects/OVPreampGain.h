#pragma once

#include "app/effects/OVEffectsSetting.h"

#include <optional>

// The pre-amplifier level of the profile in force, in dB under "0". It never touches the engine: the director
// turns it into the players' factor (OVPreampGainFactor) when it re-applies the effects.
class OVPreampGain {
public:
    explicit OVPreampGain(std::optional<OVEffectsSetting> setting) : effectSetting_(std::move(setting)) {}

    const std::optional<OVEffectsSetting>& effectSetting() const { return effectSetting_; }
    void setEffectSetting(std::optional<OVEffectsSetting> setting) { effectSetting_ = std::move(setting); }

    float gainLevel() const;
    // Stores and saves.
    void setGainLevel(float level);

private:
    std::optional<OVEffectsSetting> effectSetting_;
};
