#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/units/StreamDescription.h"

namespace hal {

// One entry of a stream's available formats: a description and the sample rates it covers (56 bytes).
struct StreamRangedDescription {
    au::StreamDescription format;
    ValueRange sampleRateRange;
};

static_assert(sizeof(StreamRangedDescription) == 56);

} // namespace hal
