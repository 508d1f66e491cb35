#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace hal {

// How a tapped process sounds on its own output while a tap takes its audio.
enum class TapMuteBehavior : int32_t {
    Unmuted = 0,
    Muted = 1,
    // Muted only while something reads the tap (the aggregate device it belongs to runs).
    MutedWhenTapped = 2,
};

// What a process tap takes: the output of the listed processes (or of every other process when exclusive) on one
// device or on any device, mixed down to stereo or mono or kept in the device's channels. As the tap's
// description property it travels as a dictionary (toValue, fromValue).
class TapDescription {
public:
    std::string name;
    // Empty when creating: the system makes one.
    std::string uid;
    std::vector<ObjectID> processes;
    bool isPrivate = false;
    bool isMixdown = true;
    bool isMono = false;
    bool isExclusive = false;
    // Empty: the processes' output on any device.
    std::string deviceUID;
    int32_t stream = 0;
    TapMuteBehavior muteBehavior = TapMuteBehavior::Unmuted;

    // Channels of the tap's stream for a device of `deviceChannels` channels.
    uint32_t channelCount(uint32_t deviceChannels) const;
    // Whether the tap takes this process's output.
    bool includes(ObjectID process) const;

    fnd::Value toValue() const;
    static fnd::Expected<TapDescription> fromValue(const fnd::Value& value);

    bool operator==(const TapDescription&) const = default;
};

} // namespace hal
