/*
 * Tests the account store against its three places: the list in memory, the "Accounts" table in
 * the user defaults and the tokens in the secret store. The fixture counts update notifications
 * and imitates a new launch by dropping the shared manager and loading again, so what survives
 * must have come from storage. Most tests change an account, then compare the raw stored table,
 * the reloaded accounts and the count.
 */
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVKeyChainUtility.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <gtest/gtest.h>

namespace {

// Without a token the account gets no LTAuthInfo at all, which differs from one whose LTAuthInfo
// holds no token. The refusal test covers both.
std::shared_ptr<LTUserAccount> makeAccount(std::optional<std::string> userId, std::optional<std::string> token,
                                           std::optional<std::string> name = {},
                                           std::optional<std::string> email = {}) {
    auto account = std::make_shared<LTUserAccount>();
    account->setUserId(std::move(userId));
    account->setUserName(std::move(name));
    account->setEmail(std::move(email));
    if (token) {
        auto authInfo = std::make_shared<LTAuthInfo>();
        authInfo->setAccessToken(std::move(token));
        account->setAuthInfo(std::move(authInfo));
    }
    return account;
}

// The raw value, read past the manager: null when no table was ever written, which is not the same
// as an empty dictionary.
fnd::Value storedAccounts() {
    return fnd::UserDefaults::standardUserDefaults()->object(LTAccountsManager::kAccountsKey);
}

// A secret store that refuses to keep anything.
class RefusingBackend : public sec::MemorySecretBackend {
public:
    // Only adding is overridden, so lookups still work and find nothing.
    int32_t add(const sec::SecretItem&) override { return sec::kSecInteractionNotAllowed; }
};

class LTAccountsManagerTest : public ::testing::Test {
protected:
    LTAccountsManagerTest() {
        // The manager is shared by the whole process, so accounts from an earlier test must be
        // dropped before this one starts.
        LTAccountsManager::resetShared();
        OVKeyChainUtility::forgetBundleSeedIdentifier();
        // The callback holds a pointer to the fixture and changes its counter, so the destructor
        // has to remove the observation before the fixture is gone. The callback also checks, for
        // every post, that no object and no user info are sent.
        observation = fnd::NotificationCenter::defaultCenter().addObserver(
            LTAccountsManager::kAccountUpdateNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification& notification) {
                EXPECT_EQ(notification.object, nullptr);
                EXPECT_TRUE(notification.userInfo.isNull());
                ++posts;
            });
    }
    ~LTAccountsManagerTest() override {
        fnd::NotificationCenter::defaultCenter().remove(observation);
        LTAccountsManager::resetShared();
    }

    // A new launch: the table is read again from what was stored.
    LTAccountsManager::AccountList relaunch() {
        // Dropping the manager empties the list but not the stores, so every account in the result
        // was rebuilt from them.
        LTAccountsManager::resetShared();
        LTAccountsManager::AccountList loaded;
        int calls = 0;
        LTAccountsManager::shared().loadAccountsWithCompletion([&](const LTAccountsManager::AccountList& accounts) {
            loaded = accounts;
            ++calls;
        });
        // Checked straight after the call, so a completion that ran later or twice would fail. It
        // also has to run when nothing is stored.
        EXPECT_EQ(calls, 1);
        return loaded;
    }

    core::test::CoreTestHome home;
    LTAccountsManager& store() { return LTAccountsManager::shared(); }
    int posts = 0;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation;
};

// Follows one account through add and relaunch, and checks that the token appears nowhere in the
// defaults.
TEST_F(LTAccountsManagerTest, AnAddedAccountSurvivesARelaunchWithItsTokenOnlyInTheSecretStore) {
    EXPECT_TRUE(relaunch().empty()) << "nothing stored";
    EXPECT_EQ(store().activeUserAccount(), nullptr);

    auto account = makeAccount("u-1", "session-s3cret", "Ada", "ada@example.org");
    account->setAccountType(LTUserAccount::kAccountTypeGoogle);
    // Set to show that it is left out: the stored entry has no field for it, and the reloaded
    // account has none.
    account->setAdditionalInfo({{"plan", fnd::Value("pro")}});
    store().add(account);
    EXPECT_EQ(posts, 1);
    // Compares pointers, so the store must hand back the very object that was added.
    EXPECT_EQ(store().activeUserAccount(), account);
    EXPECT_EQ(store().accountWithWithuserId("u-1"), account);

    EXPECT_EQ(storedAccounts(), (fnd::Value{{"u-1", fnd::Value{{"UserID", "u-1"},
                                                               {"Name", "Ada"},
                                                               {"Email", "ada@example.org"},
                                                               {"AccountType", "Google"}}}}));
    // Searches the printed form of the whole table, which would catch the token under any key.
    EXPECT_EQ(storedAccounts().description().find("s3cret"), std::string::npos);

    const LTAccountsManager::AccountList loaded = relaunch();
    ASSERT_EQ(loaded.size(), 1u);
    // The same account by its fields, but a new object built from storage.
    EXPECT_NE(loaded[0], account);
    EXPECT_EQ(loaded[0]->userId(), "u-1");
    EXPECT_EQ(loaded[0]->userName(), "Ada");
    EXPECT_EQ(loaded[0]->email(), "ada@example.org");
    EXPECT_EQ(loaded[0]->accountType(), "Google");
    EXPECT_EQ(loaded[0]->accessToken(), "session-s3cret");
    EXPECT_TRUE(loaded[0]->additionalInfo().empty()) << "never stored";
    EXPECT_EQ(LTAccountsManager::shared().activeUserAccount(), loaded[0]);

    // Loading again keeps one account per user id.
    LTAccountsManager::shared().loadAccountsWithCompletion(
        [](const LTAccountsManager::AccountList& accounts) { EXPECT_EQ(accounts.size(), 1u); });
}

// Runs through six inputs: a missing id, an empty id, an empty token, no auth info, auth info
// without a token, and a null pointer. Each must leave memory, storage and the count untouched.
TEST_F(LTAccountsManagerTest, AccountsWithoutAnIdOrATokenAreRefused) {
    auto noAuthInfo = makeAccount("u-1", std::nullopt);
    auto noToken = makeAccount("u-1", std::nullopt);
    noToken->setAuthInfo(std::make_shared<LTAuthInfo>());
    for (const auto& account : {makeAccount(std::nullopt, "t"), makeAccount("", "t"), makeAccount("u-1", ""),
                                noAuthInfo, noToken, std::shared_ptr<LTUserAccount>()}) {
        store().add(account);
    }
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(store().accounts().empty());
    EXPECT_TRUE(storedAccounts().isNull());
}

TEST_F(LTAccountsManagerTest, AddingAnIdAgainReplacesItsAccountAndEntry) {
    store().add(makeAccount("u-1", "first", "First"));
    // Has no name although the first account had one, so the missing "Name" below proves that the
    // entry is replaced and not merged.
    auto second = makeAccount("u-1", "second", std::nullopt, "b@example.org");
    store().add(second);
    EXPECT_EQ(posts, 2);
    // One account is left, and it is the second object.
    EXPECT_EQ(store().accounts(), LTAccountsManager::AccountList{second});
    EXPECT_EQ(storedAccounts(), (fnd::Value{{"u-1", fnd::Value{{"UserID", "u-1"}, {"Email", "b@example.org"}}}}));
    const LTAccountsManager::AccountList loaded = relaunch();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->accessToken(), "second");
}

// The account is put into the list before its token is saved, so it stays usable. With the token
// refused, no entry is written and nothing is posted.
TEST_F(LTAccountsManagerTest, ASecretStoreThatRefusesKeepsTheAccountForThisRunOnly) {
    sec::SecretStore::setShared(std::make_shared<sec::SecretStore>(std::make_unique<RefusingBackend>()));
    auto account = makeAccount("u-1", "t");
    store().add(account);
    EXPECT_EQ(store().activeUserAccount(), account);
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(storedAccounts().isNull());
}

TEST_F(LTAccountsManagerTest, RemovingPostsOnlyWhenTheTableOrTheStoredFormHeldTheAccount) {
    auto account = makeAccount("u-1", "t");
    store().remove(account);
    EXPECT_EQ(posts, 0) << "held nowhere";
    EXPECT_TRUE(storedAccounts().isNull()) << "nothing written";

    store().add(account);
    store().add(makeAccount("u-2", "t2"));
    // Each add above posted once; the count starts over so that it shows the removals alone.
    posts = 0;
    store().remove(account);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(store().accountWithWithuserId("u-1"), nullptr);
    // Only the removed id leaves the table. The entry for u-2 holds just its id, since that
    // account has no other facts.
    EXPECT_EQ(storedAccounts(), (fnd::Value{{"u-2", fnd::Value{{"UserID", "u-2"}}}}));
    EXPECT_FALSE(OVKeyChainUtility::loadValueForKey(std::string(LTAccountsManager::kSessionTokenKeyPrefix) + "u-1"))
        << "the token leaves with the account";

    store().remove(account);
    EXPECT_EQ(posts, 1) << "already gone";

    // Only in the stored form (another launch's table): still a change.
    LTAccountsManager::resetShared();
    // The new manager's list is empty, so the change is found only in the stored table. An id
    // without a token is enough to remove an account.
    store().remove(makeAccount("u-2", std::nullopt));
    EXPECT_EQ(posts, 2);
    // Removing the last entry leaves an empty dictionary behind, not a missing table.
    EXPECT_EQ(storedAccounts(), fnd::Value(fnd::Dictionary{}));
    EXPECT_TRUE(relaunch().empty());
}

TEST_F(LTAccountsManagerTest, UpdateRewritesAStoredEntryWithoutPosting) {
    auto account = makeAccount("u-1", "t", "Ada");
    store().add(account);
    posts = 0;
    // The account is the object already in the list, so these changes are in memory at once and
    // update only has to store them.
    account->setEmail("ada@example.org");
    account->setUserName(std::nullopt);
    account->authInfo()->setAccessToken("renewed");
    store().update(account);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(storedAccounts(), (fnd::Value{{"u-1", fnd::Value{{"UserID", "u-1"}, {"Email", "ada@example.org"}}}}));
    // The renewed token is read back after a relaunch, so it must have reached the secret store.
    // at(0) throws if nothing was loaded, where an index would be undefined.
    EXPECT_EQ(relaunch().at(0)->accessToken(), "renewed");

    // An account that was removed (or never added) is not brought back.
    auto gone = makeAccount("u-9", "t9");
    // A full id and token are not enough for an update: without a stored entry it returns before
    // it writes anything.
    store().update(gone);
    EXPECT_FALSE(storedAccounts().contains("u-9"));
}

// Stores six entries in the older or a damaged form, and only the first can become an account. The
// test then checks what was moved, what stayed, and that a second launch no longer needs the
// archive.
TEST_F(LTAccountsManagerTest, OlderEntriesLoadAndTheirTokensMoveToTheSecretStoreOnce) {
    const auto archive = [](const fnd::Value& value) { return fnd::Value(*fnd::KeyedArchive::archivedData(value)); };
    fnd::UserDefaults::standardUserDefaults()->setObject(
        LTAccountsManager::kAccountsKey,
        fnd::Value{
            // The entry's "UserID" names the account, not its key.
            {"old-key", fnd::Value{{"UserID", "u-1"}, {"Name", "Ada"}, {"AccessToken", archive("legacy-token")}}},
            // Not a string: skipped and left as it is.
            {"u-2", fnd::Value{{"UserID", "u-2"}, {"AccessToken", archive(fnd::Value(42))}}},
            {"u-3", fnd::Value{{"UserID", "u-3"}, {"AccessToken", fnd::Value("not an archive")}}},
            {"u-4", fnd::Value{{"UserID", ""}, {"AccessToken", archive("t")}}},
            {"u-5", fnd::Value{{"UserID", "u-5"}, {"AccessToken", archive("")}}},
            {"u-6", fnd::Value("not an entry")},
        });

    const LTAccountsManager::AccountList loaded = relaunch();
    // The others drop out for different reasons: an archived number, text in place of an archive,
    // an empty id, an archived empty token, and an entry that is not a dictionary.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->userId(), "u-1");
    EXPECT_EQ(loaded[0]->userName(), "Ada");
    EXPECT_EQ(loaded[0]->accessToken(), "legacy-token");
    const fnd::Value stored = storedAccounts();
    // The cleaned entry stays under its old key; it is not filed again under the user id.
    EXPECT_EQ(stored["old-key"], (fnd::Value{{"UserID", "u-1"}, {"Name", "Ada"}})) << "the archive left the defaults";
    EXPECT_TRUE(stored["u-2"].contains("AccessToken")) << "what cannot move stays";
    // Skipped entries are written back with the rest, so all six are still there after the move.
    EXPECT_EQ(stored.size(), 6u);

    // The archive is gone from the defaults by now, so this token can only come from the secret
    // store.
    const LTAccountsManager::AccountList again = relaunch();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->accessToken(), "legacy-token");
    // Covers both launches, including the one that rewrote the table.
    EXPECT_EQ(posts, 0) << "loading announces nothing";
}

} // namespace
