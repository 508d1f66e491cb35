/*
 * Listens for executed actions from launch to termination and runs the preset-change feedback when
 * a live per-application volume controller changed the equalizer preset.
 */
#include "app/volume/OVAppPresetRememberNotifyService.h"

#include "app/effects/OVActionEvents.h"

#include "app/volume/OVAppwideVolumeController.h"
#include "app/volume/OVVolumeEnvironment.h"

OVAppPresetRememberNotifyService::~OVAppPresetRememberNotifyService() {
    // The registered closure holds a plain pointer to this service, so the observer must also go
    // when the service is destroyed without a termination notice.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVAppPresetRememberNotifyService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, OVActionEvents::actionExecutedNotificationName(), nullptr,
        [this](const Notification& notification) { actionEventWithNotification(notification); });
    if (completion) {
        completion();
    }
}

void OVAppPresetRememberNotifyService::applicationWillTerminate(const Notification&) {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVAppPresetRememberNotifyService::actionEventWithNotification(const Notification& notification) {
    const fnd::Value& userInfo = notification.userInfo;
    if (!userInfo.isDictionary()) {
        return;
    }
    // The executor is merely compared with the addresses of live controllers, never dereferenced,
    // so a null or outdated one is simply turned away.
    if (!OVAppwideVolumeController::isController(OVActionEvents::executor(userInfo)) ||
        OVActionEvents::actionEventEnum(userInfo) != OVActionEvent::equalizerPresetChange) {
        return;
    }
    OVVolumeEnvironment::runActionFeedback(kPresetChangeFeedback, true);
}
