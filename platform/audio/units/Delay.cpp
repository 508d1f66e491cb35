/*
 * Delays each channel through its own circular line, feeds part of the result back and mixes it
 * with the input. prepare sizes the lines for the sample rate and must run first, as process does
 * nothing while there are no lines. One write index serves all lines, since the processed channels
 * advance by the same number of frames.
 */
#include "platform/audio/units/Delay.h"

#include <algorithm>
#include <cmath>

namespace au {

Delay::Delay() : EffectUnit(kDescription) {
    declareParameter(kScopeGlobal,
                     ParameterInfo::make(kParamWetDryMix, "dry wet mix", 0, 100, 50, ParameterUnit::Percent));
    declareParameter(kScopeGlobal, ParameterInfo::make(kParamDelayTime, "delay time", 0, kMaximumDelaySeconds, 1,
                                                       ParameterUnit::Seconds));
    declareParameter(kScopeGlobal,
                     ParameterInfo::make(kParamFeedback, "feedback", -99.9f, 99.9f, 50, ParameterUnit::Percent));
}

OSStatus Delay::prepare(double sampleRate, uint32_t, uint32_t inChannels, uint32_t) {
    sampleRate_ = sampleRate;
    // The extra slot makes the full 2 seconds reachable, since process caps the delay at length -
    // 1: at 48000 Hz the length is 96001 and the cap 96000.
    const size_t length = static_cast<size_t>(std::ceil(kMaximumDelaySeconds * sampleRate)) + 1;
    lines_.assign(inChannels, std::vector<float>(length, 0.0f));
    writeIndex_ = 0;
    return kNoErr;
}

void Delay::resetUnit() {
    for (auto& line : lines_) {
        std::fill(line.begin(), line.end(), 0.0f);
    }
    writeIndex_ = 0;
}

double Delay::tailSeconds() const {
    return kMaximumDelaySeconds;
}

// real-time
void Delay::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                    uint32_t frames) noexcept {
    if (lines_.empty()) {
        return;
    }
    const size_t length = lines_[0].size();
    const float seconds = std::clamp(parameter(kParamDelayTime), 0.0f, kMaximumDelaySeconds);
    const size_t delay = std::min(static_cast<size_t>(std::lround(seconds * sampleRate_)), length - 1);
    const float wet = std::clamp(parameter(kParamWetDryMix), 0.0f, 100.0f) / 100.0f;
    const float feedback = std::clamp(parameter(kParamFeedback), -99.9f, 99.9f) / 100.0f;
    const uint32_t channels = std::min({inChannels, outChannels, static_cast<uint32_t>(lines_.size())});
    size_t write = writeIndex_;
    for (uint32_t c = 0; c < channels; ++c) {
        float* line = lines_[c].data();
        // Each channel starts from the same slot; the shared index is stored only after the last
        // one.
        write = writeIndex_;
        for (uint32_t i = 0; i < frames; ++i) {
            const float x = in[c][i];
            // Adding length first keeps the unsigned subtraction from wrapping: at write 0 with a
            // delay of 48000 in 96001 slots, it reads slot 48001. A zero delay would read the
            // oldest sample, still in the slot about to be written, so the input is used instead.
            const float delayed = delay == 0 ? x : line[(write + length - delay) % length];
            line[write] = delay == 0 ? x : x + delayed * feedback;
            // With mix and feedback at 50 percent, an impulse of 1 gives 0.5 at once, 0.5 after
            // one delay and 0.25 after two.
            out[c][i] = x * (1.0f - wet) + delayed * wet;
            write = (write + 1) % length;
        }
    }
    writeIndex_ = write;
}

} // namespace au
