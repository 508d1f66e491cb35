#pragma once

#include "platform/foundation/Expected.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/RetryDecision.h"
#include "platform/security/Identity.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class DispatchQueue;
}

namespace net {

// Changes a request before it is sent (adds an "Authorization" header, say) or fails it without sending anything.
// Runs on the session's thread before every attempt, retries included, so a refreshed token is picked up.
using RequestAdapter = std::function<fnd::Expected<HttpRequest>(HttpRequest)>;

// Called on the session's thread when a request failed (an error other than cancellation, or a status of 400 or
// more) with the request as sent, the answer, and how many retries were made before. `decide` may be called later
// and from any thread (after a token refresh, say); it takes effect once.
using RetryCompletion = std::function<void(RetryDecision)>;
using RequestRetrier = std::function<void(const HttpRequest& request, const HttpResponse& response, int retryCount,
                                          RetryCompletion decide)>;

struct HttpSessionConfiguration {
    double connectTimeout = HttpRequest::kDefaultTimeout;
    double timeout = HttpRequest::kDefaultTimeout;
    // Sent with every request unless the request sets a field of the same name.
    HttpHeaders defaultHeaders;
    // 0: no cap.
    int64_t maxResponseBytes = 0;
    // Presented when a server asks for a client certificate.
    std::optional<sec::Identity> clientIdentity;
    // PEM certificates trusted in addition to the system's store (a test's certificate authority). There is no way
    // to turn verification of chains and host names off.
    std::vector<std::string> additionalTrustAnchorsPem;
    // Where completions run; the main queue when empty.
    std::shared_ptr<fnd::DispatchQueue> completionQueue;
    RequestAdapter adapter;
    RequestRetrier retrier;
};

} // namespace net
