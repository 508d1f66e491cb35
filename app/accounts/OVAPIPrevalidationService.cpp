/*
 * Collects callers that need the API access token and answers them together. The first caller in
 * an empty list looks for a token, then for a network, and then starts or joins a fetch of the
 * token service; later ones just wait in requests_. The outcome comes back through release(),
 * which passes successes to the completions and failures to fail(), where the caller's error
 * handler may send it through the gate again. Both ways of answering empty requests_ before they
 * call out, since that code may come back into the gate.
 */
#include "app/accounts/OVAPIPrevalidationService.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTReachability.h"
#include "app/accounts/OVAPITokenService.h"
#include "platform/net/UrlError.h"

#include <utility>

// Shared with the release the token service holds, so that a gate gone before the fetch ends is not reached.
struct OVAPIPrevalidationService::Life {
    OVAPIPrevalidationService* gate;
};

OVAPIPrevalidationService& OVAPIPrevalidationService::shared() {
    static OVAPIPrevalidationService gate(OVAPITokenService::shared());
    return gate;
}

OVAPIPrevalidationService::OVAPIPrevalidationService(std::shared_ptr<OVAPITokenService> tokenService)
    : tokenService_(std::move(tokenService)), life_(std::make_shared<Life>(Life{this})) {}

OVAPIPrevalidationService::~OVAPIPrevalidationService() {
    // A release still held by the token service finds the Life expired or its gate null and does
    // nothing.
    life_->gate = nullptr;
}

void OVAPIPrevalidationService::handleAPIPrevalidationWithErrorHandler(
    std::shared_ptr<OVAPIErrorHandlerInterface> errorHandler, OVAPIPrevalidationRequest::Completion completion) {
    requests_.push_back({std::move(errorHandler), std::move(completion)});
    if (requests_.size() > 1) {
        return; // a validation is under way and answers this caller too
    }
    // The list holds just this caller here, so it is answered before the call returns.
    if (auto token = tokenService_->getDeviceToken()) {
        release(token, std::nullopt);
        return;
    }
    if (!LTReachability::sharedReachability().isInternetReachable()) {
        const fnd::Error offline(net::kUrlErrorDomain, net::kUrlErrorNotConnectedToInternet);
        // The list is emptied before the handlers run. A caller that asks for a retry then enters
        // as the first one and has the network checked again; left in the list, it would be taken
        // for one that waits on a validation.
        for (auto& request : std::exchange(requests_, {})) {
            fail(std::move(request), offline);
        }
        return;
    }
    std::weak_ptr<Life> life = life_;
    // Registered before the fetch is started, because a fetch without a device id fails inside
    // beginFetchingToken() and runs the completions there and then.
    tokenService_->addTokenFetchCompletion(
        [life](const std::optional<std::string>& token, const std::optional<fnd::Error>& error) {
            auto alive = life.lock();
            if (alive && alive->gate) {
                alive->gate->release(token, error);
            }
        });
    if (!tokenService_->isFetchingInProcess()) {
        tokenService_->beginFetchingToken();
    }
}

void OVAPIPrevalidationService::release(const std::optional<std::string>& token,
                                        const std::optional<fnd::Error>& error) {
    // Taken out first: callers that arrive from the completions below start a validation of their own.
    std::vector<OVAPIPrevalidationRequest> released = std::exchange(requests_, {});
    for (auto& request : released) {
        // A token decides for success, even when an error comes with it. With neither, the callers
        // get the token generation error.
        if (token) {
            request.completionHandler(true, token, std::nullopt);
        } else {
            fail(std::move(request), error.value_or(fnd::Error(LTAPIFactory::apiServerErrorDomainKey(),
                                                               LTAPIFactory::tokenGenerationErrorCode())));
        }
    }
}

// Without a handler the failure goes straight to the completion. On a retry the completion is
// handed on uncalled, which keeps it to one run for each caller. Offline, the retry comes back
// here at once, one call deeper for each kRetry the handler gives.
void OVAPIPrevalidationService::fail(OVAPIPrevalidationRequest request, const fnd::Error& error) {
    if (request.errorHandler && request.errorHandler->handleError(error, std::string(kFetchingDeviceTokenHint)) ==
                                    OVAPIErrorHandlerInterface::kRetry) {
        handleAPIPrevalidationWithErrorHandler(std::move(request.errorHandler), std::move(request.completionHandler));
        return;
    }
    request.completionHandler(false, std::nullopt, error);
}
