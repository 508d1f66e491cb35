#pragma once

#include "app/effects/OVAction.h"

// Switches soft rendering of the effect chain: remembers it and hands it to the director, which passes it to the
// player the effects run on. No snapshot, no announcement, never reported.
class OVSoftRenderAction : public OVAction {
public:
    explicit OVSoftRenderAction(bool state) : softRenderState_(state) { setWithShouldUpdateRemote(false); }

    bool softRenderState() const { return softRenderState_; }
    void execute() override;

private:
    bool softRenderState_;
};
