#pragma once

#include "platform/ipc/PeerCredentials.h"

#include <utility>

namespace ipc {

// An accepted connection's socket and the peer the kernel reported for it. Owns the descriptor.
class AcceptedSocket {
public:
    AcceptedSocket(int fd, PeerCredentials peer) : fd_(fd), peer_(std::move(peer)) {}
    AcceptedSocket(AcceptedSocket&& other) noexcept : fd_(other.fd_), peer_(std::move(other.peer_)) { other.fd_ = -1; }
    AcceptedSocket& operator=(AcceptedSocket&&) = delete;
    AcceptedSocket(const AcceptedSocket&) = delete;
    ~AcceptedSocket();

    int fd() const { return fd_; }
    // Hands the descriptor over; the caller closes it.
    int release();
    const PeerCredentials& peer() const { return peer_; }

private:
    int fd_;
    PeerCredentials peer_;
};

} // namespace ipc
