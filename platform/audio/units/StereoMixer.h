#pragma once

#include "platform/audio/units/AudioUnit.h"

namespace au {

// 'aumx'/'smxr': sums mono or stereo inputs into a stereo output. A mono input feeds both output channels; a
// stereo input feeds left to left and right to right. Per input bus: volume (parameter 0); output volume is
// parameter 0 of the output scope. The input element count may be set (1 to 64) while the unit is not rendering.
class StereoMixer : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeMixer, 0x736d7872 /* 'smxr' */, kManufacturerApple, 0, 0};
    static constexpr ParameterId kParamVolume = 0;
    static constexpr uint32_t kDefaultInputCount = 2;

    StereoMixer();

protected:
    bool canChangeElementCount(Scope scope, uint32_t count) const override;
    bool isFormatSupported(Scope scope, Element element, const StreamDescription& format) const override;
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;
};

} // namespace au
