/*
 * Asks the shared System for the size of the stream configuration, then for its bytes, and sums
 * the channels they decode to.
 */
#include "platform/audio/hal/StreamChannels.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"

#include <vector>

namespace hal {

uint32_t streamChannelCount(ObjectID device, PropertyScope scope) {
    System& system = System::shared();
    const PropertyAddress where{kAudioDevicePropertyStreamConfiguration, scope, kAudioObjectPropertyElementMain};
    uint32_t size = 0;
    if (system.getPropertyDataSize(device, where, size) != 0 || size == 0) {
        return 0;
    }
    std::vector<uint8_t> bytes(size);
    if (system.getPropertyData(device, where, size, bytes.data()) != 0) {
        return 0;
    }
    // The data call takes size by reference, so parsing is bounded by the size it leaves there.
    const auto configuration = StreamConfiguration::fromBytes(bytes.data(), size);
    return configuration ? configuration->totalChannels() : 0;
}

} // namespace hal
