#pragma once

#include "platform/audio/units/AudioUnit.h"

namespace au {

// 'aufc'/'splt': one input, two outputs carrying the same samples. The input is pulled once per render cycle
// (per sample time) whichever output is pulled first; the other output reuses it.
class Splitter : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeFormatConverter, 0x73706c74 /* 'splt' */,
                                                       kManufacturerApple, 0, 0};
    Splitter();

protected:
    OSStatus initializeUnit() override;
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;
    void streamFormatChanged(Scope scope, Element element) override;

private:
    BufferList* input_ = nullptr;
    OSStatus cycleStatus_ = kNoErr;
};

} // namespace au
