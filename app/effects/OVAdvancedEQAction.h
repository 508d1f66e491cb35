#pragma once

#include "app/effects/OVAction.h"

// Switches the 31-band equalizer mode on or off, announces event 2 and tells a connected phone the band count (31
// or 10).
class OVAdvancedEQAction : public OVAction {
public:
    explicit OVAdvancedEQAction(bool state) : advanceEqState_(state) {}

    bool advanceEqState() const { return advanceEqState_; }
    void execute() override;

private:
    bool advanceEqState_;
};
