/*
 * Accepts peers on a local socket and holds a Connection for each one accepted, activated on a
 * single run loop. start opens the Listener, the constructor watches its descriptor, and readiness
 * leads to acceptWaiting, which clears out ended connections before taking new ones. Handlers are
 * remembered in handlers_ so that later connections get the same set as those already open.
 */
#include "platform/ipc/Server.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <poll.h>

namespace ipc {

fnd::Expected<std::unique_ptr<Server>> Server::start(const std::string& folder, const std::string& name,
                                                     PeerPolicy policy, fnd::RunLoop& loop) {
    fnd::Expected<std::unique_ptr<Listener>> listener = Listener::listen(folder, name, std::move(policy));
    if (!listener) {
        return listener.error();
    }
    return std::unique_ptr<Server>(new Server(std::move(listener).value(), loop));
}

Server::Server(std::unique_ptr<Listener> listener, fnd::RunLoop& loop) : listener_(std::move(listener)), loop_(loop) {
    source_ = loop_.addFileDescriptor(listener_->fd(), POLLIN, [this](short) { acceptWaiting(); });
}

Server::~Server() {
    // The watch's callback holds a bare this, so it is released before the listener and the other
    // members go.
    source_.reset();
}

void Server::setHandler(const std::string& selector, std::vector<Connection::ArgumentType> argumentTypes,
                        Connection::Handler handler) {
    // Open connections get copies first, because the arguments are moved into handlers_ below. An
    // entry with the same selector is replaced, not doubled.
    for (const std::unique_ptr<Connection>& connection : connections_) {
        connection->setHandler(selector, argumentTypes, handler);
    }
    auto existing = std::find_if(handlers_.begin(), handlers_.end(),
                                 [&selector](const Entry& entry) { return entry.selector == selector; });
    if (existing != handlers_.end()) {
        existing->argumentTypes = std::move(argumentTypes);
        existing->handler = std::move(handler);
    } else {
        handlers_.push_back(Entry{selector, std::move(argumentTypes), std::move(handler)});
    }
}

// Ended connections stay in connections_ until the next acceptWaiting, hence the filter. The
// server keeps ownership, so a pointer should not be held past that point.
std::vector<Connection*> Server::connections() const {
    std::vector<Connection*> open;
    for (const std::unique_ptr<Connection>& connection : connections_) {
        if (connection->isValid()) {
            open.push_back(connection.get());
        }
    }
    return open;
}

void Server::acceptWaiting() {
    // Ended connections are destroyed from the main queue, never inside their own callbacks, and after the death
    // notices they queued there: a connection destroyed first would take its notice with it.
    auto ended = std::make_shared<std::vector<std::unique_ptr<Connection>>>();
    for (std::unique_ptr<Connection>& connection : connections_) {
        if (!connection->isValid()) {
            ended->push_back(std::move(connection));
        }
    }
    // Moving a connection out left a null pointer behind, so this removes just the ended ones.
    std::erase(connections_, nullptr);
    if (!ended->empty()) {
        fnd::DispatchQueue::main()->async([ended] { ended->clear(); });
    }
    // Several peers may be waiting behind one wake-up, so this goes on until accept yields no
    // socket or fails. A refused peer does not end the loop, or those queued after it would have
    // to wait.
    for (;;) {
        fnd::Expected<std::optional<AcceptedSocket>> accepted = listener_->accept();
        if (!accepted) {
            if (accepted.error().code() == Listener::kPeerRefusedError) {
                continue; // already closed and logged
            }
            return;
        }
        if (!*accepted) {
            return;
        }
        // Taken in a statement of its own, since the order in which call arguments are evaluated
        // is not fixed and release() must come after it.
        PeerCredentials peer = (*accepted)->peer();
        auto connection = std::make_unique<Connection>((*accepted)->release(), std::move(peer), listener_->name());
        for (const Entry& entry : handlers_) {
            connection->setHandler(entry.selector, entry.argumentTypes, entry.handler);
        }
        // Activated only after its handlers are set, so that the first message already finds them.
        connection->activate(loop_);
        connections_.push_back(std::move(connection));
    }
}

} // namespace ipc
