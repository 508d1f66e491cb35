#pragma once

#include "frameworks/pushkit/LTPushConfiguration.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace net {
class HttpSession;
}

class LTPushNotificationDataSource;
class LTPushNotificationForMacHandlerDelegate;
class LTPushTransport;

// The push library: registers the computer's token with the product's own token server once the program asks for
// it, withdraws it again, and runs the long poll that delivers notifications while the program wants them. Main
// thread; request completions come back on the main queue. Nothing is sent unless the program calls for it: the
// program asks only after the user agreed.
//
// Wire format (JSON over https, to LTPushConfiguration::tokenReceptorURL):
//   register:   {"action": "register", "token": <hex>, "app_type", "platform_application", ...facts}
//   unregister: {"action": "unregister", "token": <hex>}
// Success is a 2xx answer whose body is an object with "status": 1.
class LTPushNotificationForMac {
public:
    // Defaults key of the SHA-256 (hex) of the last token the server accepted.
    static constexpr const char* kRegisteredTokenHashKey = "LTPushRegisteredDeviceTokenHash";
    // Largest answer to a registration or withdrawal.
    static constexpr int64_t kMaxAnswerBytes = 64 * 1024;
    static constexpr double kRequestTimeout = 60.0;

    // success, and the token that was registered (empty on failure).
    using RegistrationCompletion = std::function<void(bool success, const fnd::Data& token)>;
    using WithdrawalCompletion = std::function<void(bool success)>;

    explicit LTPushNotificationForMac(LTPushConfiguration configuration);
    ~LTPushNotificationForMac();
    LTPushNotificationForMac(const LTPushNotificationForMac&) = delete;
    LTPushNotificationForMac& operator=(const LTPushNotificationForMac&) = delete;

    // Non-owning; the owner of the library outlives it (or clears these first).
    void setDataSource(LTPushNotificationDataSource* dataSource) { dataSource_ = dataSource; }
    LTPushNotificationDataSource* dataSource() const { return dataSource_; }
    void setDelegate(LTPushNotificationForMacHandlerDelegate* delegate) { delegate_ = delegate; }
    LTPushNotificationForMacHandlerDelegate* delegate() const { return delegate_; }

    // "app_type" of registrations.
    void setAppType(std::string appType) { appType_ = std::move(appType); }
    const std::string& appType() const { return appType_; }
    // Outcome lines of requests (never a token); failures are logged either way.
    void setEnableLogs(bool enable) { enableLogs_ = enable; }
    // This library adds no parameters of its own to a registration; the switch is kept for the program's calls.
    void setShouldSendDefaultParameters(bool send) { sendDefaultParameters_ = send; }
    // "platform_application" of registrations.
    void setPlatformApplicationArn(std::string arn) { platformApplicationArn_ = std::move(arn); }

    // Asks the desktop for the computer's token (LTRemoteNotificationRegistration); the answer arrives through the
    // program's remote-notification events.
    void registerForPushNotifications();
    void setDeviceToken(fnd::Data token);
    const fnd::Data& deviceToken() const { return deviceToken_; }
    // True when the token set is the last one the server accepted (by its hash in the defaults).
    bool isCurrentDeviceTokenRegistered() const;
    // Sends the registration of the token set (again, also when it is registered already). No token, or an
    // address that is not https: fails without a request. The completion runs once, on the main queue, unless the
    // library is destroyed first.
    void registerDeviceTokenIfNeeded(RegistrationCompletion completion);
    // Withdraws the computer's token: stops the long poll, removes the token from the secret store and its hash from
    // the defaults at once, then tells the server (a request that outlives the library; its completion does not).
    // With no token stored nothing is sent and the completion gets true.
    void unRegisterForPushNotifications(WithdrawalCompletion completion = {});

    // Lower-case hexadecimal, two digits a byte.
    static std::string stringForDeviceToken(const fnd::Data& token);
    // The desktop refused a token: a log line, nothing stored.
    void initiateScheduledActivities();
    // A clicked remote notification's user info (LTPushNotificationPayload::userInfo): its link goes to the
    // delegate's pushNotificationUrlToOpen, whose answer this returns; no link or no delegate answers false.
    bool handleRemoteNotificationWithInfo(const fnd::Value& userInfo);

    // Starts the long poll with the token set, when the server accepted it and a poll address is configured; the
    // program calls this only while the user wants notifications. Delivered notifications go to the delegate's
    // pushNotificationReceived. True when polling.
    bool startReceivingNotifications();
    void stopReceivingNotifications();
    bool isReceivingNotifications() const;

private:
    std::shared_ptr<fnd::UserDefaults> defaults() const;
    std::shared_ptr<sec::SecretStore> secretStore() const;
    std::shared_ptr<net::HttpSession> session();
    bool addressUsable(const char* what) const;

    LTPushConfiguration configuration_;
    LTPushNotificationDataSource* dataSource_ = nullptr;
    LTPushNotificationForMacHandlerDelegate* delegate_ = nullptr;
    std::string appType_;
    std::string platformApplicationArn_;
    bool enableLogs_ = false;
    bool sendDefaultParameters_ = false;
    fnd::Data deviceToken_;
    std::shared_ptr<net::HttpSession> session_;
    std::unique_ptr<LTPushTransport> transport_;
    // Cleared on destruction, so that completions of requests still in flight do nothing.
    std::shared_ptr<bool> alive_;
};
