/*
 * Wraps one descriptor in a shared SocketDescriptor and gives an input and an output stream a core
 * each on top of it, so neither direction owns the socket alone.
 */
#include "platform/net/StreamPair.h"

#include "platform/net/SocketDescriptor.h"
#include "platform/net/StreamCore.h"

#include <fcntl.h>

namespace net {

StreamPair makePair(int fd) {
    if (fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        // A negative result means that F_GETFL failed and holds no flags to write back.
        if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        }
    }
    auto socket = std::make_shared<SocketDescriptor>(fd);
    return StreamPair{
        std::make_shared<InputStream>(std::make_shared<StreamCore>(socket, StreamCore::Direction::Input)),
        std::make_shared<OutputStream>(std::make_shared<StreamCore>(socket, StreamCore::Direction::Output)),
    };
}

} // namespace net
