/*
 * Gives the notification handler its login host and redirect addresses at launch, then starts the
 * service and reports completion.
 */
#include "app/accounts/OVInterAppNotificationService.h"

#include "app/accounts/FacebookLogin.h"

#include "app/core/LTInterAppNotificationService.h"
#include "app/settings/OVConfig.h"

void OVInterAppNotificationService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    LTInterAppNotificationService& service = LTInterAppNotificationService::shared();
    if (const std::shared_ptr<LTInterAppNotification>& handler = service.notificationHandler()) {
        handler->setWebLoginHost(OVConfig::webLoginHost());
        handler->setSocialRedirectScheme(OVConfig::socialRedirectScheme());
        auto facebook = FacebookLogin::Configuration::fromDeployment();
        // Without a Facebook configuration the address is set to nothing.
        handler->setFacebookRedirectURI(facebook ? std::optional<std::string>(facebook->redirectURI) : std::nullopt);
    }
    // Started after the handler is set up, and also when there is no handler.
    service.startService();
    if (completion) {
        completion();
    }
}
