#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/system/WorkspaceNotifications.h"

namespace sys::test {

// Plays the workspace notices SessionEvents posts, for tests of their observers that need no bus: each posts on the
// workspace centre from the calling thread, as the real back end does from the main queue.
struct SimulatedSessionEvents {
    static void willSleep() { post(kWorkspaceWillSleepNotification); }
    static void didWake() { post(kWorkspaceDidWakeNotification); }
    static void willPowerOff() { post(kWorkspaceWillPowerOffNotification); }
    static void sessionDidResignActive() { post(kWorkspaceSessionDidResignActiveNotification); }
    static void sessionDidBecomeActive() { post(kWorkspaceSessionDidBecomeActiveNotification); }

private:
    static void post(const char* name) { fnd::NotificationCenter::workspaceCenter().post(name); }
};

} // namespace sys::test
