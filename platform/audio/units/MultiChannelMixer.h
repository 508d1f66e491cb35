#pragma once

#include "platform/audio/units/AudioUnit.h"

namespace au {

// 'aumx'/'mcmx': sums its input buses channel by channel into one output (input channel i goes to output channel i;
// channels beyond the output's are dropped). Per input bus: volume (parameter 0) and enable (parameter 1); output
// volume is parameter 0 of the output scope. Unconnected or disabled inputs contribute nothing. The input element
// count may be set (1 to 64) while the unit is not rendering.
class MultiChannelMixer : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeMixer, 0x6d636d78 /* 'mcmx' */, kManufacturerApple, 0, 0};
    static constexpr ParameterId kParamVolume = 0;
    static constexpr ParameterId kParamEnable = 1;
    static constexpr uint32_t kDefaultInputCount = 8;

    MultiChannelMixer();

protected:
    bool canChangeElementCount(Scope scope, uint32_t count) const override;
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;

private:
    // Every supported format: an input of at most this many channels can be pulled straight into the output.
    static constexpr uint32_t kMaxDirectChannels = 64;
};

} // namespace au
