/*
 * Builds a layout from bare labels and finds a channel by its label.
 */
#include "engine/units/LTAudioChannelLayout.h"

#include <cstddef>

LTAudioChannelLayout LTAudioChannelLayout::withLabels(const std::vector<uint32_t>& labels) {
    LTAudioChannelLayout layout;
    for (uint32_t label : labels) {
        LTAudioChannelDescription description;
        description.setChannelLabel(label);
        layout.channelDescriptions_.push_back(description);
    }
    // The count is a field of its own and does not follow the vector, so it is set here.
    layout.numberChannelDescriptions_ = static_cast<uint32_t>(labels.size());
    return layout;
}

int32_t LTAudioChannelLayout::indexOfLabel(uint32_t label) const {
    // For labels 1, 2, 2, looking up 2 gives index 1.
    for (std::size_t i = 0; i < channelDescriptions_.size(); ++i) {
        if (channelDescriptions_[i].channelLabel() == label) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}
