#include "platform/audio/hal/desktop/DesktopThreadPriority.h"

#include "platform/audio/hal/desktop/DesktopRealtimeKit.h"
#include "platform/foundation/Log.h"

#include <pulse/mainloop-api.h>
#include <pulse/thread-mainloop.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <mutex>

namespace hal {

namespace {

constexpr const char* kLogComponent = "hal.desktop";

// Process-wide: every device's thread asks the same broker, and one refusal stands for all of them.
struct Broker {
    std::mutex mutex;
    std::string address;
    bool direct = true;
    bool refused = false;
    bool loggedDirect = false;
    bool loggedGrant[3] = {false, false, false};
};

Broker& broker() {
    static Broker instance;
    return instance;
}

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

bool DesktopThreadPriority::raiseCurrentThread() noexcept {
    try {
        Broker& b = broker();
        std::unique_lock lock(b.mutex);
        if (b.direct) {
            sched_param parameters{};
            parameters.sched_priority = kPriority;
            // SCHED_RESET_ON_FORK: a process started from this thread runs as an ordinary one.
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters) == 0) {
                if (!b.loggedDirect) {
                    b.loggedDirect = true;
                    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "real-time scheduling at priority %d",
                                     kPriority);
                }
                return true;
            }
        }
        // A refusal stands: asking again for every stream that starts would only repeat it.
        if (b.refused) {
            return false;
        }
        const DesktopRealtimeKit::Result result = DesktopRealtimeKit(b.address).raise(gettid(), kPriority);
        bool& logged = b.loggedGrant[static_cast<int>(result.grant)];
        if (result.grant == DesktopRealtimeKit::Grant::None) {
            b.refused = true;
        }
        if (!logged) {
            logged = true;
            switch (result.grant) {
            case DesktopRealtimeKit::Grant::Realtime:
                fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                                 "real-time scheduling at priority %d granted by the desktop", result.level);
                break;
            case DesktopRealtimeKit::Grant::HighPriority:
                fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                                 "no real-time scheduling; the desktop granted nice level %d", result.level);
                break;
            case DesktopRealtimeKit::Grant::None:
                fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                                 "no real-time scheduling: %s; the stream threads run as ordinary ones",
                                 result.refusal.c_str());
                break;
            }
        }
        return result.grant == DesktopRealtimeKit::Grant::Realtime;
    } catch (...) {
        return false;
    }
}

} // namespace hal
