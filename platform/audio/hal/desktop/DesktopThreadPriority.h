#pragma once

struct pa_threaded_mainloop;

namespace hal {

// The threads that run device cycles against the sound server's clock (an output's stream, the bridge's pacing) ask
// for real-time scheduling, just below the server's own, so that a busy machine does not make them miss the server's
// requests. Where the system does not grant it (no real-time limit for the user), they run as before.
class DesktopThreadPriority {
public:
    // The fixed priority asked for; the server's threads use 5.
    static constexpr int kPriority = 4;

    // Asks for it on the main loop's own thread; the loop runs and its lock is held.
    static void raise(pa_threaded_mainloop* loop);
    // Asks for it on the calling thread; false when refused.
    static bool raiseCurrentThread() noexcept;
};

} // namespace hal
