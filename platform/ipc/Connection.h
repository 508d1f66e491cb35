#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/ipc/PeerCredentials.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ipc {

// One end of a connection between two programs: synchronous calls with a time-out, and handlers by selector for
// the calls the other end makes. Incoming messages are handled on the run loop the connection was activated on,
// in arrival order.
//
// While a call waits it reads only this connection and keeps whatever else arrives for the run loop, so a peer's
// own call or report can never deadlock a caller waiting on it. A time-out, a malformed frame or a lost peer ends
// the connection for good: a peer that does not answer in time counts as dead.
class Connection {
public:
    static constexpr const char* kErrorDomain = "ipc.Connection";
    enum ErrorCode : int64_t {
        kInvalidatedError = 1,
        kTimedOutError = 2,
        kUnknownSelectorError = 3,
        kConnectionFailedError = 4,
        kProtocolError = 5,
    };
    static constexpr double kDefaultTimeout = 2.0;

    using Handler = std::function<fnd::Expected<fnd::Value>(const fnd::Array& arguments)>;

    // Takes ownership of a connected socket.
    Connection(int fd, PeerCredentials peer);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the socket at `path` once; callers that wait for a peer poll.
    static fnd::Expected<std::unique_ptr<Connection>> connect(const std::string& path);

    // A handler's result answers the call; its error goes back as the call's error. A result of null answers
    // nothing but success.
    void setHandler(const std::string& selector, Handler handler);
    // Starts handling incoming messages on `loop`, on its thread.
    void activate(fnd::RunLoop& loop);

    fnd::Expected<fnd::Value> call(const std::string& selector, const fnd::Array& arguments,
                                   double timeout = kDefaultTimeout);

    // One-way: nothing answers, and handlers' results are dropped.
    fnd::Status send(const std::string& selector, const fnd::Array& arguments, double timeout = kDefaultTimeout);

    void invalidate();
    bool isValid() const { return fd_ >= 0; }
    const PeerCredentials& peer() const { return peer_; }

private:
    fnd::Expected<fnd::Value> waitForReply(int64_t id, const std::string& selector, double deadline);
    // Hands what a call read past its reply to the run loop, which would not otherwise see it: the socket no
    // longer reads as ready for those bytes.
    void scheduleDrain();
    fnd::Status sendMessage(const fnd::Value& message, double deadline);
    // Reads what is there without blocking; false when the connection ended.
    bool readAvailable();
    void handleReadable();
    void handle(const fnd::Value& message);

    int fd_;
    PeerCredentials peer_;
    FrameCodec codec_;
    std::map<std::string, Handler, std::less<>> handlers_;
    std::deque<fnd::Value> pending_;
    std::unique_ptr<fnd::RunLoop::Source> source_;
    fnd::RunLoop* loop_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int64_t nextCallId_ = 1;
};

} // namespace ipc
