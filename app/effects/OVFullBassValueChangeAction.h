#pragma once

#include "app/effects/OVAction.h"

// Sets the 3D surround's full-bass level without a snapshot, announces event 9 and reports
// {"Orvo3DFullbassValue": level} to a connected phone.
class OVFullBassValueChangeAction : public OVAction {
public:
    explicit OVFullBassValueChangeAction(float value) : fullbassValue_(value) {}

    float fullbassValue() const { return fullbassValue_; }
    void execute() override;

private:
    float fullbassValue_;
};
