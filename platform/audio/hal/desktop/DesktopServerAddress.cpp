/*
 * Turns a runtime folder and an optional server setting into one checked "unix:" address, or an
 * error that is either Refused or Missing. fromEnvironment gathers the inputs for resolve, which
 * takes the socket's path from the variable when it is set and otherwise builds it under the
 * runtime folder. Both paths then pass through checkOwned, and no state is kept between calls.
 */
#include "platform/audio/hal/desktop/DesktopServerAddress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace hal {

namespace {

fnd::Error refused(const std::string& why) {
    return fnd::Error::make(DesktopServerAddress::kErrorDomain, DesktopServerAddress::Refused, why);
}

// The folder and the socket both belong to `user`, and nobody else may replace the socket in the folder.
fnd::Status checkOwned(const std::string& socketPath, uid_t user) {
    // "/run/user/1000/pulse/native" gives the folder "/run/user/1000/pulse"; a socket directly
    // under the root gives "/" rather than an empty name.
    const auto slash = socketPath.rfind('/');
    const std::string folder = slash == std::string::npos || slash == 0 ? "/" : socketPath.substr(0, slash);
    struct stat f {};
    if (::stat(folder.c_str(), &f) != 0 || !S_ISDIR(f.st_mode)) {
        return fnd::Error::make(DesktopServerAddress::kErrorDomain, DesktopServerAddress::Missing,
                                "no server folder at " + folder);
    }
    // Write permission on a folder is what allows an entry to be unlinked and another bound in its
    // place, so mode 0775 is refused even with the right owner, while 0755 passes.
    if (f.st_uid != user || (f.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return refused("the server folder " + folder + " is not the user's own");
    }
    struct stat s {};
    // Unlike stat, lstat does not follow a symbolic link, so a link at this path fails S_ISSOCK
    // below even when it points to a socket.
    if (::lstat(socketPath.c_str(), &s) != 0) {
        return fnd::Error::make(DesktopServerAddress::kErrorDomain, DesktopServerAddress::Missing,
                                "no server socket at " + socketPath);
    }
    if (!S_ISSOCK(s.st_mode) || s.st_uid != user) {
        return refused("the server socket " + socketPath + " is not the user's own");
    }
    return fnd::Status::success();
}

} // namespace

fnd::Expected<std::string> DesktopServerAddress::resolve(const std::string& runtimeDirectory,
                                                         const char* serverVariable, uid_t user) {
    std::string socketPath;
    if (serverVariable != nullptr && *serverVariable != '\0') {
        // One entry only: a list would let the library fall through to an address we did not check.
        std::string server = serverVariable;
        // "unix:/a/b" and "/a/b" are both reduced to the plain path here; the prefix is put back
        // on return.
        if (server.rfind("unix:", 0) == 0) {
            server = server.substr(5);
        }
        if (server.empty() || server[0] != '/' || server.find_first_of(" \t{}") != std::string::npos) {
            return refused("PULSE_SERVER names no local socket of this user: " + std::string(serverVariable));
        }
        socketPath = server;
    } else {
        if (runtimeDirectory.empty() || runtimeDirectory[0] != '/') {
            return fnd::Error::make(kErrorDomain, Missing, "no runtime folder");
        }
        struct stat r {};
        if (::stat(runtimeDirectory.c_str(), &r) != 0) {
            return fnd::Error::make(kErrorDomain, Missing, "no runtime folder at " + runtimeDirectory);
        }
        // checkOwned looks only at the socket's immediate folder, so the parent of "pulse" has to
        // be checked here.
        if (r.st_uid != user || (r.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            return refused("the runtime folder " + runtimeDirectory + " is not the user's own");
        }
        socketPath = runtimeDirectory + "/pulse/native";
    }
    if (auto status = checkOwned(socketPath, user); !status) {
        return status.error();
    }
    return "unix:" + socketPath;
}

fnd::Expected<std::string> DesktopServerAddress::fromEnvironment() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset XDG_RUNTIME_DIR becomes an empty string, which ends as Missing unless PULSE_SERVER
    // is set and decides the path first.
    return resolve(runtime ? runtime : "", std::getenv("PULSE_SERVER"), ::geteuid());
}

} // namespace hal
