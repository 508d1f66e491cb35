#pragma once

#include "app/effects/OVEffect.h"

#include <memory>
#include <string>

class OVMacDevice;

// The 3D surround model. One setting keeps two sets of values, one for the plain 3D mode and one for spatial
// surround (its keys end in "_spatialSurround" or use their own numbers), and the stored mode picks which set is
// read, written and sent to the surround unit. The intensity goes to the equalizer's unit of the same list.
class OVSurroundEffect : public OVEffect {
public:
    static constexpr int kFullBassKey = 100;
    static constexpr int kSurroundQualityKey = 1006;
    static constexpr int kSurroundModeKey = 1007;
    static constexpr int kSpatialFullBassKey = 1008;
    static constexpr int kSpatialSurroundQualityKey = 1009;
    static constexpr int kSpatialIntensityKey = 1010;
    static constexpr int kIntensityKey = 200;
    static constexpr int kMaxChannelCount = 8;
    // The equalizer unit's parameter that carries the intensity.
    static constexpr uint32_t kEqualizerIntensityParameter = 1;

    // `currentDevice`: this computer; none detects it on first use. The unit is muted when the setting is off or
    // the output is a legacy laptop's speaker, whatever the product's state (the director handles that).
    OVSurroundEffect(std::shared_ptr<OrvoEffect> effect, std::optional<OVEffectsSetting> setting,
                     std::shared_ptr<OVMacDevice> currentDevice = nullptr);

    std::string identifier() const override;
    // Off on a legacy laptop's built-in speakers even when the setting is on.
    bool isEnabled() const override;
    // The intensity of the current mode.
    float gain() const override;
    void setGainWithValue(float value) override;
    float minimumValue() const override { return -1.0f; }
    float maximumValue() const override { return 1.0f; }
    void reloadSettings() override;

    const std::shared_ptr<OrvoEffect>& eqEffect() const { return eqEffect_; }
    void setEqEffect(std::shared_ptr<OrvoEffect> effect) { eqEffect_ = std::move(effect); }
    bool enableSpatialSurround() const { return enableSpatialSurround_; }
    void setEnableSpatialSurround(bool enabled) { enableSpatialSurround_ = enabled; }

    // Stores the mode (0 3D, 1 spatial) and reloads when what is heard changes.
    void applySurroundMode(int64_t mode);
    void setHighQualityMode(bool on);
    bool isHighQualityMode() const;
    void setFullBassValue(float level);
    float fullBassValue() const;
    // Speaker switch n (0-8) of the surround unit.
    void setParameterState(bool on, uint32_t parameter);
    // Spatial surround has no speaker 4: it reads 0 there.
    float valueForParameter(uint32_t parameter) const;
    // Channel c (1-8) is parameter c + 10; any other number addresses parameter 10.
    void setChannelVolume(int64_t channel, float level);
    float channelVolume(int64_t channel) const;
    float intensityValue(int64_t mode) const;

private:
    bool isSpatialMode() const;
    bool isLegacySpeaker() const;
    // A key number as a settings key, in the set of the current mode.
    std::string modeKey(int64_t number) const;
    float storedFloat(const std::string& key, float fallback) const;
    void store(fnd::Value value, const std::string& key);
    static uint32_t channelParameter(int64_t channel);

    mutable std::shared_ptr<OVMacDevice> currentDevice_;
    std::shared_ptr<OrvoEffect> eqEffect_;
    bool enableSpatialSurround_ = true;
};
