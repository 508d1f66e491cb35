/*
 * Takes the base output unit's format and overrides only its sample rate.
 */
#include "engine/chain/LTPlayerOutput.h"

au::StreamDescription LTPlayerOutput::supportedOutputFormat() const {
    au::StreamDescription format = LTOutputUnit::supportedOutputFormat();
    format.sampleRate = kPlayerSampleRate;
    return format;
}
