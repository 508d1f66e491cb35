#pragma once

#include "engine/chain/LTOutputUnit.h"

// The output unit of the file players: it asks for 44,100 Hz whatever the device runs at, and the device unit
// converts.
class LTPlayerOutput : public LTOutputUnit {
public:
    static constexpr double kPlayerSampleRate = 44100;

    LTPlayerOutput() : LTOutputUnit(kUnitTypeOutput) {}

    au::StreamDescription supportedOutputFormat() const override;
};
