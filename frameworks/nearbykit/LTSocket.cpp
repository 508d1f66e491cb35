/*
 * Runs the listening socket on the calling thread's run loop and passes each accepted descriptor
 * to the delegate. The static helpers work on such a descriptor without needing the listener: one
 * reads the peer's first line, one sends the short answer and one closes it.
 */
#include "frameworks/nearbykit/LTSocket.h"

#include "frameworks/nearbykit/LTSocketDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/LineReader.h"
#include "platform/net/ListeningSocket.h"
#include "platform/net/SendAll.h"

#include <unistd.h>

namespace {

constexpr char kLineFeed = '\n';

} // namespace

LTSocket::LTSocket() = default;

LTSocket::~LTSocket() {
    closeSocket();
}

bool LTSocket::acceptOnPort(std::uint16_t port) {
    if (listeningSocket_) {
        return false;
    }
    auto listening = std::make_unique<net::ListeningSocket>();
    // The delegate is looked up at each accept, so it may be set after listening starts. With none
    // set, the descriptor has no taker and is closed here to avoid a leak.
    listening->setAcceptHandler([this](int fd) {
        if (delegate_) {
            delegate_->socketDidAcceptNewSocket(*this, fd);
        } else {
            closeSocketWithDescriptor(fd);
        }
    });
    if (!listening->acceptOnPort(port, fnd::RunLoop::current())) {
        return false;
    }
    // Read back from the socket because a requested port of 0 is replaced by the system's choice.
    // The members change only after success, so a failed attempt can be repeated.
    port_ = listening->port();
    listeningSocket_ = std::move(listening);
    return true;
}

void LTSocket::closeSocket() {
    // The null test makes repeated calls harmless, including the destructor's after an explicit
    // close.
    if (listeningSocket_) {
        listeningSocket_->close();
        listeningSocket_.reset();
    }
    port_ = 0;
}

bool LTSocket::isListening() const {
    return listeningSocket_ && listeningSocket_->isListening();
}

void LTSocket::closeSocketWithDescriptor(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

std::unique_ptr<net::LineReader> LTSocket::readContextInfoFromSocket(int fd, ContextInfoCompletion completion) {
    return net::LineReader::read(fd, fnd::RunLoop::current(), kLineFeed, kContextInfoMaxBytes, kContextInfoTimeout,
                                 [completion = std::move(completion)](const net::LineReader::Result& result) {
                                     if (result.status == net::LineReader::Status::Line) {
                                         completion(result.line);
                                     } else {
                                         completion(std::nullopt);
                                     }
                                 });
}

bool LTSocket::sendAcceptInfo(bool accepted, int fd) {
    const std::uint32_t value = accepted ? 1 : 0;
    return net::sendAll(fd, &value, sizeof value);
}
