#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpSessionConfiguration.h"
#include "platform/net/OriginMatcher.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The radio session's request adapter and retrier. Catalogue requests get "Bearer <token>" (the catalogue origin
// is matched by scheme, host, port and path segment, never by text prefix); a 401 or 403 on one of them waits for
// a single token refresh whose end answers every waiting request in order. Each request is retried at most once,
// and token requests are never adapted or retried, so a refused refresh cannot wait on itself.
//
// The session calls adapt() and retry() on its own thread: they touch the fields below only under `lock`, and the
// refresh itself is posted to the main queue.
class OAuth2Handler : public std::enable_shared_from_this<OAuth2Handler> {
public:
    // Asks for a new token and reports, on the main thread, whether one was stored (NetworkManager's
    // refreshAccessToken).
    using Refresher = std::function<void(std::function<void(bool)> completion)>;

    OAuth2Handler() = default;
    OAuth2Handler(const OAuth2Handler&) = delete;
    OAuth2Handler& operator=(const OAuth2Handler&) = delete;

    // The handler of the program's radio session.
    static std::shared_ptr<OAuth2Handler> shared();

    // The catalogue's base address (bearer and retries apply under it) and the token endpoint's (never adapted).
    // An address that is not http(s) with a host matches nothing.
    void configure(const std::string& baseURLString, const std::string& tokenBaseURLString, Refresher refresher);

    std::string baseURLString() const;
    std::string accessToken() const;
    void setAccessToken(std::string token);
    bool isRefreshing() const;
    size_t requestsToRetry() const;

    // The hooks a session takes; they hold the handler weakly.
    net::RequestAdapter adapter();
    net::RequestRetrier retrier();

    fnd::Expected<net::HttpRequest> adapt(net::HttpRequest request) const;
    void retry(const net::HttpRequest& request, const net::HttpResponse& response, int retryCount,
               net::RetryCompletion decide);
    // The end of a refresh: every waiting request is retried now (success) or not at all.
    void refreshFinished(bool succeeded);

    mutable std::mutex lock;

private:
    bool isCatalogueRequest(const net::HttpRequest& request) const;

    std::string baseURLString_;
    std::optional<net::OriginMatcher> catalogue_;
    std::optional<net::OriginMatcher> tokenEndpoint_;
    std::string accessToken_;
    bool isRefreshing_ = false;
    std::vector<net::RetryCompletion> requestsToRetry_;
    Refresher refresher_;
};
