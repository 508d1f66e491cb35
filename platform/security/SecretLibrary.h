#pragma once

#include <cstddef>
#include <string>

namespace sec {

// libsecret, opened on the first use of the desktop's keyring instead of by the loader at start: it and what it alone
// pulls in (libgcrypt and its error library) serve no start that reads no secret. The program does not link it; this
// folder's calls to libsecret land on forwarding functions of the same names (SecretLibrary.cpp, hidden inside the
// program) that resolve once through the table opened here. GLib stays linked: the drawing libraries map it at start.
class SecretLibrary {
public:
    static constexpr const char* kUnavailablePrefix = "keyring unavailable: ";

    // Opens libsecret and resolves every forwarded function once per process, from any thread. Empty when libsecret
    // is ready, else "keyring unavailable: <why>", logged once.
    static const std::string& load();
    static bool available() { return load().empty(); }

    // The address of a forwarded function by its place in the table; null when libsecret is unavailable.
    static void* function(size_t index);
};

} // namespace sec
