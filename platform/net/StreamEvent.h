#pragma once

namespace net {

// What a stream tells its handler, on the run loop it is scheduled on.
enum class StreamEvent {
    OpenCompleted,
    // Input: a read() now takes bytes without blocking. Arrives again only after a read(), so a handler that leaves
    // the bytes where they are is not called over and over.
    HasBytesAvailable,
    // Output: a write() now takes bytes. Arrives again only after a write(), so a handler with nothing to send is
    // not called over and over; a write that found the socket buffer full re-arms it for when the peer drains.
    HasSpaceAvailable,
    ErrorOccurred,
    EndEncountered,
};

} // namespace net
