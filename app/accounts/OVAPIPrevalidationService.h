#pragma once

#include "app/accounts/OVAPIPrevalidationRequest.h"

#include <memory>
#include <vector>

class OVAPITokenService;

// The gate in front of every account request: hands out the API access token at once when there is one, else lets
// every caller that arrives meanwhile wait for one token fetch and answers them together, in call order. Without a
// network it fails at once. Main thread only.
class OVAPIPrevalidationService {
public:
    // The hint handed to error handlers with each failure.
    static constexpr const char* kFetchingDeviceTokenHint = "FetchingDeviceToken";
    static std::string errorHintIdentifier() { return "Token"; }

    // The gate over OVAPITokenService::shared(); lives as long as the process.
    static OVAPIPrevalidationService& shared();
    explicit OVAPIPrevalidationService(std::shared_ptr<OVAPITokenService> tokenService);
    ~OVAPIPrevalidationService();
    OVAPIPrevalidationService(const OVAPIPrevalidationService&) = delete;
    OVAPIPrevalidationService& operator=(const OVAPIPrevalidationService&) = delete;

    // The completion runs exactly once, on the main thread, possibly before this returns.
    void handleAPIPrevalidationWithErrorHandler(std::shared_ptr<OVAPIErrorHandlerInterface> errorHandler,
                                                OVAPIPrevalidationRequest::Completion completion);

    // Callers waiting for the validation under way.
    size_t waitingCallers() const { return requests_.size(); }

private:
    struct Life;

    void release(const std::optional<std::string>& token, const std::optional<fnd::Error>& error);
    void fail(OVAPIPrevalidationRequest request, const fnd::Error& error);

    std::shared_ptr<OVAPITokenService> tokenService_;
    std::vector<OVAPIPrevalidationRequest> requests_;
    // Lets a release handed to the token service notice that the gate is gone.
    std::shared_ptr<Life> life_;
};
