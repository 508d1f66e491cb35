/*
 * Runs the launch step against an account saved beforehand and checks what its completion can see.
 * The first manager stores u-1 with a memory-backed secret store and a temporary home in place,
 * then is reset, so the service works with a fresh one.
 */
#include "app/accounts/OVUserAccountsService.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVKeyChainUtility.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"

#include <gtest/gtest.h>

namespace {

TEST(OVUserAccountsServiceTest, TheChainGoesOnOnlyOnceTheStoredAccountsAreLoaded) {
    settings::test::TemporaryHome home;
    sec::SecretStore::setShared(std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>()));
    LTAccountsManager::resetShared();
    {
        auto account = std::make_shared<LTUserAccount>();
        account->setUserId("u-1");
        auto auth = std::make_shared<LTAuthInfo>();
        auth->setAccessToken("session-1");
        account->setAuthInfo(auth);
        LTAccountsManager::shared().add(account);
    }
    // With the manager that held u-1 gone, the account can only come back by being loaded.
    LTAccountsManager::resetShared();
    fnd::UserDefaults::standardUserDefaults()->setString("LTFbAccessTokenKey", "token-of-an-older-build");

    OVUserAccountsService service;
    int completions = 0;
    std::string activeWhenCompleted;
    service.applicationDidFinishLaunching({}, [&] {
        ++completions;
        // Read inside the completion: looking after the call could not tell whether loading came
        // first.
        auto active = LTAccountsManager::shared().activeUserAccount();
        activeWhenCompleted = active ? active->userId().value_or("") : "";
    });
    // Called once, and before the service returned.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(activeWhenCompleted, "u-1");
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object("LTFbAccessTokenKey").isNull())
        << "an older build's social token does not outlive the update";
    LTAccountsManager::resetShared();
    sec::SecretStore::setShared(nullptr);
}

} // namespace
