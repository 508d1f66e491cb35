/*
 * Builds POST requests whose Content-Type matches the way their body is encoded.
 */
#include "platform/net/HttpRequest.h"

#include "platform/net/FormEncoding.h"

namespace net {

HttpRequest HttpRequest::postForm(fnd::Url url, const std::vector<std::pair<std::string, std::string>>& fields) {
    // The values follow the member order method, url, headers, body; the timeouts and the size cap
    // keep their 0.
    HttpRequest request{"POST", std::move(url), {}, FormEncoding::encode(fields)};
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    return request;
}

HttpRequest HttpRequest::postJson(fnd::Url url, std::string json) {
    HttpRequest request{"POST", std::move(url), {}, std::move(json)};
    request.headers.set("Content-Type", "application/json");
    return request;
}

} // namespace net
