#pragma once

#include "engine/units/OrvoEffect.h"
#include "platform/foundation/Value.h"

// A peak limiter with three user values, pre-gain (parameter 0, -40..40 dB), attack (1, 1..30 ms) and decay (2,
// 1..60 ms), each mapped linearly from its user range onto the range its table gives under the range number 1, 2
// or 3.
class OrvoLimiterEffect : public OrvoEffect {
public:
    OrvoLimiterEffect();

    // The user range of a range number; 1 to 1 for numbers other than 1, 2 and 3.
    static float minimumValueForParameterIndex(int64_t rangeNumber);
    static float maximumValueForParameterIndex(int64_t rangeNumber);

    au::OSStatus applySettings() override;
    void lt_didChangeParameter(uint32_t parameterId) override;

    // Reads the table and sets the defaults (0 dB, 1 ms, 5 ms), each pushed to the unit.
    void initializeParameters();
    // The table value for the user value of an effect parameter under a range number; lo for a range of width 0.
    float ov_valueForIndex(int64_t rangeNumber, uint32_t parameterId) const;

    const fnd::Value& minimumValues() const { return minimumValues_; }
    void setMinimumValues(fnd::Value values) { minimumValues_ = std::move(values); }
    const fnd::Value& maximumValues() const { return maximumValues_; }
    void setMaximumValues(fnd::Value values) { maximumValues_ = std::move(values); }

private:
    fnd::Value minimumValues_;
    fnd::Value maximumValues_;
};
