#pragma once

#include <cstddef>

namespace net {

// Sends a short message (a few bytes of handshake) on a socket with one non-blocking send that never raises
// SIGPIPE. True only when the socket took every byte; a socket that cannot take a few bytes at once is failing.
bool sendAll(int fd, const void* bytes, std::size_t length);

} // namespace net
