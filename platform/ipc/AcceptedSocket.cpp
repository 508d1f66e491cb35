/*
 * Closes an owned descriptor on destruction unless release() has given it away first.
 */
#include "platform/ipc/AcceptedSocket.h"

#include <unistd.h>

namespace ipc {

AcceptedSocket::~AcceptedSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

int AcceptedSocket::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

} // namespace ipc
