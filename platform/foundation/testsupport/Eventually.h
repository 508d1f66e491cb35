#pragma once

#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <functional>
#include <thread>

namespace fnd::test {

// Turns the main run loop until `done` holds or `seconds` pass. For waiting on the work of other processes or
// threads (a sound server, a tool that plays or records, a helper process) that send this one no notice for most of
// it: a bounded poll whose bound is generous because only a fault waits that long on a loaded machine. Code that
// runs on a manual clock never needs it.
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

} // namespace fnd::test
