#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <string>
#include <string_view>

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
    // The URL-domain error for a libcurl result; `osErrno` tells "offline" from "nobody listening". `detail` is the
    // transfer's error buffer and `readingHeader` whether it ended inside an answer's header: together they tell an
    // oversized header from the other failures libcurl reports with the same code.
    static fnd::Error errorFor(int curlCode, long osErrno, const std::string& url, std::string_view detail = {},
                               bool readingHeader = false);
    // Whether a URL error of errorFor() is the network's (no connection, connection lost, time-out), as opposed
    // to the server's or this side's.
    static bool isNetworkFailure(const fnd::Error& error);
};

} // namespace net
