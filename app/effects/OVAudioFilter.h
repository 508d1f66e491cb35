#pragma once

#include "app/effects/OVEffectsSetting.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class OrvoEffect;

// How effect lists, players and actions see every effect model, whatever effect it drives.
class OVAudioFilter {
public:
    virtual ~OVAudioFilter() = default;

    virtual void updateWithSetting(std::optional<OVEffectsSetting> setting) = 0;
    // Hands the stored values of the current output to the engine effect.
    virtual void reloadSettings() = 0;
    virtual const std::shared_ptr<OrvoEffect>& effect() const = 0;
    virtual std::string identifier() const = 0;
    virtual bool isSupported() const = 0;
    virtual void setSupportedWithState(bool state) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnableWithState(bool state) = 0;
    virtual void setGainWithValue(float value) = 0;
    virtual float gain() const = 0;
    virtual float minimumValue() const = 0;
    virtual float maximumValue() const = 0;
};
