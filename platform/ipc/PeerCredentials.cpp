/*
 * Asks the kernel who is at the other end of a connected local socket, then looks up that
 * process's executable through /proc. Only the first step can fail the call.
 */
#include "platform/ipc/PeerCredentials.h"

#include "platform/ipc/Listener.h"

#include <cerrno>
#include <cstring>
#include <limits.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipc {

fnd::Expected<PeerCredentials> PeerCredentials::read(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return fnd::Error::make(Listener::kErrorDomain, Listener::kPeerRefusedError,
                                std::string("The peer's credentials could not be read: ") + std::strerror(errno));
    }
    PeerCredentials peer;
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    char path[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(credentials.pid) + "/exe";
    // readlink adds no terminator, so the returned size bounds the copy. On failure the executable
    // stays empty, which a PeerPolicy naming programs refuses.
    if (ssize_t size = readlink(link.c_str(), path, sizeof(path) - 1); size > 0) {
        peer.executable.assign(path, static_cast<size_t>(size));
    }
    return peer;
}

} // namespace ipc
