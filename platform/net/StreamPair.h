#pragma once

#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"

#include <memory>

namespace net {

// The two ends of one connection. Each may go to its own thread.
struct StreamPair {
    std::shared_ptr<InputStream> input;
    std::shared_ptr<OutputStream> output;
};

// Makes the pair on a connected (or still connecting) socket and takes the descriptor over: it is made
// non-blocking, and closed when the last of the two streams is closed or destroyed. Both streams start NotOpen.
StreamPair makePair(int fd);

} // namespace net
