/*
 * Retries the send only when a signal interrupted it; a short count is reported as failure and not
 * resumed.
 */
#include "platform/net/SendAll.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>

namespace net {

bool sendAll(int fd, const void* bytes, std::size_t length) {
    ssize_t sent;
    do {
        sent = ::send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent >= 0 && static_cast<std::size_t>(sent) == length;
}

} // namespace net
