#pragma once

#include "app/effects/OVEffect.h"
#include "engine/effects/OrvoGraphicEQGainThreshold.h"
#include "platform/foundation/Value.h"

#include <memory>

class OVEQPreset;
class OrvoGraphicEQEffect;

// The graphic equalizer's model: sends the band gains of the preset in force, with the automatic headphone
// correction added, to the equalizer unit, and remembers which preset is in force. It also bounds what the unit
// may play (±12 dB) and keeps the unit running for the correction while the user has the equalizer off.
class OVEqualizer : public OVEffect,
                    public OrvoGraphicEQGainThreshold,
                    public std::enable_shared_from_this<OVEqualizer> {
public:
    static constexpr uint32_t kBandGainsParameter = 0;
    static constexpr uint32_t kSystemVolumeParameter = 2;

    // Made shared because the unit asks it for the gain bounds through a weak reference.
    static std::shared_ptr<OVEqualizer> create(std::shared_ptr<OrvoGraphicEQEffect> effect,
                                               std::optional<OVEffectsSetting> setting);
    ~OVEqualizer() override;

    std::string identifier() const override;
    float minimumValue() const override { return minGainValue(); }
    float maximumValue() const override { return maxGainValue(); }
    float minGainValue() const override;
    float maxGainValue() const override;

    // The preset's bands as gains: 0 while the equalizer is off, plus the correction while it applies (by band
    // index; a key that is not an index gets none).
    fnd::Value gainValuesForPreset(const OVEQPreset& preset) const;
    // Plays the preset; remembers it in the setting and as the active preset unless it is being edited.
    void applyPreset(std::shared_ptr<OVEQPreset> preset);
    // Mutes an equalizer that is off unless automatic equalization needs it, then sends the preset in force (the
    // one applied last, else the active preset) and the system volume.
    void reloadSettings() override;
    void handleDeviceProfileChange(DeviceProfile profile) override;
    // The user switched automatic equalization: an equalizer that is off runs (or stops) for the correction alone
    // and the director follows; then the preset is sent again.
    void autoEQStateDidChange(bool active);
    void volumechanged();

    const std::shared_ptr<OVEQPreset>& eqPreset() const { return eqPreset_; }

private:
    OVEqualizer(std::shared_ptr<OrvoGraphicEQEffect> effect, std::optional<OVEffectsSetting> setting);
    OrvoGraphicEQEffect* unit() const;
    void sendPreset(const OVEQPreset& preset);

    std::shared_ptr<OVEQPreset> eqPreset_;
};
