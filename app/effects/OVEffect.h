#pragma once

#include "app/devices/DeviceProfile.h"
#include "app/effects/OVAudioFilter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The base of every effect model: it drives one engine effect from that effect's stored setting in the profile in
// force, applies changes to both, and reloads the engine's values when the kind of output changes. The per-effect
// models replace the operations that differ. Main thread only; engine parameters set here reach the render thread
// through the engine effect's own slots.
class OVEffect : public OVAudioFilter {
public:
    // The engine effect starts muted unless the setting is on and the product is switched on. Observes output-kind
    // changes from here on.
    OVEffect(std::shared_ptr<OrvoEffect> effect, std::optional<OVEffectsSetting> setting);
    ~OVEffect() override;
    OVEffect(const OVEffect&) = delete;
    OVEffect& operator=(const OVEffect&) = delete;

    bool isSupported() const override { return supported_; }
    void setSupportedWithState(bool state) override { supported_ = state; }
    // The stored on/off state; off without a setting.
    bool isEnabled() const override;
    // Unmutes only a supported effect; the stored state stays as it is (the actions store it).
    void setEnableWithState(bool state) override;
    std::string identifier() const override { return {}; }
    // The engine parameter that carries the effect's main value.
    virtual uint32_t parameterId() const { return 0; }
    // The stored value under the parameter's decimal digits.
    float gain() const override;
    // Sets the engine parameter, stores the value for the current output and saves the store.
    void setGainWithValue(float value) override;
    float minimumValue() const override { return 0.0f; }
    float maximumValue() const override { return 1.0f; }

    // Reloads the engine's values and announces "DeviceProfileUpdatedNotification" with this model as object.
    virtual void handleDeviceProfileChange(DeviceProfile profile);
    void updateWithSetting(std::optional<OVEffectsSetting> setting) override { effectSetting_ = std::move(setting); }
    void reloadSettings() override;
    const std::shared_ptr<OrvoEffect>& effect() const override { return orvoEffect_; }

    const std::optional<OVEffectsSetting>& effectSetting() const { return effectSetting_; }
    std::optional<OVEffectsSetting>& effectSetting() { return effectSetting_; }

protected:
    std::shared_ptr<OrvoEffect> orvoEffect_;
    bool supported_ = true;
    std::optional<OVEffectsSetting> effectSetting_;
};
