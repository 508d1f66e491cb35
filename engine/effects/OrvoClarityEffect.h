#pragma once

#include "engine/effects/LTDynamicMultibandEqGenerator.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <optional>
#include <vector>

// Clarity ("fidelity"): the multiband compressor, with one user value (parameter 0, 0 to 1) that moves every unit
// parameter linearly from the table's minimum to a maximum that follows the user's equalizer, so that the
// compressor's band gains do not pile onto regions the equalizer already lifts.
class OrvoClarityEffect : public OrvoEffect {
public:
    OrvoClarityEffect();
    ~OrvoClarityEffect() override;

    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    void lt_didChangeParameter(uint32_t parameterId) override;
    // The user's value is 0 to 1.
    std::optional<float> acceptedValue(uint32_t parameterId, float value) const override;

    // Reads "MinimumValue" and "MaximumValue" of the table; the maximum in use starts as the table's.
    void initializeParameters();
    // The unit parameter at an index for the current user value.
    float ov_valueForIndex(size_t index) const;
    void ov_generateMaxValuesForMultibandForPreset(const fnd::Value& eqPresetValues);
    void eqPresetValueDidChange(const fnd::NotificationCenter::Notification& notification);

    bool shouldGenerateMaxValues() const { return shouldGenerateMaxValues_; }
    void setShouldGenerateMaxValues(bool value) { shouldGenerateMaxValues_ = value; }
    const std::vector<double>& minimumValues() const { return minimumValues_; }
    void setMinimumValues(std::vector<double> values) { minimumValues_ = std::move(values); }
    const std::vector<double>& maximumValues() const { return maximumValues_; }
    void setMaximumValues(std::vector<double> values) { maximumValues_ = std::move(values); }
    const std::vector<double>& presetMaxValues() const { return generatedMaxValues_; }
    const std::optional<LTDynamicMultibandEqGenerator>& dynamicMultibandEqGenerator() const { return generator_; }

private:
    // The graphic equalizer's current band gains, through the chain's consultant.
    fnd::Value currentEqPresetValues() const;
    void stopObserving();

    bool shouldGenerateMaxValues_ = false;
    std::vector<double> minimumValues_;
    std::vector<double> maximumValues_;
    std::optional<LTDynamicMultibandEqGenerator> generator_;
    std::vector<double> generatedMaxValues_;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
};
