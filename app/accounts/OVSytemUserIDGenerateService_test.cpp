/*
 * Tests when the id is made, what is stored and how often the token is cleared. The service gets a
 * fake name source and a fake clearing step that write to one event list, so a test sees both the
 * order of the steps and that nothing ran. Stored ids are read back through the shared defaults,
 * while the account manager is driven directly to sign users in and out.
 */
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVSytemUserIDGenerateService.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/settings/OVDefaults.h"

#include <gtest/gtest.h>

namespace {

class OVSytemUserIDGenerateServiceTest : public ::testing::Test {
protected:
    // The test home is a member, so it exists before this body runs and outlasts the destructor's:
    // both resets happen while it is in place.
    OVSytemUserIDGenerateServiceTest() { LTAccountsManager::resetShared(); }
    ~OVSytemUserIDGenerateServiceTest() override { LTAccountsManager::resetShared(); }

    std::unique_ptr<OVSytemUserIDGenerateService> makeService() {
        return std::make_unique<OVSytemUserIDGenerateService>(
            [this] {
                events.push_back("name");
                return userName;
            },
            [this] { events.push_back("clear token"); });
    }
    // Launches the service; answers whether the chain went on before the call returned.
    bool launch(OVSytemUserIDGenerateService& service) {
        // A local is enough because the service completes before it returns.
        bool completed = false;
        service.applicationDidFinishLaunching({}, [&] { completed = true; });
        return completed;
    }
    std::optional<std::string> stored() { return OVDefaults::sharedDefaults()->readSystemUserId(); }

    core::test::CoreTestHome home;
    std::string userName = "ada\n";
    std::vector<std::string> events;
};

TEST_F(OVSytemUserIDGenerateServiceTest, WithNobodySignedInTheIdIsMadeOnceAndTheTokenClearedOnce) {
    auto service = makeService();
    EXPECT_TRUE(launch(*service));
    EXPECT_EQ(stored(), "ada");
    EXPECT_EQ(events, (std::vector<std::string>{"name", "clear token"}));

    // A later launch, and every later call, finds the id and does nothing.
    auto next = makeService();
    EXPECT_TRUE(launch(*next));
    next->clearMacSerialIDBasedDeviceIDBasedData();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(OVSytemUserIDGenerateServiceTest, BlanksAreRemovedAndAnEmptyNameStoresNothing) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"ada lovelace\n", "adalovelace"}, {" \n", std::nullopt}, {"", std::nullopt}};
    for (const auto& [name, expected] : cases) {
        // Without this the id stored by an earlier case would end the call before the name is
        // read.
        OVDefaults::sharedDefaults()->saveSystemUserIdWithUserId(std::nullopt);
        events.clear();
        userName = name;
        makeService()->clearMacSerialIDBasedDeviceIDBasedData();
        EXPECT_EQ(stored(), expected) << name;
        // The name is asked for in each case, so the list has an entry; for " \n" it is the only
        // one.
        EXPECT_EQ(events.back() == "clear token", expected.has_value()) << "the token is kept when nothing is stored";
    }
}

TEST_F(OVSytemUserIDGenerateServiceTest, ASignedInUserIsWaitedForUntilTheyLeave) {
    auto account = std::make_shared<LTUserAccount>();
    account->setUserId("u-1");
    account->setAuthInfo(std::make_shared<LTAuthInfo>());
    account->authInfo()->setAccessToken("t");
    LTAccountsManager::shared().add(account);

    auto service = makeService();
    EXPECT_TRUE(launch(*service)) << "the chain does not wait";
    EXPECT_TRUE(events.empty());

    // Each of these steps leaves an account active: after u-1 goes, u-2 is still there.
    LTAccountsManager::shared().update(account);
    auto other = std::make_shared<LTUserAccount>(*account);
    other->setUserId("u-2");
    LTAccountsManager::shared().add(other);
    LTAccountsManager::shared().remove(account);
    EXPECT_TRUE(events.empty()) << "an account is still active";

    LTAccountsManager::shared().remove(other);
    EXPECT_EQ(stored(), "ada");
    EXPECT_EQ(events, (std::vector<std::string>{"name", "clear token"}));

    // The observer is still in place, but the service finds "ada" stored when the account leaves.
    LTAccountsManager::shared().add(account);
    LTAccountsManager::shared().remove(account);
    EXPECT_EQ(events.size(), 2u) << "made once";
}

} // namespace
