#pragma once

#include "engine/effects/BassTreble.h"
#include "engine/units/LTMaximumFramesPerSlice.h"

#include <array>
#include <atomic>
#include <cstdint>

// The gain of one channel of the 3D surround effect's woofer or tweeter, as a function of the stream's sample
// position rather than of its render cycles: the gain law is evaluated on a grid of kGridFrames frames counted from
// the stream's start and interpolated in between; at each grid point the user's values have glided one step further
// towards their targets, the woofer's fade-in has risen with the frames since the connection, and the analyser's
// factor is the one its block left, kFactorDelay frames after that block ended. The delay is longer than any cycle
// and a grid step, so the change is known by the time it is due whether the analyser or the gain runs first in a
// cycle. Any cycle size thus hears the same gains, and no setting jumps.
//
// Threads: configure on the main thread while nothing renders; restartFade from any thread; process on the render
// thread.
class Surround3DBranchGain {
public:
    static constexpr uint32_t kGridFrames = 64;
    static constexpr int64_t kFactorDelay = int64_t(LTMaximumFramesPerSlice) + 2 * kGridFrames;
    // The user's values that enter the law; unused ones stay 0.
    static constexpr int kValues = 4;
    using Values = std::array<float, kValues>;
    // The gain for the glided values, the analyser's factor and the fade-in (0 to 1). // real-time
    using Law = float (*)(const void* context, const Values& values, float factor, float fade) noexcept;

    // `glideFrames`: how long a new value takes to be reached; `fadeFrames`: how long the fade-in takes (0: none).
    void configure(uint32_t glideFrames, uint32_t fadeFrames);
    // The next cycle starts the fade-in from 0. // any thread
    void restartFade() noexcept { fadePending_.store(true, std::memory_order_release); }

    // Multiplies `frames` samples of `x` in place by the gain at each of their positions, the values gliding
    // towards `targets`; `gains` receives the gains (at least `frames` of room). `factor` picks the bass or the
    // treble factor of the analyser's changes. // real-time
    void process(float* x, float* gains, uint32_t frames, const Values& targets, const BassTreble& analyser,
                 float BassTreble::Change::*factor, Law law, const void* context) noexcept;
    // The fade-in where the gain was last evaluated (1 once it is over).
    float fade() const noexcept { return fade_; }

private:
    // Moves the values one grid step on, takes the analyser's changes due at `at` and evaluates the law there.
    float evaluate(int64_t at, const BassTreble& analyser, float BassTreble::Change::*factor, Law law,
                   const void* context) noexcept;

    uint32_t glideSteps_ = 1;
    uint32_t fadeFrames_ = 0;
    std::atomic<bool> fadePending_{false};
    bool primed_ = false;
    int64_t position_ = 0;   // frames processed
    int64_t fadeStart_ = -1; // position the fade-in started at (-1: none, full level)
    int64_t gridAt_ = 0;     // the grid point of g0_
    float g0_ = 0;
    float g1_ = 0;
    int64_t nextChange_ = 0; // the analyser's next change not yet applied
    float factor_ = 1.0f;
    float fade_ = 1.0f;
    Values current_{};
    Values targets_{};
    Values steps_{};
    std::array<uint32_t, kValues> stepsLeft_{};
};
