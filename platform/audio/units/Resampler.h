#pragma once

#include "platform/audio/units/Status.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace au {

// Band-limited sample-rate conversion of non-interleaved float channels that pulls its input on demand, so that a
// unit can produce exactly the frames it is asked for. Fixed ratio for format conversion; variable ratio (changed
// every cycle without clicks) for varispeed. Memory is allocated in configure(), never in produce().
class Resampler {
public:
    // Supplies up to `maxFrames` frames of input: points channels[c] at them and sets *frames. // real-time
    using PullFunction = OSStatus (*)(void* context, uint32_t maxFrames, const float* const** channels,
                                      uint32_t* frames);

    Resampler();
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // ioRatio is input frames per output frame (input rate / output rate). A variable resampler accepts ratios up
    // to maxRatio through setRatio(). Input is pulled in chunks of at most maxInputFrames.
    OSStatus configure(uint32_t channels, double ioRatio, bool variable, double maxRatio, uint32_t maxInputFrames);
    void release();
    bool isConfigured() const { return state_ != nullptr; }

    // Variable mode: the new ratio is reached smoothly over the next few hundred output frames. // real-time
    void setRatio(double ioRatio) noexcept;
    double ratio() const { return ratio_; }
    // Produces `frames` frames into out[c], pulling input through the function. A failing pull's status is
    // returned (the output is then silence). // real-time
    OSStatus produce(float* const* out, uint32_t frames, PullFunction pull, void* context) noexcept;
    // Forgets all signal; the configuration stays.
    void clear();
    // Output frames by which the conversion delays the signal.
    double delayFrames() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    double ratio_ = 1.0;
};

} // namespace au
