#pragma once

#include "app/alerts/OVAlertQueue.h"
#include "app/alerts/OVRemoteUserNotificationProtocol.h"
#include "app/core/ApplicationService.h"
#include "app/core/OVNotificationService.h"

#include "frameworks/pushkit/LTPushConfiguration.h"
#include "frameworks/pushkit/LTPushNotificationDataSource.h"
#include "frameworks/pushkit/LTPushNotificationForMacHandlerDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/UrlOpener.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Timer;
}

class LTPushNotificationForMac;
class OVUserNotificationCenter;
class OVUserNotificationCenterDelegate;

// The product's news on the desktop. At launch, once system-wide enhancement is fully available, it asks the user
// once (through the alert queue, after ten minutes of running) whether notifications are wanted, and only with the
// answer "PushesYes" ("PushNotificationStatus" 1) registers the computer's token with the product's own server, with
// the computer facts the user allowed. While registered and not opted out it lets the library poll for news and
// shows them in the desktop's notification centre; a click brings the main window up and opens the news's link when
// it is a web page or one of the program's two own pages. Opting out withdraws the token. Main thread only.
class OVPushNotificationService : public ApplicationService,
                                  public LTPushNotificationDataSource,
                                  public LTPushNotificationForMacHandlerDelegate,
                                  public OVRemoteUserNotificationProtocol,
                                  public OVNotificationService,
                                  public OVAlertQueue,
                                  public std::enable_shared_from_this<OVPushNotificationService> {
public:
    static constexpr const char* kServiceName = "OVPushNotificationService";
    static constexpr const char* kPushNotificationStatusKey = "PushNotificationStatus";
    // Posted by the restart screen after the audio device's installation when the user goes on without restarting.
    static constexpr const char* kRestartSkippedNotification = "ovRestartSkippedAfterDeviceInstallation";
    static constexpr const char* kAppType = "WebStore";
    // "PushNotificationStatus" values.
    static constexpr int64_t kStatusAgreed = 1;
    static constexpr int64_t kStatusRefused = -1;
    // The system-wide access state at which registration may start.
    static constexpr int64_t kSystemwideFullyAvailable = 3;
    // The question's answers ("PushesYes", "PushesNotNow", "PushesAbsoluteNo").
    static constexpr int64_t kAnswerYes = 0;
    static constexpr int64_t kAnswerNever = 2;
    // Undecided answers ask again after eight hours.
    static constexpr double kAskAgainInterval = 28800;
    static constexpr double kAskAgainTolerance = 600;
    static constexpr int64_t kAlertRetryInterval = 600;
    // The question waits until the program has run this long.
    static constexpr int64_t kMinimumSessionDuration = 599;

    // Keys of the computer facts sent with a registration.
    static constexpr const char* kProductIdKey = "product_id";
    static constexpr const char* kMacSerialKey = "mac_serial";
    static constexpr const char* kProductNameKey = "product_name";
    static constexpr const char* kProductVersionKey = "product_version";
    static constexpr const char* kSystemModelKey = "system_model";
    static constexpr const char* kSystemOSKey = "system_os";
    static constexpr const char* kEnvironmentKey = "environment";
    static constexpr const char* kCountryKey = "country";
    static constexpr const char* kCountryNameKey = "countryName";
    static constexpr const char* kTimezoneKey = "timezone";

    // What the service reaches outside itself; every empty entry takes the program's own.
    struct Environment {
        // The library's configuration at each registration start (the deployment file's by default).
        std::function<LTPushConfiguration()> configuration;
        std::shared_ptr<OVUserNotificationCenter> notificationCenter;
        sys::UrlOpener::Options urlOpener;
        // The system-wide access state (the device manager's isSystemwideEnabled).
        std::function<int64_t()> systemwideState;
        // The launch type against the version the interface last saw (OVAppState::launchTypeForUI).
        std::function<int64_t()> launchTypeForUI;
        // Whole seconds the program has run (OVAppInfo::appSessionDuration).
        std::function<int64_t()> sessionDuration;
    };

    OVPushNotificationService();
    explicit OVPushNotificationService(Environment environment);
    ~OVPushNotificationService() override;
    OVPushNotificationService(const OVPushNotificationService&) = delete;
    OVPushNotificationService& operator=(const OVPushNotificationService&) = delete;

    // ApplicationService.
    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const fnd::Data& token) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(const fnd::Error& error) override;

    // OVNotificationService: opting in begins again; opting out withdraws the token from the server, stops the
    // news and removes the news already shown.
    void optInService() override;
    void optOutService() override;

    // OVAlertQueue: the push question.
    void showAlertWithInfo(const OVAlertQueueEntry& entry) override;
    std::optional<bool> canShowAlert() override;
    std::optional<int64_t> scheduleInterval() override { return kAlertRetryInterval; }
    std::optional<std::string> serviceIdentifier() override { return std::string(kServiceName); }

    // LTPushNotificationDataSource: the ten facts; the machine is named by its identifier hashed for this program,
    // and the model, system, country and time zone are sent only while analytics is allowed (else "" and 0).
    fnd::Value pushNotificationInfo(const LTPushNotificationForMac& sender) override;
    // LTPushNotificationForMacHandlerDelegate: see OVPushNotificationLink for what opens.
    bool pushNotificationUrlToOpen(const std::string& url) override;
    void pushNotificationReceived(const LTPushNotificationPayload& payload) override;

    // OVRemoteUserNotificationProtocol.
    bool handleActivationOfRemoteUserNotification(const OVUserNotification& notification) override;

    // The library object of the last registration start (or of an opt-out or a click before any); null before.
    LTPushNotificationForMac* remoteNotificationHandler() const { return remoteNotificationHandler_.get(); }
    OVUserNotificationCenterDelegate* userNotificationDelegate() const { return userNotificationDelegate_.get(); }
    // Whether the eight-hour wait before asking again is running.
    bool isAskAgainPending() const;

private:
    void beginPushNotificationHandling();
    void initiatePushNotificationRegistration();
    void registerForPushNotification();
    void registerDeviceToken(const fnd::Data& token);
    void startReceivingIfWanted();
    std::unique_ptr<LTPushNotificationForMac> makeRemoteNotificationHandler();
    LTPushNotificationForMac& ensureRemoteNotificationHandler();
    bool mayRegister() const;
    void cancelAskAgain();
    std::shared_ptr<OVUserNotificationCenter> notificationCenter();

    Environment environment_;
    std::unique_ptr<LTPushNotificationForMac> remoteNotificationHandler_;
    std::unique_ptr<OVUserNotificationCenterDelegate> userNotificationDelegate_;
    std::shared_ptr<fnd::Timer> askAgainTimer_;
    std::shared_ptr<fnd::NotificationCenter::Observation> restartSkippedObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> showMainWindowObservation_;
    // Completions and timers hold this weakly: once the service is gone they do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
