#pragma once

#include "app/accounts/LTUserAccount.h"

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVAPIPrevalidationService;
class OVAPITokenService;
class OVProfileController;

// The server side of a sign-out, shared by the user's logout and the forced one: the request gate first, then the
// logout request with the account's user id and its session. One per run; the answer comes once, on the main
// thread, unless the run was cancelled.
class OVLogoutActionRequest : public std::enable_shared_from_this<OVLogoutActionRequest> {
public:
    // How far the run got.
    enum class Outcome {
        // The server answered (or the transport failed): the error, if any, says how.
        answered,
        // No API token could be had; the error is the gate's, its domain prefixed with "Token:".
        gateFailed,
        // The account lacks its user id or session: nothing was sent.
        notSent,
    };
    using Completion = std::function<void(Outcome outcome, std::optional<fnd::Error> error)>;

    struct Links {
        OVAPIPrevalidationService* gate = nullptr;
        std::function<std::shared_ptr<OVProfileController>()> makeClient;
        std::shared_ptr<OVAPITokenService> tokenService;
    };
    static Links standardLinks();

    static std::shared_ptr<OVLogoutActionRequest> make(Links links = standardLinks());

    void start(const std::shared_ptr<LTUserAccount>& account, Completion completion);
    // Cancels the logout request on its client; the completion is not called afterwards.
    void cancel();

    // The client's identifier of the logout request, once it was sent.
    const std::optional<std::string>& logoutRequestId() const { return logoutRequestId_; }
    const std::shared_ptr<OVProfileController>& client() const { return client_; }
    OVAPITokenService& tokenService() const { return *links_.tokenService; }

    // What an invalid-token answer asks for: the token is forgotten and a new one fetched.
    static void invalidateToken(OVAPITokenService& tokens);
    static bool isInvalidTokenError(const std::optional<fnd::Error>& error);

private:
    explicit OVLogoutActionRequest(Links links);
    void send(const std::shared_ptr<LTUserAccount>& account, const std::string& token);
    void finish(Outcome outcome, std::optional<fnd::Error> error);
    // The debug switches of test builds (off unless the build configuration turns them on).
    void applyTokenTest();
    static std::optional<fnd::Error> applyErrorTest(std::optional<fnd::Error> error);

    Links links_;
    std::shared_ptr<OVProfileController> client_;
    std::optional<std::string> logoutRequestId_;
    Completion completion_;
    bool cancelled_ = false;
};
