/*
 * Closes a non-negative descriptor on destruction and keeps the first error recorded for it.
 */
#include "platform/net/SocketDescriptor.h"

#include <sys/socket.h>
#include <unistd.h>

namespace net {

SocketDescriptor::~SocketDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int SocketDescriptor::pendingError() {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
        recordError(error);
    }
    return error_.load(std::memory_order_acquire);
}

void SocketDescriptor::recordError(int error) {
    int expected = 0;
    // Swaps only from 0, so once ECONNRESET is kept, a later EPIPE leaves it in place.
    error_.compare_exchange_strong(expected, error, std::memory_order_acq_rel);
}

} // namespace net
