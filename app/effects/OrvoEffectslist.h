#pragma once

#include <memory>
#include <string_view>
#include <vector>

class OVAmbienceEffect;
class OVAudioFilter;
class OVAutoEqualizer;
class OVBandAdjustmentEffect;
class OVBassBoostEffect;
class OVClarityEffect;
class OVDRCEffect;
class OVEqualizer;
class OVGainLift;
class OVOrvoProfile;
class OVPitchEffect;
class OVSpatialEffect;
class OVSurroundEffect;
class OVTranscendModeEffect;

// One player's effect models, each over its own new engine effect and the active profile's setting. An effect the
// profile has no setting for stays empty, and every lookup and walk passes over empty fields. Main thread only.
class OrvoEffectslist {
public:
    // Builds the models from the profile; none of them without a profile.
    explicit OrvoEffectslist(const OVOrvoProfile* profile);
    // From the active profile of the environment's settings store.
    static std::shared_ptr<OrvoEffectslist> create();
    ~OrvoEffectslist();
    OrvoEffectslist(const OrvoEffectslist&) = delete;
    OrvoEffectslist& operator=(const OrvoEffectslist&) = delete;

    // The model of the identifier; none for an identifier outside the catalogue or an effect the list lacks.
    OVAudioFilter* effectForIdentifier(std::string_view identifier) const;
    // The models in chain order (fidelity, ambience, surround, equalizer, boost, night mode, pitch, spatial, then
    // the three without engine effects), empty fields left out.
    std::vector<OVAudioFilter*> allEffects() const;

    const std::shared_ptr<OVSurroundEffect>& surroundUnit() const { return surroundUnit_; }
    const std::shared_ptr<OVEqualizer>& equalizerEffect() const { return equalizerEffect_; }
    const std::shared_ptr<OVGainLift>& gainLift() const { return gainLift_; }
    const std::shared_ptr<OVDRCEffect>& drcEffect() const { return drcEffect_; }
    const std::shared_ptr<OVSpatialEffect>& spatialEffect() const { return spatialEffect_; }
    const std::shared_ptr<OVAmbienceEffect>& ambienceEffect() const { return ambienceEffect_; }
    const std::shared_ptr<OVPitchEffect>& pitchEffect() const { return pitchEffect_; }
    const std::shared_ptr<OVClarityEffect>& fidelityEffect() const { return fidelityEffect_; }
    const std::shared_ptr<OVAutoEqualizer>& autoEQFX() const { return autoEQFX_; }

private:
    std::shared_ptr<OVSurroundEffect> surroundUnit_;
    std::shared_ptr<OVEqualizer> equalizerEffect_;
    std::shared_ptr<OVGainLift> gainLift_;
    std::shared_ptr<OVDRCEffect> drcEffect_;
    std::shared_ptr<OVSpatialEffect> spatialEffect_;
    std::shared_ptr<OVAmbienceEffect> ambienceEffect_;
    std::shared_ptr<OVPitchEffect> pitchEffect_;
    std::shared_ptr<OVClarityEffect> fidelityEffect_;
    std::shared_ptr<OVAutoEqualizer> autoEQFX_;
    // Never filled: no engine effect exists for them.
    std::shared_ptr<OVBandAdjustmentEffect> bandAdjustmentEffect_;
    std::shared_ptr<OVTranscendModeEffect> transcendModeEffect_;
    std::shared_ptr<OVBassBoostEffect> bassBoostEffect_;
};
