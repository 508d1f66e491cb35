#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/PeerPolicy.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ipc {

// One end of a connection between two programs: synchronous calls with a time-out, and handlers by selector for
// the calls the other end makes. Incoming messages are handled on the run loop the connection was activated on,
// in arrival order.
//
// While a call waits it reads only this connection and keeps whatever else arrives for the run loop, so a peer's
// own call or report can never deadlock a caller waiting on it. A time-out, a malformed frame or a lost peer ends
// the connection for good: a peer that does not answer in time counts as dead.
//
// A connection made for a registered name opens with a hello from each end carrying the protocol version and the
// whole name; anything else first ends it. The name's socket may be a digest of it, so the hello is what tells a
// caller it reached the name it asked for.
class Connection {
public:
    static constexpr const char* kErrorDomain = "ipc.Connection";
    enum ErrorCode : int64_t {
        kInvalidatedError = 1,
        kTimedOutError = 2,
        kUnknownSelectorError = 3,
        kConnectionFailedError = 4,
        kProtocolError = 5,
        kInvalidArgumentsError = 6,
        kPeerRefusedError = 7,
    };
    static constexpr double kDefaultTimeout = 2.0;
    static constexpr int64_t kProtocolVersion = 1;

    // Posted on the main queue once, when the connection ends for any reason but its destruction, with the
    // connection as object and its name and peer in the user info; dropped when the connection is destroyed before
    // the main queue gets to it.
    static constexpr const char* kDidDieNotification = "NSConnectionDidDieNotification";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kProcessIdentifierKey = "processIdentifier";
    static constexpr const char* kExecutablePathKey = "executablePath";

    // What a handler accepts in each argument position. Number takes integers and reals; Any takes every value.
    enum class ArgumentType { String, Integer, Number, Boolean, Data, Date, Array, Dictionary, Any };

    using Handler = std::function<fnd::Expected<fnd::Value>(const fnd::Array& arguments)>;

    // Takes ownership of a connected socket. With a name, the connection says hello under it at once and expects
    // the peer's hello, under the same name, before anything else.
    Connection(int fd, PeerCredentials peer, std::string name = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the socket at `path` once, refusing a peer outside the policy; callers that wait for a peer poll.
    static fnd::Expected<std::unique_ptr<Connection>> connect(const std::string& path, const PeerPolicy& policy = {},
                                                              const std::string& name = {});
    // The connection registered under `name` in `folder` (the product's folder when not given), or the reason
    // there is none. Tries once.
    static fnd::Expected<std::unique_ptr<Connection>> lookup(const std::string& folder, const std::string& name,
                                                             const PeerPolicy& policy = {});
    static fnd::Expected<std::unique_ptr<Connection>> lookup(const std::string& name, const PeerPolicy& policy = {});

    // Calls of `selector` whose arguments match `argumentTypes` (count and types) reach the handler; any other
    // arguments are answered with an error. A handler's result answers the call; its error goes back as the
    // call's error. A result of null answers nothing but success.
    void setHandler(const std::string& selector, std::vector<ArgumentType> argumentTypes, Handler handler);
    // Starts handling incoming messages on `loop`, on its thread.
    void activate(fnd::RunLoop& loop);

    fnd::Expected<fnd::Value> call(const std::string& selector, const fnd::Array& arguments,
                                   double timeout = kDefaultTimeout);

    // One-way: nothing answers, and handlers' results are dropped.
    fnd::Status send(const std::string& selector, const fnd::Array& arguments, double timeout = kDefaultTimeout);

    void invalidate();
    bool isValid() const { return fd_ >= 0; }
    const PeerCredentials& peer() const { return peer_; }
    // The registered name this connection was made for; empty for a bare connection.
    const std::string& name() const { return name_; }

private:
    struct Entry {
        std::vector<ArgumentType> argumentTypes;
        Handler handler;
    };

    fnd::Expected<fnd::Value> waitForReply(int64_t id, const std::string& selector, double deadline);
    // Hands what a call read past its reply to the run loop, which would not otherwise see it: the socket no
    // longer reads as ready for those bytes.
    void scheduleDrain();
    fnd::Status sendMessage(const fnd::Value& message, double deadline);
    // Reads what is there without blocking; false when the peer closed its end.
    bool readAvailable();
    // The next complete message past the handshake; nullopt while more bytes are needed, or when a malformed
    // frame or hello just ended the connection.
    std::optional<fnd::Value> nextMessage();
    void handleReadable();
    void handle(const fnd::Value& message);
    // Closes the socket; `notify` posts the death notice when it was open.
    void end(bool notify);

    int fd_;
    PeerCredentials peer_;
    std::string name_;
    bool awaitingHello_ = false;
    bool peerClosed_ = false;
    bool malformed_ = false;
    FrameCodec codec_;
    std::map<std::string, Entry, std::less<>> handlers_;
    std::deque<fnd::Value> pending_;
    std::unique_ptr<fnd::RunLoop::Source> source_;
    fnd::RunLoop* loop_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int64_t nextCallId_ = 1;
};

} // namespace ipc
