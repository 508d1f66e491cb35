#pragma once

#include <cstdint>

// One gain of the 3D surround effect's render code that glides instead of jumping: a new target is reached by a
// straight ramp over a fixed number of frames, so that a moved slider or a switched speaker never clicks. The first
// target after a reset is taken at once. Each cycle asks for its ramp once and applies it to every buffer it writes.
//
// Threads: setGlideFrames and reset on the main thread while nothing renders; the rest on the render thread.
class Surround3DGlide {
public:
    // What one cycle plays: from `from` at its first frame to `to` after its last.
    struct Ramp {
        float from = 0;
        float to = 0;
        bool flat() const { return from == to; }
    };

    void setGlideFrames(uint32_t frames) { glideFrames_ = frames > 0 ? frames : 1; }
    void reset() { primed_ = false; }

    // The ramp of a cycle of `frames` frames towards `target`. // real-time
    Ramp next(float target, uint32_t frames) noexcept;

    // out = in x the ramp, frame by frame (in may be out). // real-time
    static void apply(const Ramp& ramp, const float* in, float* out, uint32_t frames) noexcept;

private:
    uint32_t glideFrames_ = 1;
    bool primed_ = false;
    float current_ = 0;
    float target_ = 0;
    float step_ = 0; // per frame, towards target_
};
