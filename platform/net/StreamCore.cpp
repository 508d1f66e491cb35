/*
 * Runs one direction of a socket as a stream that can be polled or can send events from a run
 * loop. The loop source calls onReady, which settles the new status before deliver calls the
 * handler. wantsReadiness_ ties events to I/O: a has-bytes or has-space event clears it, and a
 * read or write that succeeds or would block sets it again. wantedEvents turns the state into a
 * poll mask and updateWatch makes the source match. Failures pass through fail, which also records
 * them in the shared descriptor for the other stream.
 */
#include "platform/net/StreamCore.h"

#include "platform/net/SocketDescriptor.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace net {

namespace {

// Differs from a mask of 0, which keeps a source that still hears of POLLERR and POLLHUP.
constexpr short kNoWatch = -1;

bool isTransient(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

StreamCore::StreamCore(std::shared_ptr<SocketDescriptor> socket, Direction direction)
    : socket_(std::move(socket)), direction_(direction) {}

StreamCore::~StreamCore() {
    source_.reset();
}

int StreamCore::fd() const {
    return socket_ ? socket_->fd() : -1;
}

void StreamCore::setEventHandler(EventHandler handler) {
    handler_ = handler ? std::make_shared<const EventHandler>(std::move(handler)) : nullptr;
}

void StreamCore::schedule(fnd::RunLoop& loop, std::string_view mode) {
    // A source is tied to the loop and mode it was added with, so a change of either drops it and
    // updateWatch adds a new one.
    if (loop_ != &loop || mode_ != mode) {
        source_.reset();
        watchedEvents_ = kNoWatch;
    }
    loop_ = &loop;
    mode_ = std::string(mode);
    updateWatch();
}

void StreamCore::open() {
    if (status_ != StreamStatus::NotOpen) {
        return;
    }
    status_ = StreamStatus::Opening;
    updateWatch();
}

void StreamCore::close() {
    if (status_ == StreamStatus::Closed) {
        return;
    }
    status_ = StreamStatus::Closed;
    // The source goes before the socket, because releasing socket_ may close the descriptor and
    // the loop must have stopped watching it by then.
    source_.reset();
    watchedEvents_ = kNoWatch;
    handler_.reset();
    socket_.reset();
}

StreamStatus StreamCore::status() {
    // Without a loop no event can finish the opening, so each query tries to. read, write and the
    // availability checks ask through here, so a stream that is only polled also reaches Open.
    if (status_ == StreamStatus::Opening && loop_ == nullptr) {
        settleOpening();
    }
    return status_;
}

// Moves Opening to Open or Error and answers true, or answers false while the connect is still in
// progress. It delivers nothing; onReadyOpening does that.
bool StreamCore::settleOpening() {
    // Asked first because a failed connect leaves its cause here, while getpeername would say only
    // ENOTCONN, which below means still connecting.
    if (int error = socket_->pendingError(); error != 0) {
        fail(error);
        return true;
    }
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd(), reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        status_ = StreamStatus::Open;
        wantsReadiness_ = true;
        return true;
    }
    if (errno != ENOTCONN) {
        fail(errno);
        return true;
    }
    return false;
}

// The Error status makes updateWatch drop the source. No event is sent from here: read and write
// report by returning -1, and the onReady paths deliver ErrorOccurred themselves.
void StreamCore::fail(int error) {
    status_ = StreamStatus::Error;
    error_ = error;
    if (socket_) {
        socket_->recordError(error);
    }
    wantsReadiness_ = false;
    updateWatch();
}

bool StreamCore::hasBytesAvailable() {
    if (status() != StreamStatus::Open || direction_ != Direction::Input) {
        return false;
    }
    std::uint8_t byte;
    // Peeking leaves the byte queued for read. An ended stream gives 0 and an empty one -1, so
    // both answer false.
    return ::recv(fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool StreamCore::hasSpaceAvailable() {
    if (status() != StreamStatus::Open || direction_ != Direction::Output) {
        return false;
    }
    pollfd entry{fd(), POLLOUT, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0 && (entry.revents & POLLERR) == 0;
}

// Answers -1 both when nothing is there yet and when the socket failed; status() tells them apart,
// staying Open in the first case and becoming Error in the second.
std::ptrdiff_t StreamCore::read(std::uint8_t* buffer, std::size_t max) {
    const StreamStatus current = status();
    if (current == StreamStatus::AtEnd) {
        return 0;
    }
    if (current != StreamStatus::Open || direction_ != Direction::Input) {
        return -1;
    }
    if (max == 0) {
        return 0;
    }
    ssize_t n;
    do {
        n = ::recv(fd(), buffer, max, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        // Asks for the next has-bytes event. If the watch was not narrowed in the meantime the
        // mask is unchanged and updateWatch keeps the same source.
        wantsReadiness_ = true;
        updateWatch();
        return n;
    }
    if (n == 0) {
        // A reset the output end already took from the kernel reads as an orderly end here.
        if (int error = socket_->pendingError(); error != 0) {
            fail(error);
            return -1;
        }
        status_ = StreamStatus::AtEnd;
        updateWatch();
        return 0;
    }
    if (isTransient(errno)) {
        wantsReadiness_ = true;
        updateWatch();
        return -1;
    }
    fail(errno);
    return -1;
}

std::ptrdiff_t StreamCore::write(const std::uint8_t* bytes, std::size_t length) {
    if (status() != StreamStatus::Open || direction_ != Direction::Output) {
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    ssize_t n;
    do {
        n = ::send(fd(), bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // Unlike read, a full buffer answers 0 here, so -1 is left for failures and for a stream that
    // cannot be written.
    if (n >= 0 || isTransient(errno)) {
        // Whether the buffer took all, some or nothing, the next has-space comes when there is room again.
        wantsReadiness_ = true;
        updateWatch();
        return n > 0 ? n : 0;
    }
    fail(errno);
    return -1;
}

short StreamCore::wantedEvents() const {
    if (loop_ == nullptr || !socket_) {
        return kNoWatch;
    }
    switch (status_) {
    case StreamStatus::Opening:
        return POLLIN | POLLOUT;
    case StreamStatus::Open:
        if (direction_ == Direction::Input) {
            // An input with unread bytes drops its source altogether, since even a mask of 0 would
            // go on reporting a hang-up until the owner reads.
            return wantsReadiness_ ? POLLIN | POLLRDHUP : kNoWatch;
        }
        // An output end with nothing to write still hears of a reset or hang-up (poll reports those always).
        return wantsReadiness_ ? POLLOUT : 0;
    default:
        return kNoWatch;
    }
}

void StreamCore::updateWatch() {
    const short wanted = wantedEvents();
    // Equal masks are not enough: a source must also exist exactly when one is wanted.
    if (wanted == watchedEvents_ && (wanted == kNoWatch) == (source_ == nullptr)) {
        return;
    }
    source_.reset();
    watchedEvents_ = wanted;
    if (wanted == kNoWatch) {
        return;
    }
    // Weak, so that the callback does not keep the core alive through its own source. The core
    // must be owned by a shared_ptr, or this pointer is empty and events are dropped.
    std::weak_ptr<StreamCore> weak = weak_from_this();
    source_ = loop_->addFileDescriptor(fd(), wanted,
                                       [weak](short revents) {
                                           // Holding the core keeps it alive while its handler runs, even if the
                                           // handler drops the stream.
                                           if (auto self = weak.lock()) {
                                               self->onReady(revents);
                                           }
                                       },
                                       {mode_});
}

// When an owner ignores a has-bytes event, the first POLLIN delivers it and clears the flag, the
// second removes the source, and a later read adds it back.
void StreamCore::onReady(short revents) {
    switch (status_) {
    case StreamStatus::Opening:
        onReadyOpening(revents);
        break;
    case StreamStatus::Open:
        // Readiness the owner did not take up since the last event narrows the watch only now, so that an owner
        // who reads or writes on every event keeps one source for the whole connection. A failure still counts.
        if (!wantsReadiness_ && (revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) == 0) {
            updateWatch();
            break;
        }
        if (direction_ == Direction::Input) {
            onReadyInput(revents);
        } else {
            onReadyOutput(revents);
        }
        break;
    default:
        break;
    }
}

void StreamCore::onReadyOpening(short revents) {
    if ((revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && (revents & (POLLIN | POLLOUT)) == 0) {
        return;
    }
    // A wake may come before the connect is decided; the watch then stays and the next event asks
    // again.
    if (!settleOpening()) {
        return;
    }
    if (status_ == StreamStatus::Error) {
        deliver(StreamEvent::ErrorOccurred);
        return;
    }
    updateWatch();
    deliver(StreamEvent::OpenCompleted);
}

void StreamCore::onReadyInput(short revents) {
    if ((revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) == 0) {
        if ((revents & POLLIN) != 0) {
            // Cleared before the handler runs, because a read inside the handler sets it again and
            // clearing it afterwards would lose that request.
            wantsReadiness_ = false;
            deliver(StreamEvent::HasBytesAvailable);
        }
        return;
    }
    // The peer ended or the socket failed: bytes still queued come first, then the end or the failure.
    std::uint8_t byte;
    ssize_t n;
    do {
        n = ::recv(fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        // Queued bytes put off the end. They are announced once; if they stay unread the source is
        // dropped, and the read that takes them restores it so the end can still be reported.
        if (wantsReadiness_) {
            wantsReadiness_ = false;
            deliver(StreamEvent::HasBytesAvailable);
        } else {
            updateWatch();
        }
        return;
    }
    if (n == 0) {
        if (int error = socket_->pendingError(); error != 0) {
            fail(error);
            deliver(StreamEvent::ErrorOccurred);
            return;
        }
        // The status changes and the source goes before the handler runs, so a handler asking for
        // status() sees AtEnd.
        status_ = StreamStatus::AtEnd;
        updateWatch();
        deliver(StreamEvent::EndEncountered);
        return;
    }
    if (isTransient(errno)) {
        return;
    }
    fail(errno);
    deliver(StreamEvent::ErrorOccurred);
}

void StreamCore::onReadyOutput(short revents) {
    if ((revents & (POLLERR | POLLNVAL)) != 0) {
        const int error = socket_->pendingError();
        // EIO stands in when the kernel has no error left to give, so error_ is never 0 after a
        // failure.
        fail(error != 0 ? error : EIO);
        deliver(StreamEvent::ErrorOccurred);
        return;
    }
    if ((revents & POLLHUP) != 0) {
        // A hang-up with no kept error is an orderly end; one with an error, perhaps taken by the
        // input end, is a failure.
        if (int error = socket_->pendingError(); error != 0) {
            fail(error);
            deliver(StreamEvent::ErrorOccurred);
            return;
        }
        status_ = StreamStatus::AtEnd;
        updateWatch();
        deliver(StreamEvent::EndEncountered);
        return;
    }
    if ((revents & POLLOUT) != 0 && wantsReadiness_) {
        wantsReadiness_ = false;
        deliver(StreamEvent::HasSpaceAvailable);
    }
}

void StreamCore::deliver(StreamEvent event) {
    // A copy, so that a handler that replaces itself or closes the stream finishes its own call safely.
    const std::shared_ptr<const EventHandler> handler = handler_;
    if (handler && *handler) {
        (*handler)(event);
    }
}

} // namespace net
