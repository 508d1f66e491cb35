#pragma once

#include "app/alerts/OVUserNotificationCenter.h"

#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <optional>

class OVRemoteUserNotificationProtocol;

// Handles clicks on the program's notifications, the one that started the program included: every click brings the
// main window forward ("ShowMainWindowNotification"); a notification from the push server goes to the remote
// handler, anything else is taken out of the centre. While it lives it is the centre's delegate. Main thread only.
class OVUserNotificationCenterDelegate : public OVUserNotificationCenter::Delegate {
public:
    static constexpr const char* kShowMainWindowNotification = "ShowMainWindowNotification";
    // Where the launch notification's user info carries the notification that started the program (its value form,
    // OVUserNotification::toValue).
    static constexpr const char* kLaunchUserNotificationKey = "LaunchUserNotification";

    // Becomes the delegate of `center` (the program's default centre when none is given).
    explicit OVUserNotificationCenterDelegate(std::shared_ptr<OVUserNotificationCenter> center = nullptr);
    ~OVUserNotificationCenterDelegate() override;
    OVUserNotificationCenterDelegate(const OVUserNotificationCenterDelegate&) = delete;
    OVUserNotificationCenterDelegate& operator=(const OVUserNotificationCenterDelegate&) = delete;

    // Non-owning: the push service owns this delegate, not the reverse.
    OVRemoteUserNotificationProtocol* remoteNotificationHandler() const { return remoteNotificationHandler_; }
    void setRemoteNotificationHandler(OVRemoteUserNotificationProtocol* handler) {
        remoteNotificationHandler_ = handler;
    }

    // The application's launch notification: handles the notification it carries, if any.
    void attemptToProcessUserNotificationFromNotification(const fnd::NotificationCenter::Notification& notification);
    // False only when there is no notification.
    bool handleUserNotification(const std::optional<OVUserNotification>& notification);

    void userNotificationCenterDidActivateNotification(OVUserNotificationCenter& center,
                                                       const OVUserNotification& notification) override;
    // Notifications show while the program is in front as well.
    bool userNotificationCenterShouldPresentNotification(OVUserNotificationCenter& center,
                                                         const OVUserNotification& notification) override;

    const std::shared_ptr<OVUserNotificationCenter>& center() const { return center_; }

private:
    std::shared_ptr<OVUserNotificationCenter> center_;
    OVRemoteUserNotificationProtocol* remoteNotificationHandler_ = nullptr;
};
