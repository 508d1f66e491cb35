#include "platform/audio/hal/desktop/DesktopThreadPriority.h"

#include <pulse/mainloop-api.h>
#include <pulse/thread-mainloop.h>

#include <pthread.h>
#include <sched.h>

namespace hal {

void DesktopThreadPriority::raise(pa_threaded_mainloop* loop) {
    if (loop) {
        pa_mainloop_api_once(
            pa_threaded_mainloop_get_api(loop), [](pa_mainloop_api*, void*) { raiseCurrentThread(); }, nullptr);
    }
}

bool DesktopThreadPriority::raiseCurrentThread() noexcept {
    sched_param parameters{};
    parameters.sched_priority = kPriority;
    // SCHED_RESET_ON_FORK: a process started from this thread runs as an ordinary one.
    return pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters) == 0;
}

} // namespace hal
