/*
 * Holds a tap's description and answers property queries from it. The stream format is not stored:
 * answer() builds it on each query from the rate and channel count the caller passes, so a change
 * of either shows in the next answer.
 */
#include "platform/audio/hal/sim/SimulatedTap.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/units/StreamDescription.h"

namespace hal {

SimulatedTap::SimulatedTap(ObjectID id, TapDescription description) : id_(id), description_(std::move(description)) {}

void SimulatedTap::setDescription(TapDescription description) {
    // The old UID has to be copied before the assignment below overwrites it: with "A" stored, a
    // description with an empty uid ends up with "A", while one with "B" replaces it.
    if (description.uid.empty()) {
        description.uid = description_.uid;
    }
    description_ = std::move(description);
}

std::optional<PropertyAnswer> SimulatedTap::answer(const PropertyAddress& address, double sampleRate,
                                                   uint32_t deviceChannels) const {
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
        return PropertyAnswer::of(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return PropertyAnswer::of(kAudioTapClassID);
    case kAudioObjectPropertyOwner:
        return PropertyAnswer::of(kAudioObjectSystemObject);
    case kAudioObjectPropertyName:
        return PropertyAnswer::reference(fnd::Value(description_.name));
    case kAudioTapPropertyUID:
        return PropertyAnswer::reference(fnd::Value(description_.uid));
    case kAudioTapPropertyDescription:
        return PropertyAnswer::reference(description_.toValue());
    case kAudioTapPropertyFormat:
        return PropertyAnswer::of(
            au::StreamDescription::float32(sampleRate, description_.channelCount(deviceChannels), true));
    default:
        return std::nullopt;
    }
}

} // namespace hal
