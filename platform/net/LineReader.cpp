/*
 * Reads one delimited line from a socket on a run loop and leaves the bytes behind the delimiter
 * unread. read() sets up a shared State that watches the descriptor and, if asked, a timer.
 * Readiness, time-out and cancel() all go through stop(), so the first of them settles the outcome
 * and later ones find the state finished. Nothing is locked, so the reader belongs on the loop's
 * thread.
 */
#include "platform/net/LineReader.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace net {

namespace {

// The most one pass looks at; a longer line takes several passes.
constexpr std::size_t kPeekBytes = 4096;

} // namespace

struct LineReader::State : std::enable_shared_from_this<LineReader::State> {
    int fd = -1;
    // Not owned, and used again by stop(), so the loop must outlive a pending read.
    fnd::RunLoop* loop = nullptr;
    char delimiter = '\n';
    std::size_t maxBytes = 0;
    Completion completion;
    // The bytes taken so far, kept from one readiness event to the next.
    std::string line;
    std::unique_ptr<fnd::RunLoop::Source> source;
    std::uint64_t timeoutId = 0;
    bool timeoutPending = false;
    bool finished = false;

    void start(double timeout) {
        // The state owns the source whose callback this is, so a strong pointer would form a cycle
        // and keep both alive.
        std::weak_ptr<State> weak = weak_from_this();
        source = loop->addFileDescriptor(fd, POLLIN,
                                         [weak](short) {
                                             if (auto self = weak.lock()) {
                                                 self->readReady();
                                             }
                                         },
                                         {fnd::kRunLoopCommonModes});
        // An infinite or NaN timeout means no timer; a negative one counts as 0.
        if (std::isfinite(timeout)) {
            timeoutPending = true;
            timeoutId = loop->performAfterDelay(std::max(timeout, 0.0),
                                                [weak] {
                                                    if (auto self = weak.lock()) {
                                                        // Cleared first, so that stop() does not cancel the
                                                        // timer that is just firing.
                                                        self->timeoutPending = false;
                                                        self->finish(Status::TimedOut);
                                                    }
                                                },
                                                {fnd::kRunLoopCommonModes});
        }
    }

    void stop() {
        finished = true;
        source.reset();
        if (timeoutPending) {
            timeoutPending = false;
            loop->cancelPerform(timeoutId);
        }
    }

    void finish(Status status) {
        if (finished) {
            return;
        }
        stop();
        // Outcomes other than Line carry an empty string: a partial line is dropped, though its
        // bytes have already left the socket.
        Result result{status, status == Status::Line ? std::move(line) : std::string()};
        line.clear();
        // Moved out first: the completion may destroy the reader that owns this state.
        Completion done = std::move(completion);
        completion = nullptr;
        // Keeps the members valid until the completion returns, even if it drops the reader.
        auto keepAlive = shared_from_this();
        if (done) {
            done(result);
        }
    }

    // Looks at what has arrived without taking it, then takes exactly the bytes that belong to the line, so the
    // bytes behind the delimiter stay in the socket.
    void readReady() {
        std::array<char, kPeekBytes> buffer;
        while (!finished) {
            // Up to one byte past the cap: that byte may be the delimiter of a line of exactly maxBytes.
            const std::size_t room = maxBytes - line.size();
            // The subtraction above cannot wrap, since a line beyond the cap ends the loop. With
            // maxBytes 4, want is 5: "abcd" plus delimiter fits, while "abcde" ends as TooLong.
            const std::size_t want = room < buffer.size() ? room + 1 : buffer.size();
            ssize_t peeked;
            do {
                peeked = ::recv(fd, buffer.data(), want, MSG_PEEK | MSG_DONTWAIT);
            } while (peeked < 0 && errno == EINTR);
            if (peeked < 0) {
                // Nothing more for now: the partial line stays and the next readiness event goes
                // on from it.
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    finish(Status::Error);
                }
                return;
            }
            if (peeked == 0) {
                finish(Status::Closed);
                return;
            }
            const char* begin = buffer.data();
            const char* end = begin + peeked;
            const char* found = std::find(begin, end, delimiter);
            // Counts the delimiter in, so it leaves the socket too: of "ab\ncd" this takes 3 bytes
            // and "cd" remains.
            const std::size_t take =
                found != end ? static_cast<std::size_t>(found - begin) + 1 : static_cast<std::size_t>(peeked);
            ssize_t taken;
            do {
                taken = ::recv(fd, buffer.data(), take, MSG_DONTWAIT);
            } while (taken < 0 && errno == EINTR);
            if (taken <= 0) {
                finish(taken == 0 ? Status::Closed : Status::Error);
                return;
            }
            // A read shorter than asked has not reached the delimiter, so its bytes are all kept
            // and the loop looks again.
            const bool complete = found != end && static_cast<std::size_t>(taken) == take;
            line.append(buffer.data(), static_cast<std::size_t>(taken) - (complete ? 1 : 0));
            if (complete) {
                finish(Status::Line);
                return;
            }
            if (line.size() > maxBytes) {
                finish(Status::TooLong);
                return;
            }
        }
    }
};

// The returned reader has to be kept, since destroying it cancels the read.
std::unique_ptr<LineReader> LineReader::read(int fd, fnd::RunLoop& loop, char delimiter, std::size_t maxBytes,
                                             double timeout, Completion completion) {
    auto state = std::make_shared<State>();
    state->fd = fd;
    state->loop = &loop;
    state->delimiter = delimiter;
    state->maxBytes = maxBytes;
    state->completion = std::move(completion);
    state->start(timeout);
    return std::make_unique<LineReader>(std::move(state));
}

LineReader::LineReader(std::shared_ptr<State> state) : state_(std::move(state)) {}

LineReader::~LineReader() {
    cancel();
}

// The completion is dropped without being called, and bytes already taken are not put back.
void LineReader::cancel() {
    if (!state_->finished) {
        state_->stop();
        state_->completion = nullptr;
    }
}

// Also true after cancel(), not only once the completion has been called.
bool LineReader::isFinished() const {
    return state_->finished;
}

} // namespace net
