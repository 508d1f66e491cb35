#pragma once

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Resampler.h"

#include <vector>

namespace au {

// 'aufc'/'vari': plays its input faster or slower. At playback rate r it consumes r input frames per output frame
// (on top of any difference between the input and output sample rates), so a signal lasts 1/r as long. The rate
// may change every render cycle; changes are smoothed by the resampler, without clicks. Input and output carry the
// same channel count; the input is usually fed by an input render callback asking for a varying number of frames.
class Varispeed : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeFormatConverter, 0x76617269 /* 'vari' */,
                                                       kManufacturerApple, 0, 0};
    static constexpr ParameterId kParamPlaybackRate = 0;  // 0.25 to 4
    static constexpr ParameterId kParamPlaybackCents = 1; // -2400 to 2400, multiplies the rate by 2^(cents/1200)

    Varispeed();
    ~Varispeed() override;

protected:
    void streamFormatChanged(Scope scope, Element element) override;
    OSStatus initializeUnit() override;
    void uninitializeUnit() override;
    void resetUnit() override;
    double latencySeconds() const override;
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;

private:
    static OSStatus pullForResampler(void* context, uint32_t maxFrames, const float* const** channels,
                                     uint32_t* frames);

    Resampler resampler_;
    std::vector<const float*> inPointers_;
    std::vector<float*> outPointers_;
    double inputSampleTime_ = 0;
    bool haveInputTime_ = false;
    uint32_t channels_ = 0;
};

} // namespace au
