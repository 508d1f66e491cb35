/*
 * Installs the account services, builds an application delegate and checks that the five named
 * places hold real services, then follows the core's view of the active account from none to a
 * signed-in one.
 */
#include "app/accounts/OVAccountsStartup.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(OVAccountsStartupTest, FillsTheFiveAccountPlacesAndTheActiveAccount) {
    core::test::CoreTestHome home;
    // The accounts manager is shared by the whole process; an account left by another test would
    // break the null check below.
    LTAccountsManager::resetShared();
    OVAccountsStartup::install();

    AppDelegate delegate;
    std::set<std::string> filled;
    for (const auto& service : delegate.services()) {
        // A place without a real service holds a placeholder, which must not count as filled.
        if (!service->isPlaceholder()) {
            filled.insert(std::string(service->serviceName()));
        }
    }
    for (const char* name : {"OVUserAccountsService", "OVSytemUserIDGenerateService", "OVInterAppNotificationService",
                             "OVAPITokenService", "OVPreFetchUserDataService"}) {
        EXPECT_TRUE(filled.count(name)) << name;
    }

    EXPECT_TRUE(OVAppStateRegistry::appStateRegistry().activeUserAccount().isNull());
    auto account = std::make_shared<LTUserAccount>();
    account->setUserId("u-7");
    auto auth = std::make_shared<LTAuthInfo>();
    auth->setAccessToken("session-7");
    account->setAuthInfo(auth);
    LTAccountsManager::shared().add(account);
    const fnd::Value active = OVAppStateRegistry::appStateRegistry().activeUserAccount();
    EXPECT_EQ(active["userId"], fnd::Value("u-7"));
    // Searching the whole serialised text finds the session token at whatever depth it might
    // appear.
    EXPECT_EQ(fnd::Json::stringify(active).value().find("session-7"), std::string::npos) << "never the token";
    LTAccountsManager::resetShared();
    // Factories are process-wide too and would otherwise leak into later tests.
    AppDelegate::resetServiceFactories();
}

} // namespace
