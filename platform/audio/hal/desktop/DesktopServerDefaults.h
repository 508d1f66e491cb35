#pragma once

#include <optional>
#include <string>

namespace hal {

// The server's default sink and source as a new connection is told them. A connection that stays up across a
// server's restart can be told a default that no longer holds (PipeWire's server for libpulse clients now and then
// keeps answering with the sink that was the default before another client changed it); a connection opened after
// the change is not. Blocks for one connection's round trip: never on a main loop thread.
class DesktopServerDefaults {
public:
    std::string sink;
    std::string source;

    // Asks the server at `server` (a libpulse server string); nothing when it cannot be reached or does not answer
    // within `timeoutSeconds`.
    static std::optional<DesktopServerDefaults> ask(const std::string& server, double timeoutSeconds);
};

} // namespace hal
