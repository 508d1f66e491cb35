#pragma once

#include "app/effects/OVAction.h"

// Switches the equalizer on or off, announces event 1 and always tells a connected phone: the phone's equalizer
// switch must follow whoever changed it, so there is no way to leave it out.
class OVEQStateChangeAction : public OVAction {
public:
    explicit OVEQStateChangeAction(bool state) : eqState_(state) {}

    bool eqState() const { return eqState_; }

    // Nothing without an equalizer setting in the active profile.
    void execute() override;
    void setWithShouldUpdateRemote(bool /*shouldUpdateRemote*/) override {}

private:
    bool eqState_;
};
