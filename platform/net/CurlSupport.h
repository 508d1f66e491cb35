#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <string>

namespace net {

// Pieces every libcurl user of this folder shares. Internal.
class CurlSupport {
public:
    // libcurl's global set-up, once per process.
    static void initialize();
    // Only http and https reach the network: anything else is refused before any I/O.
    static bool isAllowedScheme(const fnd::Url& url);
    // Options every transfer gets: http(s) only, also on redirects, at most 10 redirects, no signals.
    static void applyCommonOptions(void* curl);
    // The URL-domain error for a libcurl result; `osErrno` tells "offline" from "nobody listening".
    static fnd::Error errorFor(int curlCode, long osErrno, const std::string& url);
};

} // namespace net
