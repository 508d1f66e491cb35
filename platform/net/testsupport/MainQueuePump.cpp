/*
 * Alternates between testing a condition and running the main run loop in short slices, until the
 * condition holds or the time runs out.
 */
#include "platform/net/testsupport/MainQueuePump.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>

namespace net::test {

bool MainQueuePump::runUntil(const std::function<bool()>& condition, double limitSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    // Tested before the loop runs, so a condition that already holds returns at once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        fnd::RunLoop::main().runUntil(fnd::Clock::current()->now() + 0.005);
    }
    return true;
}

} // namespace net::test
