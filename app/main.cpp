#include "platform/foundation/Log.h"

#include <csignal>

int main() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    fnd::Log::info("Orvo3D", "started");
    int received = 0;
    sigwait(&signals, &received);
    fnd::Log::info("Orvo3D", "quitting");
    return 0;
}
