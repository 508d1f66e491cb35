#pragma once

#include "engine/units/OrvoEffect.h"

#include <string>

namespace au {
class AudioUnit;
}

// One of three platform units chosen by an identifier, a delay ("Delay"), a dynamics processor
// ("DynamicProcessor") or a multiband compressor (anything else), with user values on a -5 to +5 scale mapped onto
// unit parameters, and fixed presets for the two compressors. The chain connects it at unit level.
class OrvoAppleUnit : public OrvoEffect {
public:
    static constexpr float kUserMinimum = -5.0f;
    static constexpr float kUserMaximum = 5.0f;
    // The band thresholds follow the master threshold in these proportions; -30.75 dB gives preset 6's values.
    static constexpr float kBandThresholdScale[4] = {-22.0f, -32.0f, -33.0f, -36.0f};
    static constexpr float kReferenceThreshold = -30.75f;

    explicit OrvoAppleUnit(std::string identifier = {});

    static au::ComponentDescription getComponentDescriptionWithId(const std::string& identifier);
    bool isAudioUnitWithoutNode() const override { return true; }
    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    void lt_didChangeParameter(uint32_t parameterId) override;

    // The range a parameter id's user value maps onto.
    static float minimumPresetValueForId(uint32_t parameterId);
    static float maximumPresetValueForId(uint32_t parameterId);
    // The stored user value of an id on its unit range.
    float getValueForId(uint32_t parameterId) const;
    // A unit value back on the user scale.
    static float convertValue(float value, uint32_t parameterId);
    // The unit's current setting on the user scale.
    float getParameterValue() const;
    void updateDynamicProcessorPresetTo(int preset);
    void updateMultiBandPresetTo(int preset);
    void setMultiBandMasterThreshold(float threshold);

    au::AudioUnit* getAVAudioUnit() const;
    const std::string& auIdentifier() const { return auIdentifier_; }
    float multiBandMasterThreshold() const { return multiBandMasterThreshold_; }

private:
    void setUnitParameter(uint32_t id, float value) const;
    float unitParameter(uint32_t id) const;

    float multiBandMasterThreshold_ = 0;
    au::AudioUnit* avAudioUnit_ = nullptr;
    std::string auIdentifier_;
};
