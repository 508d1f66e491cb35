#include "app/accounts/OVInterAppNotificationService.h"

#include "app/core/LTInterAppNotificationService.h"
#include "app/settings/OVConfig.h"

void OVInterAppNotificationService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    LTInterAppNotificationService& service = LTInterAppNotificationService::shared();
    if (const std::shared_ptr<LTInterAppNotification>& handler = service.notificationHandler()) {
        handler->setWebLoginHost(OVConfig::webLoginHost());
        handler->setSocialRedirectScheme(OVConfig::socialRedirectScheme());
    }
    service.startService();
    if (completion) {
        completion();
    }
}
