#pragma once

#include "app/effects/OVAction.h"

#include <memory>
#include <string>

class OVEQPreset;

// One band of the preset being edited in 31-band mode: sets it, plays the preset and announces event 11. The phone
// is not told. Anything but a preset being edited is left alone.
class OVEQPresetGainChangeAction : public OVAction {
public:
    OVEQPresetGainChangeAction(float gainValue, std::string bandId, std::shared_ptr<OVEQPreset> preset)
        : gainValue_(gainValue), bandId_(std::move(bandId)), preset_(std::move(preset)) {}

    float gainValue() const { return gainValue_; }
    const std::string& bandId() const { return bandId_; }
    void execute() override;

private:
    float gainValue_;
    std::string bandId_;
    std::shared_ptr<OVEQPreset> preset_;
};
