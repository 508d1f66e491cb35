#pragma once

#include "app/effects/OVAction.h"

// Sets the volume booster's level (the booster model caps it for the output), announces event 4 and reports
// {"CurrentOrvoVolume": level} to a connected phone.
class OVVolumeChangeAction : public OVAction {
public:
    explicit OVVolumeChangeAction(float volume) : currentVolume_(volume) {}

    float currentVolume() const { return currentVolume_; }
    void execute() override;

private:
    float currentVolume_;
};
