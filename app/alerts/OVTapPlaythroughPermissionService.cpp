/*
 * Listens for the silence notification from launch on and answers it with a notice window,
 * provided the platform version and the stored tap setting allow it. Whether a window is loaded
 * serves as the "already showing" state: it blocks further notices until OK drops the window.
 */
#include "app/alerts/OVTapPlaythroughPermissionService.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Window.h"

OVTapPlaythroughPermissionService::OVTapPlaythroughPermissionService()
    : OVUnsupportedDriverNotificationController(kNibName, kTitleKey, kMessageKey) {}

OVTapPlaythroughPermissionService::~OVTapPlaythroughPermissionService() {
    // The registered callback captures this object, so it must not outlive it.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVTapPlaythroughPermissionService::applicationDidFinishLaunching(const Notification& /*notification*/,
                                                                      Completion completion) {
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, kTapPlaythroughSilenceNotification, nullptr,
        [this](const Notification& notification) { didReceiveSilenceInTapPlaythrough(notification); });
    if (completion) {
        completion();
    }
}

void OVTapPlaythroughPermissionService::didReceiveSilenceInTapPlaythrough(const Notification& /*notification*/) {
    if (sys::PlatformVersion::current().major < kFirstSupportedMajorVersion) {
        return;
    }
    if (!fnd::UserDefaults::standardUserDefaults()->boolForKey(kShouldUseTapPlaythroughKey)) {
        return;
    }
    // Silence may be reported repeatedly; while a notice is loaded, later reports neither rebuild
    // it nor slide it in again.
    if (isWindowLoaded()) {
        return;
    }
    // A dismissed notice let its window go, so this builds it afresh.
    window();
    prepareWindowForShowing();
    queueSlideIn();
}

void OVTapPlaythroughPermissionService::okButtonAction(ActionTarget* /*sender*/) {
    if (!isWindowLoaded()) {
        return;
    }
    // The local pointer keeps the window alive through the calls below, until after the controller
    // has let go of it.
    const std::shared_ptr<ui::Window> shown = window();
    shown->animator().setAlphaValue(0.0);
    shown->orderOut();
    // The next silence loads a fresh notice.
    setWindow(nullptr);
}
