#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpRequest.h"

#include <string_view>

namespace net {

// What a redirect does to a request. libcurl never follows one by itself: this folder's transfers follow them here,
// so that fields a caller set (a token, a key, a cookie) never travel to a server they were not meant for. Internal.
class RedirectPolicy {
public:
    // 301, 302, 303, 307 and 308. Other answers (300 and 304 among them) reach the caller as they are.
    static bool follows(int statusCode);
    // The request for the next hop: a 303 (but to a HEAD) and a 301 or 302 to a POST become a GET without a body;
    // 307 and 308 keep method and body. When the origin changes only harmless fields go along, and a move from https
    // to http is refused when the request carried any other field. Addresses other than http(s) are refused.
    static fnd::Expected<HttpRequest> next(const HttpRequest& current, int statusCode, const fnd::Url& target);
    // Scheme, host and port (the scheme's own port when none is written), without regard to case.
    static bool sameOrigin(const fnd::Url& a, const fnd::Url& b);
    // Fields that say nothing about who asks (Accept, Range, User-Agent...): they may follow a request anywhere.
    static bool isHarmlessField(std::string_view name);
};

} // namespace net
