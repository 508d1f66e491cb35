#include "app/radio/OAuth2Handler.h"

#include "platform/foundation/DispatchQueue.h"

#include <optional>
#include <string>
#include <utility>

namespace {

constexpr const char* kAuthorizationField = "Authorization";

} // namespace

std::shared_ptr<OAuth2Handler> OAuth2Handler::shared() {
    static const auto handler = std::make_shared<OAuth2Handler>();
    return handler;
}

void OAuth2Handler::configure(const std::string& baseURLString, const std::string& tokenBaseURLString,
                              Refresher refresher) {
    auto matcherFor = [](const std::string& text) -> std::optional<net::OriginMatcher> {
        auto url = fnd::Url::parse(text);
        return url ? net::OriginMatcher::make(*url) : std::nullopt;
    };
    std::lock_guard guard(lock);
    baseURLString_ = baseURLString;
    catalogue_ = matcherFor(baseURLString);
    tokenEndpoint_ = matcherFor(tokenBaseURLString);
    refresher_ = std::move(refresher);
}

std::string OAuth2Handler::baseURLString() const {
    std::lock_guard guard(lock);
    return baseURLString_;
}

std::string OAuth2Handler::accessToken() const {
    std::lock_guard guard(lock);
    return accessToken_;
}

void OAuth2Handler::setAccessToken(std::string token) {
    std::lock_guard guard(lock);
    accessToken_ = std::move(token);
}

bool OAuth2Handler::isRefreshing() const {
    std::lock_guard guard(lock);
    return isRefreshing_;
}

size_t OAuth2Handler::requestsToRetry() const {
    std::lock_guard guard(lock);
    return requestsToRetry_.size();
}

net::RequestAdapter OAuth2Handler::adapter() {
    return [weak = weak_from_this()](net::HttpRequest request) -> fnd::Expected<net::HttpRequest> {
        if (auto self = weak.lock()) {
            return self->adapt(std::move(request));
        }
        return request;
    };
}

net::RequestRetrier OAuth2Handler::retrier() {
    return [weak = weak_from_this()](const net::HttpRequest& request, const net::HttpResponse& response,
                                     int retryCount, net::RetryCompletion decide) {
        if (auto self = weak.lock()) {
            self->retry(request, response, retryCount, std::move(decide));
        } else {
            decide(net::RetryDecision::doNotRetry());
        }
    };
}

// Called with the lock held. A token endpoint that shares the catalogue's host and path is still no catalogue.
bool OAuth2Handler::isCatalogueRequest(const net::HttpRequest& request) const {
    if (!catalogue_ || !catalogue_->matches(request.url)) {
        return false;
    }
    return !tokenEndpoint_ || !tokenEndpoint_->matches(request.url);
}

fnd::Expected<net::HttpRequest> OAuth2Handler::adapt(net::HttpRequest request) const {
    std::lock_guard guard(lock);
    if (!isCatalogueRequest(request)) {
        return request;
    }
    request.headers.set(kAuthorizationField, "Bearer " + accessToken_);
    return request;
}

void OAuth2Handler::retry(const net::HttpRequest& request, const net::HttpResponse& response, int retryCount,
                          net::RetryCompletion decide) {
    Refresher startRefresh;
    {
        std::lock_guard guard(lock);
        const bool refused = response.statusCode == 401 || response.statusCode == 403;
        // A request refused again after its retry has had its fresh token: refreshing for it again would loop.
        if (!refused || retryCount > 0 || !isCatalogueRequest(request)) {
            decide(net::RetryDecision::doNotRetry());
            return;
        }
        // Sent before the last refresh gave a new token: that token has not been refused yet, so try it first
        // instead of refreshing again.
        const std::optional<std::string> sentWith = request.headers.value(kAuthorizationField);
        if (!isRefreshing_ && sentWith && *sentWith != "Bearer " + accessToken_) {
            decide(net::RetryDecision::retry());
            return;
        }
        requestsToRetry_.push_back(std::move(decide));
        if (isRefreshing_) {
            return;
        }
        isRefreshing_ = true;
        startRefresh = refresher_;
    }
    // The refresh sends a request and reads records: main-thread work, never the session's thread.
    fnd::DispatchQueue::main()->async([weak = weak_from_this(), startRefresh] {
        if (!startRefresh) {
            if (auto self = weak.lock()) {
                self->refreshFinished(false);
            }
            return;
        }
        startRefresh([weak](bool succeeded) {
            if (auto self = weak.lock()) {
                self->refreshFinished(succeeded);
            }
        });
    });
}

void OAuth2Handler::refreshFinished(bool succeeded) {
    std::vector<net::RetryCompletion> waiting;
    {
        // Cleared together, so a refusal arriving now either joined this list or starts the next refresh.
        std::lock_guard guard(lock);
        waiting.swap(requestsToRetry_);
        isRefreshing_ = false;
    }
    for (auto& decide : waiting) {
        decide(succeeded ? net::RetryDecision::retry() : net::RetryDecision::doNotRetry());
    }
}
