#pragma once

#include "app/core/LTInterAppNotification.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where the links of the product's scheme that reach the running program go: each is handed to the notification
// handler, which posts what the link asks for (LTInterAppNotification). Until startService, the application
// delegate receives opened links itself and passes them here only once the browser-extension service runs; from
// startService on, the application's URL handler sends every link here, a second start's links included (they
// arrive through the instance forwarder). Main thread only.
class LTInterAppNotificationService {
public:
    static constexpr const char* kAdonWebExtensionNotification = LTInterAppNotification::kAdonWebExtensionNotification;
    static constexpr const char* kURLKey = LTInterAppNotification::kURLKey;

    // The process's instance, made on first use and never released.
    static LTInterAppNotificationService& shared();

    LTInterAppNotificationService();

    // Makes this instance the shared application's URL handler; links opened before went to the delegate. The
    // handler refers to this instance, which must outlive the application object (the shared one always does).
    void startService();
    bool isStarted() const { return started_; }

    const std::shared_ptr<LTInterAppNotification>& notificationHandler() const { return notificationHandler_; }
    void setNotificationHandler(std::shared_ptr<LTInterAppNotification> handler);

    void didTriggerURLSchemeEvents(const std::vector<std::string>& urls);
    void didTriggerURLSchemeEvent(std::string_view url);

private:
    std::shared_ptr<LTInterAppNotification> notificationHandler_;
    bool started_ = false;
};
