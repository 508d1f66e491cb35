#pragma once

#include "app/accounts/LTAPIInfo.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LTCommunicationManager;
class LTCommunicationResponse;
class OVAPITokenService;

// Fetches the signed-in user's profile. Callers that arrive while a fetch is under way join it and are answered in
// call order, then every completion registered for the next result; both lists are emptied before anyone is
// called. A refused session of the active account is then reported (OVAccountSessionRefusal). Main thread only.
class OVUserProfileFetchRequest {
public:
    using Completion = std::function<void(std::optional<fnd::Value> profile, std::optional<fnd::Error> error)>;

    static OVUserProfileFetchRequest& shared();

    // `tokens` is told to fetch a new API token when the server refuses the one sent.
    explicit OVUserProfileFetchRequest(std::shared_ptr<OVAPITokenService> tokens);
    ~OVUserProfileFetchRequest();
    OVUserProfileFetchRequest(const OVUserProfileFetchRequest&) = delete;
    OVUserProfileFetchRequest& operator=(const OVUserProfileFetchRequest&) = delete;

    void fetchUserInformationWith(const std::string& userId, const sec::SecretValue& sessionId,
                                  const LTAPIInfo& apiInfo, Completion completion);

    // The completion hears the result of the next fetch that ends, then is forgotten. Identifiers are never
    // reused ("1", "2", …).
    std::string registerCompletion(Completion completion);
    void unregisterCompletion(const std::string& identifier);

    // Test builds only: the answer is replaced by the configuration's simulated one.
    bool testBool() const { return testBool_; }
    void setTestBool(bool testBool) { testBool_ = testBool; }

    size_t waitingCallers() const { return requests_.size(); }
    size_t registeredCompletions() const { return registered_.size(); }

private:
    void didReceive(const LTCommunicationResponse& response);
    void deliver(std::optional<fnd::Value> profile, std::optional<fnd::Error> error);

    std::shared_ptr<OVAPITokenService> tokens_;
    // Whose profile the fetch under way asks for: a refused session is reported only for the active account.
    std::string fetchedUserId_;
    std::vector<Completion> requests_;
    std::map<std::string, Completion> registered_;
    uint64_t lastIdentifier_ = 0;
    bool testBool_ = false;
    std::shared_ptr<LTCommunicationManager> communicationManager_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
