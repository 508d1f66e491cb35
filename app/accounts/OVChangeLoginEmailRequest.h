#pragma once

#include "app/accounts/LTAPIInfo.h"
#include "platform/foundation/Error.h"
#include "platform/security/SecretValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LTCommunicationManager;
class LTCommunicationResponse;

// Changes the signed-in user's login e-mail. The login window makes one per change and keeps it until the
// completion has run; a call made while the request is under way joins it and gets the same answer.
class OVChangeLoginEmailRequest : public std::enable_shared_from_this<OVChangeLoginEmailRequest> {
public:
    using Completion = std::function<void(std::optional<fnd::Error>)>;

    OVChangeLoginEmailRequest() = default;
    ~OVChangeLoginEmailRequest();
    OVChangeLoginEmailRequest(const OVChangeLoginEmailRequest&) = delete;
    OVChangeLoginEmailRequest& operator=(const OVChangeLoginEmailRequest&) = delete;

    // Sends "newEmail", "userID" and "loginSessionID" only; the identity is accepted and not sent.
    void changeEmailToNewEmail(const std::string& newEmail, const std::string& userID,
                               const sec::SecretValue& loginSessionID, const LTAPIInfo& apiInfo, Completion completion);

    size_t waitingCallers() const { return requests_.size(); }

    // Status 1 is success; 1001 the refused API token, 1003 the refused session; any other status is the server's;
    // without one, the transport's error, else the server's unknown error.
    static std::optional<fnd::Error> readAnswer(const LTCommunicationResponse& response);

private:
    void deliver(std::optional<fnd::Error> error);

    std::vector<Completion> requests_;
    std::shared_ptr<LTCommunicationManager> communicationManager_;
};
