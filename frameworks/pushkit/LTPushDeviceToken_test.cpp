/*
 * Checks the token's life in the secret store: made once, shared by keepers over the same store,
 * replaced when the stored item has the wrong size, and gone after removal. Plain memory stores
 * serve the normal cases, and FailingBackend makes a single operation fail to reach the error
 * paths.
 */
#include "frameworks/pushkit/LTPushDeviceToken.h"

#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A store whose every call of one kind fails, as a locked keyring or a full disk would.
class FailingBackend : public sec::MemorySecretBackend {
public:
    // Picks the one operation that fails; the others go on to the memory backend, so a store that
    // fails on Remove can still be given a token first.
    enum class Fails { Find, Add, Remove };
    explicit FailingBackend(Fails fails) : fails_(fails) {}
    int32_t find(const sec::SecretQuery& query, std::vector<sec::SecretItem>& items) override {
        // This status is neither success nor "not found", so tokenCreatingIfNeeded() must stop at
        // the read.
        return fails_ == Fails::Find ? sec::kSecInteractionNotAllowed : MemorySecretBackend::find(query, items);
    }
    int32_t add(const sec::SecretItem& item) override {
        return fails_ == Fails::Add ? sec::kSecIO : MemorySecretBackend::add(item);
    }
    int32_t remove(const sec::SecretQuery& query) override {
        return fails_ == Fails::Remove ? sec::kSecIO : MemorySecretBackend::remove(query);
    }

private:
    Fails fails_;
};

std::shared_ptr<sec::SecretStore> memoryStore() {
    return std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
}

TEST(LTPushDeviceTokenTest, TheTokenIsMadeOnceAndKeptUntilRemoved) {
    auto store = memoryStore();
    LTPushDeviceToken keeper(store);
    EXPECT_EQ(keeper.existingToken(), std::nullopt);

    auto first = keeper.tokenCreatingIfNeeded();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), LTPushDeviceToken::kTokenBytes);
    // A second keeper over the same store must return the same bytes, which shows that the token
    // lives in the store and not in the object.
    EXPECT_EQ(LTPushDeviceToken(store).tokenCreatingIfNeeded().value(), *first);
    EXPECT_EQ(keeper.existingToken(), *first);

    auto elsewhere = LTPushDeviceToken(memoryStore()).tokenCreatingIfNeeded();
    ASSERT_TRUE(elsewhere);
    EXPECT_NE(*elsewhere, *first) << "two computers got the same token";

    EXPECT_TRUE(keeper.remove());
    EXPECT_EQ(keeper.existingToken(), std::nullopt);
    EXPECT_TRUE(keeper.remove()) << "nothing left to remove is no failure";
    // The new token is drawn afresh, so equal bytes would mean that the removed one had survived
    // somewhere.
    EXPECT_NE(keeper.tokenCreatingIfNeeded().value(), *first) << "a withdrawn token came back";
}

TEST(LTPushDeviceTokenTest, AnItemThatIsNotATokenIsReplacedInPlace) {
    auto store = memoryStore();
    // Three bytes instead of 32: the lookup succeeds but the size check fails, which leads to the
    // update branch and not to add.
    sec::SecretItem stray{LTPushDeviceToken::kSecretService, LTPushDeviceToken::kSecretAccount, "", "", {}, {1, 2, 3}};
    ASSERT_EQ(store->add(stray), sec::kSecSuccess);
    LTPushDeviceToken keeper(store);
    EXPECT_EQ(keeper.existingToken(), std::nullopt);
    auto token = keeper.tokenCreatingIfNeeded();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), LTPushDeviceToken::kTokenBytes);
    EXPECT_EQ(keeper.existingToken(), *token);
}

TEST(LTPushDeviceTokenTest, AStoreThatRefusesGivesAnErrorNeverAnUnkeptToken) {
    // Find fails at the first read; Add gets past it with "not found" and fails on storing. Both
    // errors must carry the token's own domain.
    for (auto fails : {FailingBackend::Fails::Find, FailingBackend::Fails::Add}) {
        LTPushDeviceToken keeper(std::make_shared<sec::SecretStore>(std::make_unique<FailingBackend>(fails)));
        auto token = keeper.tokenCreatingIfNeeded();
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().domain(), LTPushDeviceToken::kErrorDomain);
    }
    LTPushDeviceToken stuck(
        std::make_shared<sec::SecretStore>(std::make_unique<FailingBackend>(FailingBackend::Fails::Remove)));
    // Creation uses only find and add here, so it succeeds and the failure below comes from the
    // removal alone.
    ASSERT_TRUE(stuck.tokenCreatingIfNeeded());
    EXPECT_FALSE(stuck.remove());
}

} // namespace
