#pragma once

#include "platform/foundation/Expected.h"

#include <string>
#include <sys/types.h>

namespace ipc {

// Who is at the other end of a connected local socket, as the kernel saw it when the connection was made. The
// executable is resolved once, then, so a peer that later executes something else keeps the program it started as.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    // Empty when it could not be resolved (the peer already exited, or its /proc entry is hidden from us).
    std::string executable;

    static fnd::Expected<PeerCredentials> read(int socket);
};

} // namespace ipc
