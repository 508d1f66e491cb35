#pragma once

#include <cstdint>
#include <functional>

namespace ui {

// Frame ticks for whatever moves on screen: animations step their values and views that draw a frame at a time (a
// window folding into the status item) redraw. Frames fall on a fixed grid of the run loop's clock, 1/64 s apart (a
// binary fraction, so a manual clock lands on them exactly), plus any moment asked for with requestFrameAt, such as
// an animation's end. Ticks run from a timer of the main run loop in the common modes, so they go on during modal
// sessions and tracking.
class DisplayLink {
public:
    static constexpr double kFrameInterval = 1.0 / 64.0;
    using Observer = std::function<void(double now)>;

    // Calls the observer at every frame until removed; returns its id (never 0).
    static uint64_t addObserver(Observer observer);
    static void removeObserver(uint64_t id);
    // Makes sure a frame happens at `time` (seconds on the run loop's clock) while observers remain.
    static void requestFrameAt(double time);
    static bool isRunning();
};

} // namespace ui
