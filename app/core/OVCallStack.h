#pragma once

#include <string>

// The calling thread's stack as text: return addresses, then their symbols, for failure logs.
class OVCallStack {
public:
    // "(0x..., 0x..., ...)", the innermost frame first; `skip` drops that many frames of the caller's own.
    static std::string returnAddresses(int skip = 0);
    // One symbolised frame a line, resolved in-process (no outside tool is started).
    static std::string symbols(int skip = 0);
};
