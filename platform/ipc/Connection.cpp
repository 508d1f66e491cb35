/*
 * Carries calls, one-way messages and replies between two processes as framed dictionaries over a
 * Unix socket. Outgoing messages pass through sendMessage(), which encodes and writes against a
 * deadline; incoming bytes go through readAvailable() into the codec and come out of
 * nextMessage(), which checks the hello. Two readers share that path: waitForReply(), which blocks
 * for one reply and parks other messages in pending_, and handleReadable(), which runs from the
 * loop and passes messages to handle(). A negative fd_ marks a connection that has ended, and
 * end() is the one place that closes it.
 */
#include "platform/ipc/Connection.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ipc/Listener.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ipc {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr const char* kLogComponent = "ipc";

fnd::Error makeError(int64_t code, std::string description) {
    return fnd::Error::make(Connection::kErrorDomain, code, std::move(description));
}

// Calls wait in real time: a peer's silence is measured on the wall, whatever clock the program runs on.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rounds up so that a wait does not end early: 0.0004 s left gives 1, where truncation would give
// 0 and turn the wait into a busy check. A deadline already past gives 0, so poll() still looks
// once without waiting.
int remainingMilliseconds(double deadline) {
    double left = deadline - now();
    return left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000.0));
}

// The wire form of an error, which errorFrom() reads back. User info goes along only when it is a
// dictionary.
fnd::Value errorValue(const fnd::Error& error) {
    fnd::Value value{{"domain", fnd::Value(error.domain())}, {"code", fnd::Value(error.code())}};
    if (error.userInfo().isDictionary()) {
        value.set("userInfo", error.userInfo());
    }
    return value;
}

// The value comes from the peer, so domain and code are checked before use. If either has the
// wrong type the caller gets a protocol error instead, but the connection stays open.
fnd::Error errorFrom(const fnd::Value& value) {
    const fnd::Value& domain = value["domain"];
    const fnd::Value& code = value["code"];
    if (!domain.isString() || !code.isInteger()) {
        return makeError(Connection::kProtocolError, "The peer answered with a malformed error.");
    }
    return fnd::Error(*domain.asString(), code.intValue(), value["userInfo"]);
}

bool isReplyTo(const fnd::Value& message, int64_t id) {
    return message["kind"] == fnd::Value("reply") && message["id"] == fnd::Value(id);
}

// A dictionary under "error" wins over a result in the same reply. With neither present the call
// succeeds with null, which is how handle() reports a null result.
fnd::Expected<fnd::Value> replyOutcome(const fnd::Value& reply) {
    if (reply["error"].isDictionary()) {
        return errorFrom(reply["error"]);
    }
    return reply["result"];
}

// Types are compared without conversion: an integer passes for Number, but a real does not pass
// for Integer.
bool matches(const fnd::Value& value, Connection::ArgumentType type) {
    using Type = Connection::ArgumentType;
    switch (type) {
    case Type::String:
        return value.isString();
    case Type::Integer:
        return value.isInteger();
    case Type::Number:
        return value.isInteger() || value.isReal();
    case Type::Boolean:
        return value.isBool();
    case Type::Data:
        return value.isData();
    case Type::Date:
        return value.isDate();
    case Type::Array:
        return value.isArray();
    case Type::Dictionary:
        return value.isDictionary();
    case Type::Any:
        return true;
    }
    return false;
}

// The count is compared first, which keeps arguments[i] in range below.
bool argumentsMatch(const fnd::Array& arguments, const std::vector<Connection::ArgumentType>& types) {
    if (arguments.size() != types.size()) {
        return false;
    }
    for (size_t i = 0; i < types.size(); ++i) {
        if (!matches(arguments[i], types[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// The initializer tests the member name_, because the parameter has been moved from by then. The
// status of the hello is not reported here: when the socket fails, the connection ends itself and
// isValid() turns false.
Connection::Connection(int fd, PeerCredentials peer, std::string name)
    : fd_(fd), peer_(std::move(peer)), name_(std::move(name)), awaitingHello_(!name_.empty()) {
    if (awaitingHello_) {
        sendMessage(fnd::Value{{"kind", fnd::Value("hello")},
                               {"version", fnd::Value(kProtocolVersion)},
                               {"name", fnd::Value(name_)}},
                    now() + kDefaultTimeout);
    }
}

Connection::~Connection() {
    end(false);
}

fnd::Expected<std::unique_ptr<Connection>> Connection::connect(const std::string& path, const PeerPolicy& policy,
                                                               const std::string& name) {
    sockaddr_un address{};
    // The terminating zero must fit too: where sun_path has 108 bytes, as on Linux, a path of 107
    // is accepted and one of 108 refused.
    if (path.size() >= sizeof(address.sun_path)) {
        return makeError(kConnectionFailedError, "The socket path \"" + path + "\" is too long.");
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, because sendMessage() and readAvailable() rely on EAGAIN to learn that they
    // must wait or stop.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Saved first, as close() may overwrite errno.
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return makeError(kConnectionFailedError, "Nothing answers at \"" + path + "\": " + std::strerror(error));
    }
    // Nothing owns fd until the Connection is made, so each early return from here on closes it.
    // The checks come before the constructor because that already sends our hello to the peer.
    fnd::Expected<PeerCredentials> peer = PeerCredentials::read(fd);
    if (!peer) {
        close(fd);
        return peer.error();
    }
    // Anyone on the host can bind a socket where ours would be; only a program of this user may be trusted.
    if (peer->uid != getuid()) {
        close(fd);
        return makeError(kConnectionFailedError,
                         "\"" + path + "\" belongs to process " + std::to_string(peer->pid) + " of another user.");
    }
    // An empty refusal means that the policy accepts the peer.
    if (std::string refusal = policy.refusal(*peer); !refusal.empty()) {
        close(fd);
        const std::string message = "Refused the listener at \"" + path + "\": " + refusal + ".";
        fnd::Log::error(kLogComponent, message);
        return makeError(kPeerRefusedError, message);
    }
    return std::make_unique<Connection>(fd, std::move(peer).value(), name);
}

fnd::Expected<std::unique_ptr<Connection>> Connection::lookup(const std::string& folder, const std::string& name,
                                                              const PeerPolicy& policy) {
    fnd::Expected<std::string> path = Listener::socketPath(folder, name);
    if (!path) {
        return path.error();
    }
    return connect(*path, policy, name);
}

fnd::Expected<std::unique_ptr<Connection>> Connection::lookup(const std::string& name, const PeerPolicy& policy) {
    fnd::Expected<std::string> folder = Listener::productFolder();
    if (!folder) {
        return folder.error();
    }
    return lookup(*folder, name, policy);
}

// Registering a selector again replaces both its types and its handler.
void Connection::setHandler(const std::string& selector, std::vector<ArgumentType> argumentTypes, Handler handler) {
    handlers_[selector] = Entry{std::move(argumentTypes), std::move(handler)};
}

// Does nothing on a connection that has already ended. The callback can hold a bare this because
// the connection owns source_ and end() drops it.
void Connection::activate(fnd::RunLoop& loop) {
    if (fd_ < 0) {
        return;
    }
    loop_ = &loop;
    source_ = loop.addFileDescriptor(fd_, POLLIN, [this](short) { handleReadable(); });
}

void Connection::invalidate() {
    end(true);
}

// May run more than once: later calls find fd_ negative and return before the notice, so at most
// one is posted. Messages still parked in pending_ are dropped unhandled.
void Connection::end(bool notify) {
    // The loop has to stop watching before close(), since the system may give the same descriptor
    // number to the next file opened.
    source_.reset();
    pending_.clear();
    if (fd_ < 0) {
        return;
    }
    close(fd_);
    fd_ = -1;
    if (!notify) {
        return;
    }
    // Observers compare the object with the connection they hold. A connection destroyed before the notice runs
    // has no observer left to care, and its address may already belong to a new connection that a stale notice
    // would condemn: the notice goes only while the connection still exists.
    const void* object = this;
    // A strong pointer in the block would keep the flag alive and make the check below pass for a
    // destroyed connection.
    std::weak_ptr<bool> alive = alive_;
    fnd::Value userInfo{{kNameKey, fnd::Value(name_)},
                        {kProcessIdentifierKey, fnd::Value(static_cast<int64_t>(peer_.pid))},
                        {kExecutablePathKey, fnd::Value(peer_.executable)}};
    fnd::DispatchQueue::main()->async([object, alive, userInfo = std::move(userInfo)] {
        if (alive.lock()) {
            fnd::NotificationCenter::defaultCenter().post(kDidDieNotification, object, userInfo);
        }
    });
}

// Writes one whole frame, or ends the connection if the socket fails or stays full: a peer left
// with half a frame could not find the start of the next. An encoding failure comes before the
// first byte, so it returns its error and leaves the connection open. The deadline is consulted
// only when the socket's buffer is full.
fnd::Status Connection::sendMessage(const fnd::Value& message, double deadline) {
    fnd::Expected<fnd::Data> frame = FrameCodec::encode(message);
    if (!frame) {
        return frame.error();
    }
    size_t written = 0;
    while (written < frame->size()) {
        if (fd_ < 0) {
            return makeError(kInvalidatedError, "The connection is closed.");
        }
        // MSG_NOSIGNAL makes a closed peer show up as an EPIPE error here; without it the process
        // would be sent SIGPIPE.
        ssize_t n = ::send(fd_, frame->data() + written, frame->size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd_, POLLOUT, 0};
            if (poll(&ready, 1, remainingMilliseconds(deadline)) > 0) {
                continue;
            }
            invalidate();
            return makeError(kTimedOutError, "The peer did not take a message in time.");
        }
        invalidate();
        return makeError(kInvalidatedError, "The connection was lost while sending.");
    }
    return fnd::Status::success();
}

// Moves bytes from the socket into the codec without decoding them. The size is checked before
// each read, so the buffer can pass the limit by at most kReadChunk - 1 bytes.
bool Connection::readAvailable() {
    uint8_t buffer[kReadChunk];
    // Once a whole frame could be buffered the rest waits in the socket: a peer that writes faster than we handle
    // its messages fills its own send buffer, not our memory. The socket stays readable, so we come back for it.
    while (codec_.bufferedSize() < FrameCodec::kHeaderSize + FrameCodec::kMaximumPayloadSize) {
        ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
        if (n > 0) {
            codec_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Only a socket that is empty for now counts as open; end of stream (n == 0) and other
        // errors both read as a closed peer.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

fnd::Expected<fnd::Value> Connection::call(const std::string& selector, const fnd::Array& arguments, double timeout) {
    if (fd_ < 0) {
        return makeError(kInvalidatedError, "The connection is closed.");
    }
    // One deadline covers sending and waiting: if a call with 2.0 s spends 0.5 s writing, 1.5 s
    // remain for the reply.
    const double deadline = now() + timeout;
    const int64_t id = nextCallId_++;
    fnd::Value message{{"kind", fnd::Value("call")},
                       {"id", fnd::Value(id)},
                       {"selector", fnd::Value(selector)},
                       {"arguments", fnd::Value(arguments)}};
    if (fnd::Status sent = sendMessage(message, deadline); !sent) {
        return sent.error();
    }
    fnd::Expected<fnd::Value> outcome = waitForReply(id, selector, deadline);
    // Needed after an error reply as much as after a result, since messages may have been parked
    // in both cases. If the wait itself failed, the connection has ended and this does nothing.
    scheduleDrain();
    return outcome;
}

fnd::Status Connection::send(const std::string& selector, const fnd::Array& arguments, double timeout) {
    if (fd_ < 0) {
        return makeError(kInvalidatedError, "The connection is closed.");
    }
    return sendMessage(fnd::Value{{"kind", fnd::Value("oneway")},
                                  {"selector", fnd::Value(selector)},
                                  {"arguments", fnd::Value(arguments)}},
                       now() + timeout);
}

// A peer that closed right after its reply needs a drain even with nothing buffered, because
// handleReadable() is what then ends the connection. The block runs later on the loop, so it
// checks alive before touching this.
void Connection::scheduleDrain() {
    if (loop_ == nullptr || fd_ < 0 || (pending_.empty() && codec_.bufferedSize() == 0 && !peerClosed_)) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    loop_->perform(
        [this, alive] {
            if (alive.lock()) {
                handleReadable();
            }
        },
        {fnd::kRunLoopCommonModes});
}

// After a good hello the loop goes round again, so callers do not see the hello itself. Testing
// fd_ first keeps frames left in the codec from being delivered once a handler has ended the
// connection.
std::optional<fnd::Value> Connection::nextMessage() {
    while (fd_ >= 0) {
        fnd::Expected<std::optional<fnd::Value>> next = codec_.next();
        if (!next) {
            // Lets waitForReply() tell a protocol error from a lost connection, as fd_ is negative
            // in both cases.
            malformed_ = true;
            invalidate();
            return std::nullopt;
        }
        // Either no whole frame is buffered yet or the handshake is over; both ways the codec's
        // answer is passed on as it is.
        if (!*next || !awaitingHello_) {
            return std::move(next).value();
        }
        const fnd::Value& hello = **next;
        if (hello["kind"] != fnd::Value("hello") || hello["version"] != fnd::Value(kProtocolVersion) ||
            hello["name"] != fnd::Value(name_)) {
            fnd::Log::error(kLogComponent, "A peer on \"" + name_ + "\" did not open with our hello.");
            malformed_ = true;
            invalidate();
            return std::nullopt;
        }
        awaitingHello_ = false;
    }
    return std::nullopt;
}

// Alternates between decoding what is buffered and polling for more. No handler runs from here:
// other messages go to pending_ in arrival order for handleReadable() to take later.
fnd::Expected<fnd::Value> Connection::waitForReply(int64_t id, const std::string& selector, double deadline) {
    for (;;) {
        // Frames already buffered come first: they may hold the reply, even when the peer closed after sending it.
        while (std::optional<fnd::Value> message = nextMessage()) {
            if (isReplyTo(*message, id)) {
                return replyOutcome(*message);
            }
            pending_.push_back(std::move(*message));
        }
        if (fd_ < 0) {
            return malformed_ ? makeError(kProtocolError, "The peer sent a malformed message.")
                              : makeError(kInvalidatedError, "The connection was lost during a call.");
        }
        if (peerClosed_) {
            invalidate();
            return makeError(kInvalidatedError, "The connection was lost during a call.");
        }
        pollfd ready{fd_, POLLIN, 0};
        int result = poll(&ready, 1, remainingMilliseconds(deadline));
        // A signal does not restart the time-out: the next round works out what is left of the
        // same deadline.
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            invalidate();
            return makeError(kTimedOutError, "The peer did not answer \"" + selector + "\" in time.");
        }
        peerClosed_ = !readAvailable();
    }
}

// Called by the loop when the socket is readable and by scheduleDrain() when it may not be; in the
// second case the read just finds nothing. Once the peer has closed, reading is skipped and only
// what is left gets handled.
void Connection::handleReadable() {
    if (fd_ < 0) {
        return;
    }
    if (!peerClosed_) {
        peerClosed_ = !readAvailable();
    }
    // A handler may drop this connection.
    std::weak_ptr<bool> alive = alive_;
    for (;;) {
        // Parked messages were decoded before anything still in the codec, so they go first to
        // keep arrival order. That also holds when a handler makes a call that parks more.
        if (!pending_.empty()) {
            // Taken out of the queue before handling, because a handler that invalidates the
            // connection clears pending_.
            fnd::Value message = std::move(pending_.front());
            pending_.pop_front();
            handle(message);
        } else if (std::optional<fnd::Value> message = nextMessage()) {
            handle(*message);
        } else {
            break;
        }
        // The flag dies with the connection, so once it has expired no member may be read, not
        // even peerClosed_ below.
        if (alive.expired()) {
            return;
        }
    }
    // Comes last so that messages sent before the close are still handled; ending earlier would
    // throw them away.
    if (peerClosed_) {
        invalidate();
    }
}

// Finds the handler and checks the arguments for both kinds of message, but only a call is
// answered. A one-way message with an unknown selector or wrong types is dropped silently.
void Connection::handle(const fnd::Value& message) {
    const bool oneWay = message["kind"] == fnd::Value("oneway");
    if ((!oneWay && message["kind"] != fnd::Value("call")) || fd_ < 0) {
        return; // a late reply to a call that already timed out
    }
    const fnd::Value& selector = message["selector"];
    const fnd::Value& arguments = message["arguments"];
    auto entry = selector.isString() ? handlers_.find(*selector.asString()) : handlers_.end();
    // The order of the tests matters: entry is read only once it is known to exist, and asArray()
    // only on an array.
    const bool typesMatch = entry != handlers_.end() && arguments.isArray() &&
                            argumentsMatch(*arguments.asArray(), entry->second.argumentTypes);
    if (oneWay) {
        if (typesMatch) {
            entry->second.handler(*arguments.asArray());
        }
        return;
    }
    // The id goes back as received, because isReplyTo() compares it in the caller.
    fnd::Value reply{{"kind", fnd::Value("reply")}, {"id", message["id"]}};
    if (entry == handlers_.end()) {
        reply.set("error", errorValue(makeError(kUnknownSelectorError, "No handler answers this call.")));
    } else if (!typesMatch) {
        reply.set("error", errorValue(makeError(kInvalidArgumentsError,
                                                "The arguments of \"" + entry->first + "\" have the wrong types.")));
    } else {
        std::weak_ptr<bool> alive = alive_;
        fnd::Expected<fnd::Value> result = entry->second.handler(*arguments.asArray());
        // If the handler destroyed the connection, sendMessage() below would use freed members. If
        // it only invalidated it, sendMessage() sees the negative fd_ and returns an error.
        if (alive.expired()) {
            return;
        }
        if (!result) {
            reply.set("error", errorValue(result.error()));
        } else if (!result->isNull()) {
            reply.set("result", *result);
        }
    }
    // The status is dropped here; a failure on the socket has already ended the connection.
    sendMessage(reply, now() + kDefaultTimeout);
}

} // namespace ipc
