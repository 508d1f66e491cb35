#pragma once

#include "engine/units/OrvoEffect.h"
#include "platform/foundation/Value.h"

// Pitch shift by up to an octave either way (parameter 0, in semitones) on the time-pitch unit, with the unit's
// two quality settings from the table. The pitch and both settings go to the unit in one block of events, so they
// change in the same render cycle.
class OrvoPitchEffect : public OrvoEffect {
public:
    static constexpr float minimumValue() { return -12.0f; }
    static constexpr float maximumValue() { return 12.0f; }

    OrvoPitchEffect();

    au::OSStatus applySettings() override;
    void lt_didChangeParameter(uint32_t parameterId) override;

    // Reads the table; with the developer's test files switched on, "Pitch.plist" in the Music folder may override
    // the two quality settings. Both are kept inside the unit's range (0 to 1).
    void initializeParameters();
    // The pitch in cents.
    float ov_valueForIndex(uint32_t index = 0) const;

    float smoothness() const { return smoothness_; }
    void setSmoothness(float value) { smoothness_ = value; }
    float tightness() const { return tightness_; }
    void setTightness(float value) { tightness_ = value; }
    const fnd::Value& minimumValues() const { return minimumValues_; }
    void setMinimumValues(fnd::Value values) { minimumValues_ = std::move(values); }
    const fnd::Value& maximumValues() const { return maximumValues_; }

private:
    float smoothness_ = 0;
    float tightness_ = 0;
    fnd::Value minimumValues_;
    fnd::Value maximumValues_;
};
