#pragma once

#include "app/effects/OVAction.h"

#include <memory>

class OVEQCustomEditPreset;

// Moves every band of the preset being edited by one offset, each kept within the equalizer's ±12 dB, and plays
// the result. No announcement, no report; nothing without a preset.
class OVEqualizerChangeWithOffsetAction : public OVAction {
public:
    OVEqualizerChangeWithOffsetAction(float offset, std::shared_ptr<OVEQCustomEditPreset> preset)
        : offset_(offset), preset_(std::move(preset)) {}

    float offset() const { return offset_; }
    void execute() override;

private:
    float offset_;
    std::shared_ptr<OVEQCustomEditPreset> preset_;
};
