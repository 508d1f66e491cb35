#pragma once

#include "app/core/ApplicationService.h"
#include "app/settings/OVConfig.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LTCommunicationManager;
class LTCommunicationResponse;
namespace fnd {
class Timer;
}

// The application's API access token for the account server: fetched at launch when none is stored, kept in the
// secret store, handed to the request gate and every other caller, forgotten when declared invalid and fetched
// again. After a failed fetch it retries by itself when the network returns and on a repeating timer, and never
// gives up. Main thread only.
class OVAPITokenService : public ApplicationService, public std::enable_shared_from_this<OVAPITokenService> {
public:
    static constexpr const char* kServiceName = "OVAPITokenService";
    // Posted (object: the service, no user info) once after every completed fetch attempt, successful or not.
    static constexpr const char* OVAPITokenDidGenerateNotification = "OVAPITokenDidGenerateNotification";

    static constexpr const char* kSecretKey = "secretkey";
    static constexpr const char* kAppType = "apptype";
    static constexpr const char* kDeviceId = "deviceid";
    static constexpr const char* kDeviceName = "device_name";
    // The token's key in the answer, and the name of its secret-store item.
    static constexpr const char* kAppAccessToken = "appaccesstoken";
    static constexpr const char* kAppId = "appid";
    static constexpr const char* kIdToken = "id_token";
    static constexpr const char* kProduct = "product";

    static constexpr double kFetchInterval = 3600;
    static constexpr double kTestBuildFetchInterval = 60;
    // A token request without an answer by then fails (and is retried like any failure).
    static constexpr double kRequestTimeOut = 60;

    // (token, error): the current token, or nullopt with the fetch's error.
    using TokenCompletion =
        std::function<void(const std::optional<std::string>& token, const std::optional<fnd::Error>& error)>;

    // What a token request says about this computer and application; taken fresh for each request.
    struct Identity {
        std::optional<std::string> appId;
        std::optional<std::string> deviceId;
        std::optional<std::string> userDeviceId;
        std::optional<std::string> product;
        std::optional<std::string> deviceName;
    };

    // The process's service; lives as long as the process.
    static std::shared_ptr<OVAPITokenService> shared();

    explicit OVAPITokenService(OVConfig::Build build = OVConfig::currentBuild());
    ~OVAPITokenService() override;

    std::string_view serviceName() const override { return kServiceName; }
    // Follows the "invalidaccesstoken" callback, starts a fetch when no token is stored, and completes at once.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    // The token, or nullopt when none is stored.
    std::optional<std::string> getDeviceToken();
    // Starts a request unless a token is available; does not look at isFetchingInProcess().
    void beginFetchingToken();
    // With a token available, calls `completion` before returning; otherwise it waits for the next fetch's end (a
    // fetch is started unless one is under way).
    void beginFetchingTokenWithCompletion(TokenCompletion completion);
    // Waits for the end of the next fetch without starting one. Every waiter is answered once, in the order added.
    void addTokenFetchCompletion(TokenCompletion completion);
    // Forgets the token; a request under way goes on.
    void clearToken();
    void invalidateToken();

    bool isFetchingInProcess() const { return isFetchingInProcess_; }
    const std::optional<fnd::Error>& tokenFetchError() const { return tokenFetchError_; }
    void setTokenFetchError(std::optional<fnd::Error> error) { tokenFetchError_ = std::move(error); }
    double fetchInterval() const;

    // The reachability notice's and the retry timer's work, public for the run loop and tests.
    void networkStatusChange();
    void timerFired();

    // Replaces where a request's identity comes from (tests; nullptr restores the API identity record).
    void setIdentitySource(std::function<Identity()> source);

    // With a token-error test mode of a test build, makes answers count as carrying no token.
    bool test_generateTokenFetchError() const { return test_generateTokenFetchError_; }
    void setTest_generateTokenFetchError(bool on) { test_generateTokenFetchError_ = on; }

private:
    void sendRequest();
    void didReceive(const LTCommunicationResponse& response);
    void complete(std::optional<std::string> token, std::optional<fnd::Error> error);
    // The "invalidaccesstoken" link: joins a fetch under way and ignores a repeat within a minute.
    void invalidateTokenByLink();
    void armRetry();
    void endRetry();
    Identity identity() const;

    const OVConfig::Build build_;
    std::function<Identity()> identitySource_;
    std::shared_ptr<fnd::Timer> timer_;
    bool isFetchingInProcess_ = false;
    // A sent request's result is still to be handled; the first answer handles it, a later one of a request that an
    // invalidation sent meanwhile only clears the in-progress flag.
    bool fetchPending_ = false;
    std::optional<double> lastLinkInvalidation_;
    std::vector<TokenCompletion> tokenFetchCompletions_;
    std::optional<std::string> tokenInfo_;
    std::shared_ptr<LTCommunicationManager> ltCommunicationManager_;
    bool test_generateTokenFetchError_ = false;
    std::optional<fnd::Error> tokenFetchError_;
    std::shared_ptr<fnd::NotificationCenter::Observation> invalidTokenObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> reachabilityObservation_;
};
