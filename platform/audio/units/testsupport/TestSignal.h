#pragma once

#include "platform/audio/units/AudioUnit.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace au::test {

// An input render callback that writes value(channel, frame), where frame is the absolute sample time of each
// sample. It counts its pulls without allocating, so it can feed real-time tests.
struct TestSignal {
    std::function<float(uint32_t channel, double frame)> value;
    uint32_t pulls = 0;
    uint32_t lastFrames = 0;
    uint64_t totalFrames = 0;
    OSStatus status = kNoErr;

    explicit TestSignal(std::function<float(uint32_t, double)> v) : value(std::move(v)) {}

    RenderCallback callback() { return {&TestSignal::render, this}; }
    // Sets the callback on input bus `bus` of the unit.
    OSStatus feed(AudioUnit& unit, uint32_t bus = 0) {
        return unit.setPropertyValue(kPropertySetRenderCallback, kScopeInput, bus, callback());
    }

    static OSStatus render(void* refCon, uint32_t*, const TimeStamp* timeStamp, uint32_t, uint32_t frames,
                           BufferList* data);
};

// Renders one output bus of a unit into the unit's own memory and copies it out, one vector per buffer.
std::vector<std::vector<float>> renderBus(AudioUnit& unit, uint32_t bus, uint32_t frames, double sampleTime = 0,
                                          OSStatus* status = nullptr);

// Frequency of a periodic signal from its rising zero crossings (interpolated), in Hz.
double measureFrequency(const std::vector<float>& samples, double sampleRate);
// Peak amplitude of a sine from its RMS over whole samples.
double measureSineAmplitude(const std::vector<float>& samples);
// The largest step between neighbouring samples.
float largestStep(const std::vector<float>& samples);

// A stream format with a chosen rate and channel count, float32.
inline StreamDescription pcm(double rate, uint32_t channels, bool interleaved = false) {
    return StreamDescription::float32(rate, channels, interleaved);
}

} // namespace au::test
