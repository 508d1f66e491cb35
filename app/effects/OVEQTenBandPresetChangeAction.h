#pragma once

#include "app/effects/OVAction.h"

#include <memory>
#include <string>

class OVEQCustomEditPreset;

// One band of the preset being edited in ten-band mode: sets it, spreads the ten bands over all 31, plays them,
// announces event 11 and always tells a connected phone the edited preset.
class OVEQTenBandPresetChangeAction : public OVAction {
public:
    OVEQTenBandPresetChangeAction(float gainValue, std::string bandId, std::shared_ptr<OVEQCustomEditPreset> preset)
        : gainValue_(gainValue), bandId_(std::move(bandId)), preset_(std::move(preset)) {}

    float gainValue() const { return gainValue_; }
    const std::string& bandId() const { return bandId_; }
    // Nothing without a preset or an equalizer in the active list.
    void execute() override;

private:
    float gainValue_;
    std::string bandId_;
    std::shared_ptr<OVEQCustomEditPreset> preset_;
};
