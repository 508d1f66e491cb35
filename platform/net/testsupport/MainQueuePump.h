#pragma once

#include <functional>

namespace net::test {

// Runs the main run loop (and with it the main queue, where completions arrive) until a condition holds.
class MainQueuePump {
public:
    // False when the condition did not hold within `limitSeconds` of wall time; the limit only keeps a broken test
    // from hanging, nothing is timed by it.
    static bool runUntil(const std::function<bool()>& condition, double limitSeconds = 20.0);
};

} // namespace net::test
