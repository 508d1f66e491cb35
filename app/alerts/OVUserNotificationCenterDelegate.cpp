/*
 * Routes a clicked notification, whether it comes from the centre or from the launch notification,
 * through one handling method. That method asks for the main window first, then offers a remote
 * notification to the push handler, and removes from the centre whatever was not taken.
 */
#include "app/alerts/OVUserNotificationCenterDelegate.h"

#include "app/alerts/OVRemoteUserNotificationProtocol.h"

#include <utility>

OVUserNotificationCenterDelegate::OVUserNotificationCenterDelegate(std::shared_ptr<OVUserNotificationCenter> center)
    : center_(center ? std::move(center) : OVUserNotificationCenter::defaultUserNotificationCenter()) {
    center_->setDelegate(this);
}

OVUserNotificationCenterDelegate::~OVUserNotificationCenterDelegate() {
    // Another delegate may have been set since; clearing the pointer unconditionally would cut
    // that one off.
    if (center_->delegate() == this) {
        center_->setDelegate(nullptr);
    }
}

void OVUserNotificationCenterDelegate::attemptToProcessUserNotificationFromNotification(
    const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value& carried = notification.userInfo[kLaunchUserNotificationKey];
    // A missing or malformed entry yields no notification, and the launch goes on without a window
    // request.
    if (std::optional<OVUserNotification> userNotification = OVUserNotification::fromValue(carried)) {
        handleUserNotification(userNotification);
    }
}

bool OVUserNotificationCenterDelegate::handleUserNotification(const std::optional<OVUserNotification>& notification) {
    if (!notification) {
        return false;
    }
    fnd::NotificationCenter::defaultCenter().post(kShowMainWindowNotification, this);
    // A remote notification stays in the centre only if the handler returns true. With no handler
    // set, or a false answer, it is removed like a local one.
    if (notification->remote && remoteNotificationHandler_ &&
        remoteNotificationHandler_->handleActivationOfRemoteUserNotification(*notification)) {
        return true;
    }
    center_->removeDeliveredNotification(*notification);
    return true;
}

void OVUserNotificationCenterDelegate::userNotificationCenterDidActivateNotification(
    OVUserNotificationCenter&, const OVUserNotification& notification) {
    handleUserNotification(notification);
}

bool OVUserNotificationCenterDelegate::userNotificationCenterShouldPresentNotification(OVUserNotificationCenter&,
                                                                                       const OVUserNotification&) {
    return true;
}
