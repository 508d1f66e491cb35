#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/Listener.h"

#include <memory>
#include <string>
#include <vector>

namespace ipc {

// An object served under a registered name: accepts the peers the policy allows on a run loop and gives every
// accepted connection the handlers set here, so each caller is answered on that loop, in arrival order. A
// connection that ends posts its own death notice (naming its peer) and is dropped at the next accept.
class Server {
public:
    static fnd::Expected<std::unique_ptr<Server>> start(const std::string& folder, const std::string& name,
                                                        PeerPolicy policy = {},
                                                        fnd::RunLoop& loop = fnd::RunLoop::main());
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // For connections accepted from now on and those already open.
    void setHandler(const std::string& selector, std::vector<Connection::ArgumentType> argumentTypes,
                    Connection::Handler handler);

    const Listener& listener() const { return *listener_; }
    // The accepted connections still open, oldest first.
    std::vector<Connection*> connections() const;

private:
    struct Entry {
        std::string selector;
        std::vector<Connection::ArgumentType> argumentTypes;
        Connection::Handler handler;
    };

    Server(std::unique_ptr<Listener> listener, fnd::RunLoop& loop);
    void acceptWaiting();

    std::unique_ptr<Listener> listener_;
    fnd::RunLoop& loop_;
    std::vector<Entry> handlers_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::unique_ptr<fnd::RunLoop::Source> source_;
};

} // namespace ipc
