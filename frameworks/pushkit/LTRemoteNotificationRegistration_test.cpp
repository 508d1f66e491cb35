/*
 * Checks that registration reports the stored token, or the store's error, through the installed
 * handlers and only once the main queue runs. In-memory secret stores stand behind it, one of them
 * refusing to add items.
 */
#include "frameworks/pushkit/LTRemoteNotificationRegistration.h"

#include "frameworks/pushkit/LTPushDeviceToken.h"
#include "frameworks/pushkit/testsupport/LTPushServerFake.h"
#include "platform/foundation/Error.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Only adding fails; lookups still work and find nothing, so creating the token gets as far as
// storing it.
class RefusingBackend : public sec::MemorySecretBackend {
public:
    int32_t add(const sec::SecretItem&) override { return sec::kSecAuthFailed; }
};

class LTRemoteNotificationRegistrationTest : public ::testing::Test {
protected:
    LTRemoteNotificationRegistrationTest() {
        LTRemoteNotificationRegistration::setHandlers({
            [this](const fnd::Data& token) { tokens.push_back(token); },
            [this](const fnd::Error& error) { errors.push_back(error); },
        });
    }
    // The handlers are global and capture this fixture, so they must be removed before it is gone.
    ~LTRemoteNotificationRegistrationTest() override { LTRemoteNotificationRegistration::setHandlers({}); }

    std::vector<fnd::Data> tokens;
    std::vector<fnd::Error> errors;
};

TEST_F(LTRemoteNotificationRegistrationTest, ReportsTheKeptTokenLaterOnTheMainQueue) {
    auto store = std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
    LTRemoteNotificationRegistration::registerForRemoteNotifications(store);
    // Nothing has pumped the main loop yet, so a token here could only come from a synchronous
    // report.
    EXPECT_TRUE(tokens.empty()) << "reported inside the call";
    // The same store is used again, so the second report must repeat the first token rather than
    // make a new one.
    LTRemoteNotificationRegistration::registerForRemoteNotifications(store);
    ASSERT_TRUE(LTPushServerFake::pumpMainUntil([&] { return tokens.size() == 2; }));
    EXPECT_EQ(tokens[0], tokens[1]);
    EXPECT_EQ(LTPushDeviceToken(store).existingToken(), tokens[0]);
    EXPECT_TRUE(errors.empty());
}

TEST_F(LTRemoteNotificationRegistrationTest, AStoreThatRefusesTakesTheFailureEvent) {
    auto store = std::make_shared<sec::SecretStore>(std::make_unique<RefusingBackend>());
    LTRemoteNotificationRegistration::registerForRemoteNotifications(store);
    ASSERT_TRUE(LTPushServerFake::pumpMainUntil([&] { return !errors.empty(); }));
    EXPECT_TRUE(tokens.empty());
    EXPECT_EQ(errors[0].domain(), LTPushDeviceToken::kErrorDomain);
    EXPECT_EQ(errors[0].code(), sec::kSecAuthFailed);
}

} // namespace
