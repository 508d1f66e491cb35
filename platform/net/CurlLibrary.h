#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace net {

// libcurl and libssl, opened on the first transfer instead of by the loader at start: libcurl brings some thirty
// libraries (TLS, Kerberos, LDAP, IDN) whose relocation is a good share of the work before the first frame, and a
// start fetches nothing. The program does not link them; this folder's calls land on forwarding functions of the
// same names (CurlLibrary.cpp, hidden inside the program) that resolve once through the table opened here. libcrypto
// stays linked: the security folder needs it at start anyway.
class CurlLibrary {
public:
    static constexpr const char* kUnavailablePrefix = "network unavailable: ";

    // Opens the libraries and resolves every forwarded function once per process, from any thread. Empty when
    // libcurl is ready, else "network unavailable: <why>", logged once.
    static const std::string& load();
    static bool available() { return load().empty(); }

    // The address of a forwarded function by its place in the table; null when libcurl is unavailable.
    static void* function(size_t index);

    // Opens the libraries in order (RTLD_LOCAL, never closed) and answers their handles; empty on success, else
    // "network unavailable: <the loader's reason>". load() names libcurl's; a test names a missing one.
    static std::string openLibraries(const std::vector<std::string>& sonames, std::vector<void*>& handles);
};

} // namespace net
