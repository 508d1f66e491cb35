#pragma once

#include "platform/foundation/Url.h"
#include "platform/net/HttpHeaders.h"

#include <cstdint>
#include <string>

namespace net {

// One HTTP exchange to make. Nothing is added on the way out but what HTTP itself needs (Host, Content-Length): no
// default Accept, User-Agent or Expect.
struct HttpRequest {
    static constexpr double kDefaultTimeout = 60.0;
    static constexpr int kMaxRedirects = 10;

    std::string method = "GET";
    fnd::Url url;
    HttpHeaders headers;
    std::string body;
    // Seconds; 0 or less takes the session's value.
    double connectTimeout = 0;
    double timeout = 0;
    // Largest body accepted; 0 takes the session's value (which may be "no cap"). Addresses that outside services
    // hand us are fetched with a cap, so that a hostile server cannot fill memory or the disk.
    int64_t maxResponseBytes = 0;

    static HttpRequest get(fnd::Url url) { return HttpRequest{"GET", std::move(url), {}, {}}; }
    // A POST of a form body (application/x-www-form-urlencoded).
    static HttpRequest postForm(fnd::Url url, const std::vector<std::pair<std::string, std::string>>& fields);
    // A POST of JSON text (application/json).
    static HttpRequest postJson(fnd::Url url, std::string json);
};

} // namespace net
