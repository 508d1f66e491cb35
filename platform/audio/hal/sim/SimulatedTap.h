#pragma once

#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/sim/PropertyAnswer.h"

#include <optional>

namespace hal {

// A process tap of the simulation. Its stream's rate and channels come from the device whose output it takes, which
// the back end resolves.
class SimulatedTap {
public:
    SimulatedTap(ObjectID id, TapDescription description);

    ObjectID id() const { return id_; }
    const TapDescription& description() const { return description_; }
    // The UID stays what it was when a new description leaves it empty.
    void setDescription(TapDescription description);

    std::optional<PropertyAnswer> answer(const PropertyAddress& address, double sampleRate,
                                         uint32_t deviceChannels) const;

private:
    const ObjectID id_;
    TapDescription description_;
};

} // namespace hal
