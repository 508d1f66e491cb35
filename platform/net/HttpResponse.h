#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpHeaders.h"

#include <optional>
#include <string>

namespace net {

// The answer to a request: the final address after redirects, the status and header fields of the last response,
// the body, and the error that ended the exchange when there was one. An HTTP status of 404 or 500 is an answer,
// not an error.
struct HttpResponse {
    fnd::Url url;
    int statusCode = 0;
    HttpHeaders headers;
    std::string body;
    std::optional<fnd::Error> error;

    bool succeeded() const { return !error.has_value(); }
};

} // namespace net
