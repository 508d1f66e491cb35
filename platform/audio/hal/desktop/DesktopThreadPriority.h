#pragma once

#include <string>

struct pa_threaded_mainloop;

namespace hal {

// The threads of the sound path (each output stream's and the bridge's client-library threads, which also carry
// every application's capture connection, and the cycle threads they feed) ask for real-time scheduling, just below
// the server's own, so that a busy machine does not make them miss the server's requests. An ordinary user's process
// is refused it by the kernel; the desktop then grants it through its broker (DesktopRealtimeKit). Which way the
// threads run is logged once for each answer; after the broker refused, it is not asked again, and the threads run
// as ordinary ones, whose buffering (DesktopPlaybackTarget) grows with the stalls that brings.
class DesktopThreadPriority {
public:
    // The fixed priority asked for; the server's threads use 5.
    static constexpr int kPriority = 4;
    // What a thread that runs inside the graph server's own cycle asks for: the priority that server's data loop
    // asks for, so that the broker's ceiling, which caps both, puts them level. A node's process step is part of
    // the server's cycle; below it, any other real-time thread on the machine can hold the whole cycle up.
    static constexpr int kGraphPriority = 88;

    // Asks for it on the main loop's own thread; the loop runs and its lock is held.
    static void raise(pa_threaded_mainloop* loop);
    // Asks for `priority` (or the broker's ceiling, when lower) on the calling thread; false when no real-time
    // scheduling was granted.
    static bool raiseCurrentThread(int priority = kPriority) noexcept;

    // Where the broker is asked: the system bus (empty) or a test's private bus. `direct` false asks the broker
    // without asking the kernel first (a test that runs with the right to real-time scheduling). Forgets a refusal
    // and what was logged.
    static void setBroker(const std::string& busAddress, bool direct = true);
};

} // namespace hal
