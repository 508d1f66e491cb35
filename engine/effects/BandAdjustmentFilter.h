#pragma once

#include "engine/units/OrvoEffect.h"
#include "platform/foundation/Value.h"

#include <array>

// Three coarse tone controls on the N-band equalizer: a low shelf at 90 Hz (bass, parameter 7, switch 11), a
// parametric band at 900 Hz two octaves wide (mid, 5, switch 13) and a high shelf at 3 kHz (treble, 8, switch 12).
// A value from -6 to 6 maps linearly onto the table's gain range of its band; a band switched off sits at 0 dB.
class BandAdjustmentFilter : public OrvoEffect {
public:
    static constexpr uint32_t kBassValue = 7;
    static constexpr uint32_t kMidValue = 5;
    static constexpr uint32_t kTrebleValue = 8;
    static constexpr uint32_t kBassSwitch = 11;
    static constexpr uint32_t kMidSwitch = 13;
    static constexpr uint32_t kTrebleSwitch = 12;

    BandAdjustmentFilter();

    au::OSStatus applySettings() override;
    // The stored tone values are applied again (0 only for a value never set), so a reload keeps the user's tone.
    void applyInitialValues() override;
    // For 7, 5 and 8 the band's gain in dB; for other ids the stored value.
    float valueForParameterId(uint32_t parameterId) const override;
    void lt_didChangeParameter(uint32_t parameterId) override;
    // Values -6 to 6, switches 0 to 1.
    std::optional<float> acceptedValue(uint32_t parameterId, float value) const override;

    void initializeParameters();
    void lt_setBandFilters();

    int64_t numberOfBands() const { return numberOfBands_; }
    const std::array<float, 3>& frequencyList() const { return frequencyList_; }
    const fnd::Value& minimumValues() const { return minimumValues_; }
    void setMinimumValues(fnd::Value values) { minimumValues_ = std::move(values); }
    const fnd::Value& maximumValues() const { return maximumValues_; }
    void setMaximumValues(fnd::Value values) { maximumValues_ = std::move(values); }

private:
    void setBandGain(uint32_t band, uint32_t valueId);

    int64_t numberOfBands_ = 0;
    std::array<float, 3> frequencyList_{90.0f, 900.0f, 3000.0f};
    fnd::Value minimumValues_;
    fnd::Value maximumValues_;
};
