#pragma once

#include "platform/audio/units/AudioUnit.h"

namespace au {

// 'aufc'/'merg': two inputs, one output whose channels are those of input 0 followed by those of input 1. An
// unconnected input contributes silence.
class Merger : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeFormatConverter, 0x6d657267 /* 'merg' */,
                                                       kManufacturerApple, 0, 0};
    Merger();

protected:
    OSStatus initializeUnit() override;
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;
};

} // namespace au
