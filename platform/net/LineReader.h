#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace fnd {
class RunLoop;
}

namespace net {

// Reads one delimited line from a socket on a run loop, bounded in size and time, for the first line a peer sends
// before the connection is handed to streams. It never takes a byte past the delimiter, so whatever the peer sent
// right behind the line is still in the socket for the stream that takes over. The descriptor stays the caller's.
class LineReader {
public:
    enum class Status {
        Line,     // `line` holds the text before the delimiter (the delimiter is consumed, not kept)
        TooLong,  // more than maxBytes arrived without the delimiter
        TimedOut, // the delimiter did not arrive within the time-out
        Closed,   // the peer closed the connection before the delimiter
        Error,    // the socket failed
    };
    struct Result {
        Status status = Status::Error;
        std::string line;
    };
    using Completion = std::function<void(const Result&)>;

    // Starts reading `fd` on `loop` (common modes). The time-out runs on the loop's clock (seconds), so a manual
    // clock drives it. `completion` runs exactly once on `loop`, unless the reader is cancelled or destroyed first.
    // A line of exactly maxBytes bytes fits.
    [[nodiscard]] static std::unique_ptr<LineReader> read(int fd, fnd::RunLoop& loop, char delimiter,
                                                          std::size_t maxBytes, double timeout, Completion completion);

    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // No completion after this. Call on the loop's thread.
    void cancel();
    bool isFinished() const;

    struct State;
    explicit LineReader(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> state_;
};

} // namespace net
