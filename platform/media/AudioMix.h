#pragma once

#include "platform/media/AudioProcessingTap.h"

#include <memory>
#include <vector>

namespace media {

// How one audio track of an item is mixed: here, the tap its audio goes through.
struct AudioMixInputParameters {
    int32_t trackID = 0;
    std::shared_ptr<AudioProcessingTap> audioTapProcessor;
};

// The audio mix of a player item: input parameters per audio track.
struct AudioMix {
    std::vector<AudioMixInputParameters> inputParameters;
};

} // namespace media
