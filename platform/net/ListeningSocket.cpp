/*
 * Accepts TCP connections on a run loop and hands each descriptor to a handler. A successful
 * acceptOnPort() fills in the shared State and has the loop watch the listening descriptor; each
 * wake-up then accepts a bounded batch. When descriptors or memory run out, the watch is dropped
 * and a delayed call sets it up again. Loop callbacks hold State weakly and lock it while they
 * run, so a handler can destroy the ListeningSocket in the middle of a batch.
 */
#include "platform/net/ListeningSocket.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace net {

namespace {

// Connections taken per wake-up, so that a burst of them does not hold the loop from its other work.
constexpr int kAcceptsPerWake = 16;
// Out of descriptors or memory, a waiting connection stays ready and the loop would spin on it: accepting pauses
// this long instead.
constexpr double kAcceptPauseSeconds = 0.1;

// EMFILE is the limit of the process and ENFILE that of the system; the other two mean a lack of
// buffers or memory. All of them can pass without anything being done to the listening socket,
// which is why they lead to a pause.
bool outOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

struct ListeningSocket::State : std::enable_shared_from_this<ListeningSocket::State> {
    int fd = -1;
    std::uint16_t port = 0;
    fnd::RunLoop* loop = nullptr;
    // Shared so that a call in progress can keep its handler alive while setAcceptHandler() swaps
    // in another.
    std::shared_ptr<const AcceptHandler> handler;
    std::unique_ptr<fnd::RunLoop::Source> source;
    // Meaningful only while `paused` is true.
    std::uint64_t resumeId = 0;
    bool paused = false;
    bool shortageLogged = false; // one log line per shortage, not one per retry

    // Needs `fd` and `loop` set. The callback captures a weak pointer because State owns the
    // source: a strong one would form a cycle and keep State alive.
    void watch() {
        std::weak_ptr<State> weak = weak_from_this();
        source = loop->addFileDescriptor(fd, POLLIN,
                                         [weak](short) {
                                             // Holding the state keeps the descriptor's owner alive while a handler
                                             // destroys the socket.
                                             if (auto state = weak.lock()) {
                                                 state->acceptReady();
                                             }
                                         },
                                         {fnd::kRunLoopCommonModes});
    }

    void pause() {
        if (!shortageLogged) {
            shortageLogged = true;
            fnd::Log::error("ListeningSocket", "accepting paused: out of descriptors or memory");
        }
        // The listening descriptor stays open, so clients can still queue up in the kernel during
        // the pause.
        source.reset();
        paused = true;
        std::weak_ptr<State> weak = weak_from_this();
        resumeId = loop->performAfterDelay(kAcceptPauseSeconds,
                                           [weak] {
                                               if (auto state = weak.lock(); state && state->paused) {
                                                   state->paused = false;
                                                   state->watch();
                                               }
                                           },
                                           {fnd::kRunLoopCommonModes});
    }

    // May be called repeatedly. The source goes before the descriptor is closed, so the loop does
    // not watch a number that may already belong to another file. Setting `fd` to -1 also ends an
    // acceptReady() loop that is still running further up the stack.
    void close() {
        source.reset();
        if (paused) {
            paused = false;
            loop->cancelPerform(resumeId);
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        port = 0;
    }

    void acceptReady() {
        // `fd` is tested on every pass because the handler may have closed the socket. Connections
        // beyond the batch keep the descriptor ready: 40 waiting ones are taken as 16, 16 and 8
        // over three wake-ups.
        for (int i = 0; i < kAcceptsPerWake && fd >= 0; ++i) {
            const int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection < 0) {
                // An interrupted call, or a client that gave up while queued, says nothing about
                // the next connection; the retry still uses up one of the passes.
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if (outOfResources(errno)) {
                    pause();
                }
                // The usual way out is EAGAIN, once the queue is empty; the source stays in place
                // for the next wake-up.
                return;
            }
            // A successful accept ends the shortage, so a later one is logged again.
            shortageLogged = false;
            // A copy: the handler may replace itself or close the socket.
            const std::shared_ptr<const AcceptHandler> current = handler;
            if (current && *current) {
                (*current)(connection);
            } else {
                ::close(connection);
            }
        }
    }
};

ListeningSocket::ListeningSocket() : state_(std::make_shared<State>()) {}

ListeningSocket::~ListeningSocket() {
    // Closes explicitly because a running acceptReady() may hold State beyond this destructor.
    state_->close();
}

void ListeningSocket::setAcceptHandler(AcceptHandler handler) {
    // An empty function is stored as a null pointer. The change applies from the next accepted
    // connection, as acceptReady() reads the handler anew for each.
    state_->handler = handler ? std::make_shared<const AcceptHandler>(std::move(handler)) : nullptr;
}

bool ListeningSocket::acceptOnPort(std::uint16_t port) {
    return acceptOnPort(port, fnd::RunLoop::current());
}

bool ListeningSocket::acceptOnPort(std::uint16_t port, fnd::RunLoop& loop) {
    if (state_->fd >= 0) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // SO_REUSEADDR has to be set before bind() to have an effect. getsockname() then overwrites
    // `address` with the bound one, which is how a request for port 0 learns the port the system
    // chose.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    // State is touched only after every step has succeeded, so a failed call leaves the object not
    // listening and free to try again.
    state_->fd = fd;
    state_->port = ntohs(address.sin_port);
    state_->loop = &loop;
    state_->watch();
    return true;
}

void ListeningSocket::close() {
    state_->close();
}

bool ListeningSocket::isListening() const {
    return state_->fd >= 0;
}

std::uint16_t ListeningSocket::port() const {
    return state_->port;
}

} // namespace net
