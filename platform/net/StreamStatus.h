#pragma once

namespace net {

// Where an InputStream or OutputStream is in its life. A stream never leaves Closed or Error.
enum class StreamStatus {
    NotOpen,
    Opening, // open() was called; the connection is not known to be up yet
    Open,
    AtEnd,  // the peer ended its side (input), or the connection ended (output)
    Closed, // close() was called
    Error,
};

} // namespace net
