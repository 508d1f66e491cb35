#pragma once

#include "engine/effects/OrvoPairNetworkEffect.h"

// The spatial room: the matrix reverb between a faint (user value 0) and a clearly wide setting (1). On wider
// layouts each pair (front, rear and, with seven channels or more, side surround) gets its own reverb with the same
// settings, and every channel stays in its place; centre and low frequency stay dry.
class OrvoSpatialEffect : public OrvoPairNetworkEffect {
public:
    OrvoSpatialEffect();

    bool shouldEnableOutputFormatOptimizationFor5_1() const override { return true; }

protected:
    fnd::Value parameterTable() const override;
};
