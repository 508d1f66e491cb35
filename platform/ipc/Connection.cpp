#include "platform/ipc/Connection.h"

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

fnd::Error makeError(int64_t code, std::string description) {
    return fnd::Error::make(Connection::kErrorDomain, code, std::move(description));
}

// Calls wait in real time: a peer's silence is measured on the wall, whatever clock the program runs on.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int remainingMilliseconds(double deadline) {
    double left = deadline - now();
    return left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000.0));
}

fnd::Value errorValue(const fnd::Error& error) {
    fnd::Value value{{"domain", fnd::Value(error.domain())}, {"code", fnd::Value(error.code())}};
    if (error.userInfo().isDictionary()) {
        value.set("userInfo", error.userInfo());
    }
    return value;
}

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

fnd::Expected<fnd::Value> replyOutcome(const fnd::Value& reply) {
    if (reply["error"].isDictionary()) {
        return errorFrom(reply["error"]);
    }
    return reply["result"];
}

} // namespace

Connection::Connection(int fd, PeerCredentials peer) : fd_(fd), peer_(std::move(peer)) {}

Connection::~Connection() {
    invalidate();
}

fnd::Expected<std::unique_ptr<Connection>> Connection::connect(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        return makeError(kConnectionFailedError, "The socket path \"" + path + "\" is too long.");
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return makeError(kConnectionFailedError, "Nothing answers at \"" + path + "\": " + std::strerror(error));
    }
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
    return std::make_unique<Connection>(fd, std::move(peer).value());
}

void Connection::setHandler(const std::string& selector, Handler handler) {
    handlers_[selector] = std::move(handler);
}

void Connection::activate(fnd::RunLoop& loop) {
    if (fd_ < 0) {
        return;
    }
    loop_ = &loop;
    source_ = loop.addFileDescriptor(fd_, POLLIN, [this](short) { handleReadable(); });
}

void Connection::invalidate() {
    source_.reset();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    pending_.clear();
}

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

bool Connection::readAvailable() {
    uint8_t buffer[kReadChunk];
    for (;;) {
        ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
        if (n > 0) {
            codec_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

fnd::Expected<fnd::Value> Connection::call(const std::string& selector, const fnd::Array& arguments, double timeout) {
    if (fd_ < 0) {
        return makeError(kInvalidatedError, "The connection is closed.");
    }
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

void Connection::scheduleDrain() {
    if (loop_ == nullptr || fd_ < 0 || (pending_.empty() && codec_.bufferedSize() == 0)) {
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

fnd::Expected<fnd::Value> Connection::waitForReply(int64_t id, const std::string& selector, double deadline) {
    for (;;) {
        // Frames already buffered come first: they may hold the reply.
        while (fd_ >= 0) {
            fnd::Expected<std::optional<fnd::Value>> next = codec_.next();
            if (!next) {
                invalidate();
                return makeError(kProtocolError, "The peer sent a malformed message.");
            }
            if (!*next) {
                break;
            }
            if (isReplyTo(**next, id)) {
                return replyOutcome(**next);
            }
            pending_.push_back(std::move(*next).value());
        }
        if (fd_ < 0) {
            return makeError(kInvalidatedError, "The connection was lost during a call.");
        }
        pollfd ready{fd_, POLLIN, 0};
        int result = poll(&ready, 1, remainingMilliseconds(deadline));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            invalidate();
            return makeError(kTimedOutError, "The peer did not answer \"" + selector + "\" in time.");
        }
        if (!readAvailable()) {
            // What arrived before the end may still hold the reply.
            fnd::Expected<std::optional<fnd::Value>> last = codec_.next();
            while (last && *last) {
                if (isReplyTo(**last, id)) {
                    fnd::Value reply = **last;
                    invalidate();
                    return replyOutcome(reply);
                }
                last = codec_.next();
            }
            invalidate();
            return makeError(kInvalidatedError, "The connection was lost during a call.");
        }
    }
}

void Connection::handleReadable() {
    if (fd_ < 0) {
        return;
    }
    const bool open = readAvailable();
    for (;;) {
        if (!pending_.empty()) {
            fnd::Value message = std::move(pending_.front());
            pending_.pop_front();
            handle(message);
            continue;
        }
        if (fd_ < 0) {
            return;
        }
        fnd::Expected<std::optional<fnd::Value>> next = codec_.next();
        if (!next) {
            invalidate();
            return;
        }
        if (!*next) {
            break;
        }
        handle(**next);
    }
    if (!open) {
        invalidate();
    }
}

void Connection::handle(const fnd::Value& message) {
    const bool oneWay = message["kind"] == fnd::Value("oneway");
    if ((!oneWay && message["kind"] != fnd::Value("call")) || fd_ < 0) {
        return; // a late reply to a call that already timed out
    }
    const fnd::Value& selector = message["selector"];
    const fnd::Value& arguments = message["arguments"];
    auto handler = selector.isString() ? handlers_.find(*selector.asString()) : handlers_.end();
    if (oneWay) {
        if (handler != handlers_.end() && arguments.isArray()) {
            handler->second(*arguments.asArray());
        }
        return;
    }
    fnd::Value reply{{"kind", fnd::Value("reply")}, {"id", message["id"]}};
    if (handler == handlers_.end() || !arguments.isArray()) {
        reply.set("error", errorValue(makeError(kUnknownSelectorError, "No handler answers this call.")));
    } else {
        fnd::Expected<fnd::Value> result = handler->second(*arguments.asArray());
        if (!result) {
            reply.set("error", errorValue(result.error()));
        } else if (!result->isNull()) {
            reply.set("result", *result);
        }
    }
    sendMessage(reply, now() + kDefaultTimeout);
}

} // namespace ipc
