#pragma once

#include "platform/audio/hal/desktop/DesktopMixHistory.h"

#include <cstdint>
#include <vector>

namespace hal {

// A stream's capture once its place in the sink's mix is known (its frame 0 at the mix's frame `at`, the mix the
// capture times `gain` on each channel). A server may hold a capture back for longer than the bridge's cushion
// (PipeWire does, for up to a tenth of a second) while the sink's mix keeps coming: while the stream plays alone on the
// sink, its late frames are taken from the mix in time, and the capture's same frames are dropped when they come.
//
// Every loud stretch the capture brings is checked against the mix at its place while the stream plays alone: the
// gains follow a volume change, and stretches that do not match (frames lost on the way, so the place is wrong) end
// the filling for good. Fed and asked on one thread (the client library's), never on a real-time one.
class DesktopLateFill {
public:
    // How far the capture may lag the mix before its frames are taken from the mix.
    static constexpr uint32_t kLateFrames = 512;
    // Loud stretches in a row that do not match the mix before the filling ends; after one, it waits for a match.
    static constexpr uint32_t kMismatchesToDistrust = 3;

    // `captured`: the capture's frames already handed on (its next frame is that one).
    DesktopLateFill(uint32_t channels, uint64_t at, std::vector<float> gain, uint64_t captured);

    // Frames the capture brought (null: a hole); `alone`: no other sound shares the sink. Returns how many of the
    // first of them to drop, as the mix gave them already.
    uint32_t captured(const float* frames, uint32_t count, const DesktopMixHistory& mix, bool alone);
    // The frames to hand on now in place of a capture late by more than kLateFrames, while the stream plays alone:
    // interleaved into `out`, at most `room` of them (the rest follow at the next call); their count. Allocates
    // nothing: it runs on every fragment of the sink's mix.
    uint32_t fill(const DesktopMixHistory& mix, bool alone, float* out, uint32_t room);

    // False once stretches of the capture did not match the mix at its place.
    bool trusted() const { return trusted_; }

private:
    void check(const float* frames, uint32_t count, const DesktopMixHistory& mix);
    void mismatched();

    const uint32_t channels_;
    const uint64_t at_;
    std::vector<float> gain_;
    // The capture's next frame (its index from frame 0); the mix gave [next_, next_ + owed_) already.
    uint64_t next_ = 0;
    uint64_t owed_ = 0;
    uint32_t mismatches_ = 0;
    bool trusted_ = true;
};

} // namespace hal
