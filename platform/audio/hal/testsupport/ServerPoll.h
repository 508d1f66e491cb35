#pragma once

#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <functional>
#include <thread>

namespace hal::test {

// Turns the main run loop (where the device layer's listeners work) until `done` holds or `seconds` pass. What is
// waited for is the work of other processes — the sound server, the tools that play and record, a host in another
// process — which send this one no notice for most of it, so this is a bounded poll; the bound is generous because
// only a fault waits that long on a loaded machine.
inline bool eventually(const std::function<bool()>& done, double seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace hal::test
