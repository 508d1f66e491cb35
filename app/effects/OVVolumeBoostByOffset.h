#pragma once

#include "app/effects/OVAction.h"

// One hotkey step of the boost level: a sixteenth of the output's range above 1, kept within 1 and the output's
// maximum. Takes no snapshot; announces event 4 and reports the new level to a connected phone.
class OVVolumeBoostByOffset : public OVAction {
public:
    static constexpr float kStepFraction = 0.0625f;

    explicit OVVolumeBoostByOffset(bool increaseGain) : increaseGain_(increaseGain) {}

    bool increaseGain() const { return increaseGain_; }
    void execute() override;

    // The level one step from `current` (a level that is no number steps from 1).
    static float steppedLevel(float current, float maximum, bool up);

private:
    bool increaseGain_;
};
