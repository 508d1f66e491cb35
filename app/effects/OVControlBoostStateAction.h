#pragma once

#include "app/effects/OVAction.h"

// Switches the booster's limiter (the controlled boost) and announces event 5; the phone is not told.
class OVControlBoostStateAction : public OVAction {
public:
    explicit OVControlBoostStateAction(bool state) : controlBoostState_(state) {}

    bool controlBoostState() const { return controlBoostState_; }
    void execute() override;

private:
    bool controlBoostState_;
};
