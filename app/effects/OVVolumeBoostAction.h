#pragma once

#include "app/effects/OVAction.h"

// Switches the volume booster on or off, remembers the state in the active profile, announces event 0 and reports
// {"OrvoActive": state} to a connected phone. A profile without the booster's setting changes nothing at all, so
// the engine never runs a state the profile cannot keep.
class OVVolumeBoostAction : public OVAction {
public:
    explicit OVVolumeBoostAction(bool state) : volumeBoostState_(state) {}

    bool volumeBoostState() const { return volumeBoostState_; }
    void execute() override;

private:
    bool volumeBoostState_;
};
