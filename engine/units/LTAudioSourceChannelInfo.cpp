/*
 * Translates channels to their outside keys and looks up which buffer carries a given channel.
 */
#include "engine/units/LTAudioSourceChannelInfo.h"

const char* audioSourceChannelKey(LTAudioSourceChannel channel) {
    switch (channel) {
    case LTAudioSourceChannel::Left:
        return LTAudioSourceChannelLeft;
    case LTAudioSourceChannel::Right:
        return LTAudioSourceChannelRight;
    case LTAudioSourceChannel::LeftRear:
        return LTAudioSourceChannelLeftRear;
    case LTAudioSourceChannel::RightRear:
        return LTAudioSourceChannelRightRear;
    case LTAudioSourceChannel::Center:
        return LTAudioSourceChannelCenter;
    case LTAudioSourceChannel::Woofer:
        return LTAudioSourceChannelWoofer;
    case LTAudioSourceChannel::LeftSideSurround:
        return LTAudioSourceChannelLeftSideSurround;
    case LTAudioSourceChannel::RightSideSurround:
        return LTAudioSourceChannelRightSideSurround;
    }
    // Reached only by a value outside the enumerators, since each of them has a case above.
    return "";
}

int32_t LTAudioSourceChannelInfo::bufferIndexOf(LTAudioSourceChannel channel) const {
    for (uint32_t i = 0; i < count; ++i) {
        // Stops at count because unused entries default to Left in buffer 0 and would pass for a
        // real match; the first match wins.
        if (activeChannels[i].channel == channel) {
            return static_cast<int32_t>(activeChannels[i].bufferIndex);
        }
    }
    return -1;
}
