#pragma once

#include "engine/effects/OrvoEqualizerEffect.h"

// The preset equalizer on the product's own unit (OVCustomEQUnit) instead of the N-band one. It only sets the
// unit's band count after loading and reports the unit's parameters to the log; presets and parameter changes do
// not reach the unit.
class LTCustomEqualizerUnit : public OrvoEqualizerEffect {
public:
    explicit LTCustomEqualizerUnit(int64_t unitType = 0);

    void loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    void lt_didChangeParameter(uint32_t) override {}

    void ov_registerCustomUnit();
    void ov_checkPropertyInfo();
};
