/*
 * Keeps a second copy of the program out with a non-blocking flock() on a file in the runtime
 * folder. acquire() hands its open descriptor to the lock object, and closing it gives the lock
 * up; isHeldElsewhere() only probes. The file itself is not removed, so its existence says nothing
 * about a holder.
 */
#include "app/core/OVSingleInstanceLock.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char* kLogComponent = "OVSingleInstanceLock";

} // namespace

OVSingleInstanceLock::~OVSingleInstanceLock() {
    close(fd_);
}

// Empty when there is no runtime folder or the name cannot be joined to it.
std::string OVSingleInstanceLock::lockPath(std::string_view name) {
    fnd::Expected<std::string> runtime = fnd::Paths::runtime();
    if (!runtime) {
        return {};
    }
    fnd::Expected<std::string> path = fnd::Paths::join(*runtime, std::string(name) + ".lock");
    return path ? *path : std::string();
}

OVSingleInstanceLock::Result OVSingleInstanceLock::acquire(std::string_view name) {
    auto failed = [](std::string failure) {
        fnd::Log::error(kLogComponent, failure);
        Result result;
        result.failure = std::move(failure);
        return result;
    };
    fnd::Expected<std::string> runtime = fnd::Paths::runtime();
    if (!runtime) {
        return failed("No private runtime folder: " + runtime.error().localizedDescription());
    }
    const std::string path = lockPath(name);
    if (path.empty()) {
        return failed("No lock file name in the runtime folder " + *runtime);
    }
    // O_NOFOLLOW makes a symbolic link at this path an error, and O_CLOEXEC keeps a program
    // started later from inheriting the lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return failed("Cannot open " + path + ": " + std::strerror(errno));
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            return {Outcome::HeldElsewhere, nullptr, {}};
        }
        return failed("Cannot lock " + path + ": " + std::strerror(error));
    }
    return {Outcome::Acquired, std::make_unique<OVSingleInstanceLock>(Key{}, fd), {}};
}

bool OVSingleInstanceLock::isHeldElsewhere(std::string_view name) {
    const std::string path = lockPath(name);
    if (path.empty()) {
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // A shared lock meets EWOULDBLOCK only while someone holds the exclusive one, so two probes do
    // not see each other. A holder in this same process counts too, as each open() locks
    // separately.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}
