#pragma once

#include "app/effects/OVAction.h"

// Stores the pre-amplifier level (dB) in the profile, has the director apply it, and announces event 15. It never
// reports to the phone.
class OVPreampGainChangeAction : public OVAction {
public:
    explicit OVPreampGainChangeAction(float gain) : currentGain_(gain) {}

    float currentGain() const { return currentGain_; }
    void setWithShouldUpdateRemote(bool) override {}
    void execute() override;

private:
    float currentGain_;
};
