#pragma once

#include "engine/effects/OrvoGraphicEQGainThreshold.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/ParameterEvent.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

// The user's graphic equalizer, and the place where the 3D surround effect's tonal correction is applied: on every
// change it turns the user's band gains, a correction curve picked by rendering, system profile and correction
// type, the bass and mid-level adjustments, the 3D intensity and the output volume into one gain per band and
// schedules them on the 31-band unit as one list of immediate events.
//
// Parameters: 0 the band gains (an fnd::Value dictionary "0".."31" -> dB), 1 the 3D intensity, 2 the output volume
// (0..1), 3 the mid level (0..1), 4 the analysers' mean level (read, but a change of it alone recomputes nothing),
// 5 the woofer state, 6 the full-bass value.
class OrvoGraphicEQEffect : public OrvoEffect {
public:
    static constexpr int kBandCount = 32;
    using Curve = std::array<double, kBandCount>;
    static constexpr const char* kParameterDidChangeNotification = "OVUnitParameterDidChangeNotification";

    OrvoGraphicEQEffect();

    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    void setCustomValue(std::any value, uint32_t parameterId) override;
    // Intensity -1 to 1, the levels and the woofer state 0 to 1, full bass 0 to 2 (the 3D effect's mapped range).
    std::optional<float> acceptedValue(uint32_t parameterId, float value) const override;
    bool shouldSkipUnit() const override;
    void lt_didChangeParameter(uint32_t parameterId) override;
    void didChangeSystemProfile() override;
    void didChangeOutputDeviceProfile() override;
    void didChangeStateFor3DCorrection() override;
    // Targets are band gains by band number; each stage moves the ramped bands of parameter 0 by a step.
    void rampPresetChanges(const std::map<uint32_t, float>& targets) override;
    void applyStageFadeValues() override;

    // ---- The computation, public for the effect-control layer and tests.
    const Curve& correctionCurve() const;
    float clipGainValues(float gain) const;
    float finetunedParamValue(float value, int64_t band) const;
    float applyPresetThresholdInfoToParamValue(float value, int64_t band) const;
    // The bands' values the next change would schedule; empty before the band tables exist.
    size_t computeBandValues(std::array<au::ParameterEvent, 64>& events) const;
    bool hasBandTables() const { return bandTablesReady_; }

    static const Curve& intensityCurve();
    static const Curve& correction3DCurve();
    static const Curve& softCorrectionCurve();
    static const Curve& correction3DCurveWLessAirpod();
    static const Curve& softCorrectionCurveWLessAirPod();
    static const Curve& correctionCurveSpatialMode();

    // ---- Flags and objects.
    bool shouldSupport3DIndepedentBass() const { return shouldSupport3DIndependentBass_; }
    void setShouldSupport3DIndepedentBass(bool value) { shouldSupport3DIndependentBass_ = value; }
    bool systemSpecificPresetIsSet() const { return systemSpecificPresetIsSet_; }
    void setSystemSpecificPresetIsSet(bool value) { systemSpecificPresetIsSet_ = value; }
    bool reduceInputGain() const { return reduceInputGain_; }
    void setReduceInputGain(bool value) { reduceInputGain_ = value; }
    // Held weakly: the equalizer's model owns itself.
    void setEqGainThreshold(const std::shared_ptr<OrvoGraphicEQGainThreshold>& threshold) {
        eqGainThreshold_ = threshold;
    }
    const fnd::Value& presetThresholdInfo() const { return presetThresholdInfo_; }
    void setPresetThresholdInfo(fnd::Value info) { presetThresholdInfo_ = std::move(info); }
    const std::string& presetIdentifier() const { return presetIdentifier_; }
    void setPresetIdentifier(std::string identifier) { presetIdentifier_ = std::move(identifier); }
    const std::string& deviceModelIdentifier() const { return deviceModelIdentifier_; }
    void setDeviceModelIdentifier(std::string identifier) { deviceModelIdentifier_ = std::move(identifier); }

protected:
    // Hands one change's events to the unit in one call (tests watch it).
    virtual au::OSStatus scheduleParameterEvents(const au::ParameterEvent* events, uint32_t count);

private:
    void defineCorrectionCurves();
    // The band-gain dictionary of parameter 0, or null.
    const fnd::Value* bandGains() const;
    float applyCutOffValueForParameter(const std::string& key, double defaultValue, const fnd::Value& info,
                                       const std::string& presetId) const;
    double cutOffValue(const fnd::Value& info, const std::string& key, double defaultValue) const;

    bool bandTablesReady_ = false;
    std::array<float, 4> midLevelGainChanges_{};
    std::array<float, 4> midLevelVolumeChanges_{};
    std::array<float, 4> crMidLevelGainChanges_{};
    std::array<float, 4> crMidLevelVolumeChanges_{};
    std::array<float, 7> fullbassGains_{};
    bool shouldSupport3DIndependentBass_ = false;
    bool systemSpecificPresetIsSet_ = false;
    bool reduceInputGain_ = false;
    std::weak_ptr<OrvoGraphicEQGainThreshold> eqGainThreshold_;
    fnd::Value presetThresholdInfo_;
    std::string presetIdentifier_;
    std::string deviceModelIdentifier_;
};
