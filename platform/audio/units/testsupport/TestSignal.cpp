/*
 * Feeds units a computed signal and measures what they render. TestSignal::render() is the input
 * callback, which logs each pull and fills the buffers; renderBus() runs one output cycle and
 * returns a vector per buffer, ready for the measuring functions.
 */
#include "platform/audio/units/testsupport/TestSignal.h"

#include <algorithm>
#include <cmath>

namespace au::test {

OSStatus TestSignal::render(void* refCon, uint32_t*, const TimeStamp* timeStamp, uint32_t, uint32_t frames,
                            BufferList* data) {
    auto& self = *static_cast<TestSignal*>(refCon);
    // Recorded before the status check, so pulls made to fail are counted too.
    ++self.pulls;
    self.lastFrames = frames;
    self.totalFrames += frames;
    if (self.status != kNoErr) {
        return self.status;
    }
    for (uint32_t b = 0; b < data->count(); ++b) {
        AudioBuffer& buffer = (*data)[b];
        const uint32_t channels = buffer.numberChannels;
        for (uint32_t i = 0; i < frames; ++i) {
            for (uint32_t k = 0; k < channels; ++k) {
                // With one channel per buffer, the buffer index is the channel; otherwise the
                // position within the frame is.
                const uint32_t channel = channels == 1 ? b : k;
                buffer.floats()[i * channels + k] = self.value(channel, timeStamp->sampleTime + i);
            }
        }
    }
    return kNoErr;
}

std::vector<std::vector<float>> renderBus(AudioUnit& unit, uint32_t bus, uint32_t frames, double sampleTime,
                                          OSStatus* status) {
    const StreamDescription& format = unit.streamFormat(kScopeOutput, bus);
    BufferList list(format.bufferCount());
    uint32_t flags = 0;
    const TimeStamp time = TimeStamp::withSampleTime(sampleTime);
    OSStatus result = unit.render(&flags, &time, bus, frames, &list);
    if (status) {
        *status = result;
    }
    std::vector<std::vector<float>> out;
    // An error yields an empty result, never partial samples.
    if (result != kNoErr) {
        return out;
    }
    for (uint32_t b = 0; b < list.count(); ++b) {
        out.emplace_back(list.floats(b), list.floats(b) + list[b].floatCount());
    }
    return out;
}

double measureFrequency(const std::vector<float>& samples, double sampleRate) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // Interpolates the upward zero crossing: -0.2 at index 9 and 0.3 at index 10 cross at
            // 9.4.
            const double t = double(i - 1) + samples[i - 1] / double(samples[i - 1] - samples[i]);
            if (first < 0) {
                // The first crossing only opens the span, so crossings counts whole periods: three
                // crossings 48 samples apart make 2 periods in 96 samples, 1000 Hz at 48000.
                first = t;
            } else {
                ++crossings;
            }
            last = t;
        }
    }
    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

double measureSineAmplitude(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) {
        sum += double(s) * s;
    }
    // A sine's mean square is half its squared amplitude: 0.125 gives 0.5. This holds over whole
    // periods, or closely over many.
    return samples.empty() ? 0.0 : std::sqrt(2.0 * sum / double(samples.size()));
}

float largestStep(const std::vector<float>& samples) {
    float step = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        step = std::max(step, std::fabs(samples[i] - samples[i - 1]));
    }
    return step;
}

} // namespace au::test
