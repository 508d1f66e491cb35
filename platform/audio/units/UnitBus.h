/*
 * Holds one bus's current format and guards later changes to it: setFormat() stores a format only
 * if accepts() agrees.
 */
#pragma once

#include "platform/audio/units/Status.h"
#include "platform/audio/units/StreamDescription.h"

#include <cstdint>

namespace au {

// One bus of an ExtensionAudioUnit: its format and the most channels it takes (0: no limit).
class UnitBus {
public:
    explicit UnitBus(const StreamDescription& format, uint32_t maximumChannelCount = 0)
        : format_(format), maximumChannelCount_(maximumChannelCount) {}

    const StreamDescription& format() const { return format_; }
    uint32_t maximumChannelCount() const { return maximumChannelCount_; }
    // Looks at the channel count alone. With a maximum of 2, counts 1 and 2 pass while 0 and 3
    // fail.
    bool accepts(const StreamDescription& format) const {
        return format.channelsPerFrame > 0 &&
               (maximumChannelCount_ == 0 || format.channelsPerFrame <= maximumChannelCount_);
    }
    OSStatus setFormat(const StreamDescription& format) {
        if (!accepts(format)) {
            // A refused format leaves the previous one in force.
            return kErrFormatNotSupported;
        }
        format_ = format;
        return kNoErr;
    }

private:
    StreamDescription format_;
    uint32_t maximumChannelCount_;
};

} // namespace au
