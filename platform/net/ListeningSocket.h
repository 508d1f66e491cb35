#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {
class RunLoop;
}

namespace net {

// An IPv4 TCP socket listening on every local address, whose accepted connections arrive on a run loop in the
// common modes (so a modal alert does not hold them back). Belongs to the thread of that run loop.
class ListeningSocket {
public:
    // Called with each accepted connection's descriptor, non-blocking and close-on-exec, which the handler then
    // owns. Without a handler an accepted connection is closed at once.
    using AcceptHandler = std::function<void(int fd)>;

    ListeningSocket();
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // The handler may close or destroy the socket from inside the call.
    void setAcceptHandler(AcceptHandler handler);
    // Binds `port` (0 lets the system choose) with SO_REUSEADDR and listens, accepting on `loop` (the calling
    // thread's loop when none). False, with nothing left open, when the socket cannot be made, bound or listened
    // on, or when it already listens.
    bool acceptOnPort(std::uint16_t port);
    bool acceptOnPort(std::uint16_t port, fnd::RunLoop& loop);
    // Stops listening; connections already handed out stay open.
    void close();

    bool isListening() const;
    // The bound port in host order, 0 when not listening.
    std::uint16_t port() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace net
