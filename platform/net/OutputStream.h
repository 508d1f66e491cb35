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

// The writing end of a connected socket, made with its InputStream by makePair(). Nothing here blocks, and a peer
// that went away never raises SIGPIPE: write() takes what the socket buffer has room for and the caller continues
// on the next HasSpaceAvailable. Thread and lifetime rules are InputStream's.
class OutputStream {
public:
    using EventHandler = std::function<void(StreamEvent)>;

    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // The handler may write, close the stream or drop the last reference to it from inside the call.
    void setEventHandler(EventHandler handler);
    void schedule(fnd::RunLoop& loop, std::string_view mode);
    void open();
    void close();

    StreamStatus status() const;
    // The errno of the failure once status() is Error, else 0.
    int error() const;
    // Whether a write() would take at least one byte now (false before the stream is open).
    bool hasSpaceAvailable() const;
    // Bytes taken (1..length; fewer when the socket buffer filled), 0 when the socket buffer is full (the next
    // HasSpaceAvailable says when it drained) or nothing was given, -1 on an error or when the stream is not open.
    std::ptrdiff_t write(const std::uint8_t* bytes, std::size_t length);

    // For makePair().
    explicit OutputStream(std::shared_ptr<StreamCore> core);

private:
    std::shared_ptr<StreamCore> core_;
};

} // namespace net
