#pragma once

#include "app/core/ApplicationService.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class OVAPIPrevalidationService;
class OVAPITokenService;
class OVUserProfileFetchRequest;
namespace fnd {
class Timer;
}

// Fills in the e-mail address of a signed-in account that has none: at launch and after every account change it
// fetches the profile of the active account (when it has a user id and a session but no e-mail) and stores the
// answer's e-mail and name. It never holds up the launch, and retries by itself: when the network returns, when a
// new API token comes, when any part of the program fetches the profile, or after a week. Main thread only.
class OVPreFetchUserDataService : public ApplicationService,
                                  public std::enable_shared_from_this<OVPreFetchUserDataService> {
public:
    static constexpr const char* kServiceName = "OVPreFetchUserDataService";
    static constexpr const char* loginEmailPreFetchService = "LoginEmail";
    static constexpr double kRetryInterval = 604800;
    static constexpr double kTestBuildRetryInterval = 300;
    static constexpr double kRetryTolerance = 600;

    // What the service asks; the program's shared ones unless a test gives its own.
    struct Links {
        OVAPIPrevalidationService* gate = nullptr;
        OVUserProfileFetchRequest* profiles = nullptr;
        std::shared_ptr<OVAPITokenService> tokens;
    };

    OVPreFetchUserDataService();
    explicit OVPreFetchUserDataService(Links links);
    ~OVPreFetchUserDataService() override;

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    bool isRequestInProgress() const { return isRequestInProgress_; }
    bool queueRequestState() const { return queueRequestState_; }
    const std::optional<std::string>& userInfoFetchRequestId() const { return userInfoFetchRequestId_; }
    bool hasReminder() const { return static_cast<bool>(reminder_); }
    bool observesToken() const { return static_cast<bool>(tokenObservation_); }
    bool observesNetwork() const { return static_cast<bool>(networkObservation_); }

private:
    void userDidLogin();
    void retry();
    void didTrigegrScheduledRetry();
    void startPrefetch();
    void fetchLoginEmail(const std::string& token);
    void classifyFetchResult(std::optional<fnd::Value> userInfo, std::optional<fnd::Error> error);
    void applyUserInfo(std::optional<fnd::Value> userInfo);
    void handleFetchOutcome(std::optional<fnd::Error> networkError, std::optional<fnd::Error> tokenError,
                            std::optional<fnd::Error> otherError);
    void didCompleteService();
    void scheduleRetryTimer();
    void setUpTestModes();
    void observeToken();
    void observeNetwork();
    void stopObserving();

    Links links_;
    bool isRequestInProgress_ = false;
    bool queueRequestState_ = false;
    std::optional<std::string> userInfoFetchRequestId_;
    // The user id of the account a fetch cycle is for: an answer for an account that has gone is dropped.
    std::optional<std::string> fetchedUserId_;
    std::shared_ptr<fnd::Timer> reminder_;
    std::shared_ptr<fnd::NotificationCenter::Observation> accountObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> tokenObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> networkObservation_;
};
