#pragma once

#include "platform/net/StreamEvent.h"
#include "platform/net/StreamStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace fnd {
class RunLoop;
}

namespace net {

class StreamCore;

// The reading end of a connected socket, made with its OutputStream by makePair(). Nothing here blocks: read()
// takes what has arrived and events tell when more has. A stream belongs to the thread of the run loop it is
// scheduled on: schedule it, open it, read, close and destroy it there (before schedule() any thread may hold it).
// After close() or destruction no event arrives. Closing the last of the pair closes the descriptor.
class InputStream {
public:
    using EventHandler = std::function<void(StreamEvent)>;

    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // The handler may read, close the stream or drop the last reference to it from inside the call.
    void setEventHandler(EventHandler handler);
    // Events arrive on `loop` in `mode` (a run in another mode holds them back). Call before open().
    void schedule(fnd::RunLoop& loop, std::string_view mode);
    // Opening completes on the run loop once the connection is up (at once for an accepted socket, after the
    // handshake for a connect still in progress) with OpenCompleted, or ends in ErrorOccurred.
    void open();
    void close();

    StreamStatus status() const;
    // The errno of the failure once status() is Error, else 0.
    int error() const;
    // Whether a read() would take at least one byte now (false before the stream is open).
    bool hasBytesAvailable() const;
    // Bytes read (1..max), 0 at the end of the stream, -1 on an error or when the stream is not open; -1 with
    // status() still Open means nothing has arrived yet (the next HasBytesAvailable says when).
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t max);

    // For makePair().
    explicit InputStream(std::shared_ptr<StreamCore> core);

private:
    std::shared_ptr<StreamCore> core_;
};

} // namespace net
