/*
 * Connects the account layer to the application core. It first sets the communicator's
 * process-wide trust anchors and key, then registers a factory under each account service's name,
 * and last gives the core a function that reads the active account. The factories and that
 * function run only when the core calls them, so no account service is created here.
 */
#include "app/accounts/OVAccountsStartup.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVInterAppNotificationService.h"
#include "app/accounts/OVPreFetchUserDataService.h"
#include "app/accounts/OVSytemUserIDGenerateService.h"
#include "app/accounts/OVUserAccountsService.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/settings/OVConfig.h"
#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/communicator/LTEncrypter.h"

void OVAccountsStartup::install() {
    // Every request to the maker's services trusts the deployment's anchors besides the system's.
    LTCommunicationManager::setDefaultTrustAnchorsPem(OVConfig::deploymentTrustAnchorsPem());
    // Enciphered bodies use the deployment's key; without one such a request fails before it is sent.
    if (auto key = OVConfig::communicatorEncryptionKey(); !key.empty()) {
        LTEncrypter::setConfiguredKey(std::move(key));
    }

    AppDelegate::setServiceFactory(OVUserAccountsService::kServiceName,
                                   [] { return std::make_shared<OVUserAccountsService>(); });
    AppDelegate::setServiceFactory(OVSytemUserIDGenerateService::kServiceName,
                                   [] { return std::make_shared<OVSytemUserIDGenerateService>(); });
    AppDelegate::setServiceFactory(OVInterAppNotificationService::kServiceName,
                                   [] { return std::make_shared<OVInterAppNotificationService>(); });
    // Hands out the process's one instance, where the other factories make a new object. A second
    // instance would have its own waiters, retry timer and in-progress flag, apart from those that
    // callers of shared() use.
    AppDelegate::setServiceFactory(OVAPITokenService::kServiceName, [] { return OVAPITokenService::shared(); });
    AppDelegate::setServiceFactory(OVPreFetchUserDataService::kServiceName,
                                   [] { return std::make_shared<OVPreFetchUserDataService>(); });

    // The account is looked up at each call, so a later sign-in or switch is seen without
    // installing again; with nobody signed in the result is a null value.
    OVCoreEnvironment::setActiveUserAccount([]() -> fnd::Value {
        auto account = LTAccountsManager::shared().activeUserAccount();
        return account ? account->environmentValue() : fnd::Value();
    });
}
