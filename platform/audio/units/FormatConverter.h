#pragma once

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Resampler.h"

#include <vector>

namespace au {

// 'aufc'/'conv': converts between the input and the output format of 32-bit float PCM: sample rate (band-limited),
// channel count and interleaving.
// Channel count: the channel-map property (kPropertyOutputChannelMap, output scope, one int32 per output channel
// naming its input channel, -1 for silence) decides when set. Without a map: mono in feeds output channels 0 and 1;
// to mono out, the first two input channels are averaged; otherwise input channel i feeds output channel i and
// extra output channels are silent.
class FormatConverter : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeFormatConverter, 0x636f6e76 /* 'conv' */,
                                                       kManufacturerApple, 0, 0};
    FormatConverter();
    ~FormatConverter() override;

protected:
    bool isFormatSupported(Scope scope, Element element, const StreamDescription& format) const override;
    OSStatus initializeUnit() override;
    void uninitializeUnit() override;
    void resetUnit() override;
    double latencySeconds() const override;
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;
    OSStatus ownPropertyInfo(PropertyId id, Scope scope, Element element, uint32_t& size, bool& writable) override;
    OSStatus ownGetProperty(PropertyId id, Scope scope, Element element, void* data, uint32_t& size) override;
    OSStatus ownSetProperty(PropertyId id, Scope scope, Element element, const void* data, uint32_t size) override;

private:
    static OSStatus pullForResampler(void* context, uint32_t maxFrames, const float* const** channels,
                                     uint32_t* frames);
    OSStatus pullPlanar(uint32_t frames, float* const* dest) noexcept;
    void mapChannels(const float* const* in, float* const* out, uint32_t frames) noexcept;

    std::vector<int32_t> channelMap_;
    std::vector<int32_t> effectiveMap_;
    Resampler resampler_;
    BufferListStorage planarIn_;  // input de-interleaved
    BufferListStorage mapped_;    // after the channel mapping, at the input rate
    BufferListStorage planarOut_; // at the output rate, before interleaving
    std::vector<const float*> inPointers_;
    std::vector<float*> outPointers_;
    std::vector<const float*> mappedPointers_;
    std::vector<float*> mappedWrite_;
    const TimeStamp* cycleTime_ = nullptr;
    double inputSampleTime_ = 0;
    bool resampling_ = false;
};

} // namespace au
