/*
 * Keeps its recursive mutex locked from pause to resume, so both must run on one thread.
 */
#include "platform/audio/hal/io/IOGate.h"

namespace hal {

void IOGate::pause() {
    mutex_.lock();
    if (depth_++ == 0 && hooks_.stopThreads) {
        hooks_.stopThreads();
    }
}

void IOGate::resume() {
    if (--depth_ == 0 && hooks_.resumeThreads) {
        hooks_.resumeThreads();
    }
    mutex_.unlock();
}

} // namespace hal
