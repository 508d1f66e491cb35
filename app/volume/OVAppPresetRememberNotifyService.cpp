#include "app/volume/OVAppPresetRememberNotifyService.h"

#include "app/volume/OVAppwideVolumeController.h"
#include "app/volume/OVVolumeEnvironment.h"

OVAppPresetRememberNotifyService::~OVAppPresetRememberNotifyService() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVAppPresetRememberNotifyService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, OVAppwideVolumeController::kActionExecutedNotification, nullptr,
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
    const fnd::Value* executor = userInfo.find(OVAppwideVolumeController::kActionEventExecutorKey);
    if (!executor || !executor->isInteger() ||
        !OVAppwideVolumeController::isController(
            reinterpret_cast<const void*>(static_cast<uintptr_t>(executor->intValue())))) {
        return;
    }
    const fnd::Value* event = userInfo.find(OVAppwideVolumeController::kActionEventTypeKey);
    if (!event || !event->isNumber() || event->intValue() != OVAppwideVolumeController::kEqualizerPresetChangeEvent) {
        return;
    }
    OVVolumeEnvironment::runActionFeedback(kPresetChangeFeedback, true);
}
