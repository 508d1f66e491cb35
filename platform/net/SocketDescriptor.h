#pragma once

#include <atomic>

namespace net {

// One connected socket shared by the two streams of a pair: the last holder to let go closes it. It keeps the
// first failure either stream saw, because the kernel hands a socket's pending error to only one reader and both
// ends must learn of a reset.
class SocketDescriptor {
public:
    explicit SocketDescriptor(int fd) : fd_(fd) {}
    ~SocketDescriptor();
    SocketDescriptor(const SocketDescriptor&) = delete;
    SocketDescriptor& operator=(const SocketDescriptor&) = delete;

    int fd() const { return fd_; }
    // The socket's pending error (taken from the kernel and kept), or an earlier kept one; 0 when none.
    int pendingError();
    void recordError(int error);

private:
    const int fd_;
    std::atomic<int> error_{0};
};

} // namespace net
