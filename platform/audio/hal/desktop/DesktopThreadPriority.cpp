#include "platform/audio/hal/desktop/DesktopThreadPriority.h"

#include "platform/audio/hal/desktop/DesktopRealtimeKit.h"
#include "platform/foundation/Log.h"

#include <pulse/mainloop-api.h>
#include <pulse/thread-mainloop.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace hal {

namespace {

constexpr const char* kLogComponent = "hal.desktop";

// Process-wide: every device's thread asks the same broker, and one refusal stands for all of them.
struct Broker {
    std::mutex mutex;
    std::string address;
    bool direct = true;
    bool refused = false;
    // Which way the sound threads run is said once for each answer: the kernel's, and each of the broker's.
    bool loggedDirect = false;
    bool loggedGrant[3] = {false, false, false};
};

Broker& broker() {
    static Broker instance;
    return instance;
}

// Without real-time scheduling a busy machine holds the threads up now and then; the buffering that covers it grows
// with each stall and is given back after quiet spells.
constexpr const char* kOrdinaryRoad =
    "the sound threads run as ordinary ones: their buffering grows with each stall and shrinks after quiet spells";

} // namespace

void DesktopThreadPriority::raise(pa_threaded_mainloop* loop) {
    if (loop) {
        pa_mainloop_api_once(
            pa_threaded_mainloop_get_api(loop), [](pa_mainloop_api*, void*) { raiseCurrentThread(); }, nullptr);
    }
}

void DesktopThreadPriority::setBroker(const std::string& busAddress, bool direct) {
    Broker& b = broker();
    std::lock_guard lock(b.mutex);
    b.address = busAddress;
    b.direct = direct;
    b.refused = false;
    b.loggedDirect = false;
    b.loggedGrant[0] = b.loggedGrant[1] = b.loggedGrant[2] = false;
}

bool DesktopThreadPriority::raiseCurrentThread(int priority) noexcept {
    try {
        Broker& b = broker();
        std::unique_lock lock(b.mutex);
        if (b.direct) {
            sched_param parameters{};
            parameters.sched_priority = std::min(priority, sched_get_priority_max(SCHED_FIFO));
            // SCHED_RESET_ON_FORK: a process started from this thread runs as an ordinary one.
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters) == 0) {
                if (!std::exchange(b.loggedDirect, true)) {
                    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                                     "the sound threads run with real-time scheduling at priority %d",
                                     parameters.sched_priority);
                }
                return true;
            }
        }
        // A refusal stands: asking again for every stream that starts would only repeat it.
        if (b.refused) {
            return false;
        }
        const DesktopRealtimeKit::Result result = DesktopRealtimeKit(b.address).raise(gettid(), priority);
        if (result.grant == DesktopRealtimeKit::Grant::None) {
            b.refused = true;
        }
        if (!std::exchange(b.loggedGrant[static_cast<int>(result.grant)], true)) {
            switch (result.grant) {
            case DesktopRealtimeKit::Grant::Realtime:
                fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                                 "the sound threads run with real-time scheduling at priority %d, granted by the "
                                 "desktop",
                                 result.level);
                break;
            case DesktopRealtimeKit::Grant::HighPriority:
                fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                                 "no real-time scheduling, the desktop granted nice level %d; %s", result.level,
                                 kOrdinaryRoad);
                break;
            case DesktopRealtimeKit::Grant::None:
                fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "no real-time scheduling (%s); %s",
                                 result.refusal.c_str(), kOrdinaryRoad);
                break;
            }
        }
        return result.grant == DesktopRealtimeKit::Grant::Realtime;
    } catch (...) {
        return false;
    }
}

} // namespace hal
