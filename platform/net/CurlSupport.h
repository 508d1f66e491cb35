#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <string>

namespace net {

// Pieces every libcurl user of this folder shares. Internal.
class CurlSupport {
public:
    // Opens libcurl on first use and runs its global set-up, once per process. Empty when transfers can run, else
    // why not ("network unavailable: ...").
    static const std::string& initialize();
    // The error every request gets when libcurl could not be opened.
    static fnd::Error unavailableError(const std::string& url);
    // Only http and https reach the network: anything else is refused before any I/O.
    static bool isAllowedScheme(const fnd::Url& url);
    // Options every transfer gets: http(s) only, verified TLS, no signals, and no redirect followed by libcurl.
    static void applyCommonOptions(void* curl);
    // The URL-domain error for a libcurl result; `osErrno` tells "offline" from "nobody listening".
    static fnd::Error errorFor(int curlCode, long osErrno, const std::string& url);
};

} // namespace net
