#pragma once

#include "app/effects/OVEffect.h"

#include <memory>
#include <string_view>

class OVMacDevice;

// The volume booster's model. The boost factor is kept per kind of output, each capped by that output's ceiling
// (built-in speakers of small or older laptops lower, Bluetooth lowest); a boost set on one output seeds the outputs
// that never had one at the same relative position between 1 and their ceilings. It also drives the booster's
// limiter and hands the system volume to the engine.
class OVGainLift : public OVEffect {
public:
    // Engine parameters and their settings keys.
    static constexpr uint32_t kBoostParameter = 0;
    static constexpr uint32_t kSystemVolumeParameter = 1;
    static constexpr uint32_t kLimiterParameter = 2;
    static constexpr const char* kSystemVolumeUpdatedNotification = "kSystemVolumeUpdatedNotification";

    // `currentDevice`: this computer; none detects it on first use.
    OVGainLift(std::shared_ptr<OrvoEffect> effect, std::optional<OVEffectsSetting> setting,
               std::shared_ptr<OVMacDevice> currentDevice = nullptr);
    ~OVGainLift() override;

    std::string identifier() const override;
    float minimumValue() const override { return 1.0f; }
    // The ceiling of the output in use.
    float maximumValue() const override;
    void setGainWithValue(float value) override;
    // Boost capped by the ceiling, the system volume, and the limiter as isControlledBoostOn says.
    void reloadSettings() override;

    void volumechanged();
    bool isBoostLimitApplicable() const;
    bool isControlledBoostOn() const;
    void setControlledBoost(bool on);
    float maximumBoostForProfile(std::string_view deviceProfileKey) const;

private:
    bool isLegacyMac() const;
    bool isMacBookAir() const;
    const std::shared_ptr<OVMacDevice>& currentDevice() const;

    mutable std::shared_ptr<OVMacDevice> currentDevice_;
    double deviceSpecificMaxValue_ = 4.1;
};
