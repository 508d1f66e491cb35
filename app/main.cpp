#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr const char* kLogComponent = "Orvo3D";

} // namespace

int main() {
    // SIGINT and SIGTERM arrive through a descriptor on the main run loop, so quitting happens between events and
    // never inside whatever the loop was doing.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) {
        fnd::Log::error(kLogComponent, "signalfd failed");
        return 1;
    }

    fnd::RunLoop& loop = fnd::RunLoop::main();
    auto quitSource = loop.addFileDescriptor(signalFd, POLLIN, [signalFd, &loop](short) {
        signalfd_siginfo info;
        while (read(signalFd, &info, sizeof info) == sizeof info) {
        }
        fnd::Log::info(kLogComponent, "quitting");
        loop.stop();
    });

    fnd::Log::info(kLogComponent, "started");
    loop.run();

    quitSource.reset();
    close(signalFd);
    return 0;
}
