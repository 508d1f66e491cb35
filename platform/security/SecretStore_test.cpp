/*
 * Runs the same tests of SecretStore over the memory, file and keyring back ends. SetUp() builds a
 * new store for the back end named by the parameter, and the tests then speak only to the store,
 * so they check its own rules together with the back end's. They cover the life of an item,
 * selection by access group and the bundle-seed probe.
 */
#include "platform/security/SecretStore.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/FileSecretBackend.h"
#include "platform/security/LibsecretBackend.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecurityStatus.h"
#include "platform/security/testsupport/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace sec {
namespace {

fnd::Data bytesOf(std::string_view text) { return fnd::Data(text.begin(), text.end()); }

// Uses the key as both service and account, which is why the queries below repeat it. The label
// stays empty and the class stays at its default unless a test sets them.
SecretItem item(const std::string& key, std::string_view value, const std::string& group = {}) {
    SecretItem made;
    made.service = key;
    made.account = key;
    made.accessGroup = group;
    made.data = bytesOf(value);
    return made;
}

enum class Kind { Memory, File, Keyring };

// The same behaviour table runs against every back end. The keyring one runs on a keyring daemon the test starts
// on its own bus; where that cannot start, the test says why and skips.
class SecretStoreTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        switch (GetParam()) {
        case Kind::Memory:
            store_ = std::make_unique<SecretStore>(std::make_unique<MemorySecretBackend>());
            break;
        case Kind::File:
            // Lies inside the temporary home, so the test does not touch the user's own secrets
            // file.
            store_ = std::make_unique<SecretStore>(std::make_unique<FileSecretBackend>(home_.dataHome() + "/App"));
            break;
        case Kind::Keyring: {
            if (const std::string& why = test::PrivateKeyring::shared(); !why.empty()) {
                // With CI set in the environment, a keyring that cannot start is a failure, so the
                // keyring tests cannot drop out unnoticed there; elsewhere they are skipped.
                // Either way SetUp() returns at once and GoogleTest does not run the test body,
                // which would otherwise use a null store_.
                if (std::getenv("CI")) {
                    FAIL() << "the keyring test cannot run: " << why;
                }
                GTEST_SKIP() << why;
            }
            auto backend = LibsecretBackend::connect("test.SecretStore");
            ASSERT_NE(backend, nullptr);
            store_ = std::make_unique<SecretStore>(std::move(backend));
            break;
        }
        }
    }

    // Declared before store_, so the home exists before the store is built and outlives it when
    // the members are destroyed in reverse order.
    fnd::test::TemporaryHome home_{"orvo-secrets"};
    std::unique_ptr<SecretStore> store_;
};

TEST_P(SecretStoreTest, AddFindUpdateDeleteRoundTrip) {
    // Starts capturing before the first store call, so the check at the end covers everything
    // logged by the operations in between.
    fnd::LogCapture log;
    SecretItem added = item("DeviceKey", "value-one");
    added.label = "Device";
    added.accessibility = Accessibility::Always;
    EXPECT_EQ(store_->add(added), kSecSuccess);
    // The data differs, but service, account and the empty group are the same, and those alone
    // make a duplicate. The next find shows that the refused add left the first value in place.
    EXPECT_EQ(store_->add(item("DeviceKey", "value-two")), kSecDuplicateItem);

    SecretItem found;
    ASSERT_EQ(store_->find({"DeviceKey", "DeviceKey", std::nullopt}, &found), kSecSuccess);
    EXPECT_EQ(found.data, bytesOf("value-one"));
    EXPECT_EQ(found.label, "Device");
    // Nothing is kept readable at all times: the class stored is the user's default protection.
    EXPECT_EQ(found.accessibility, Accessibility::AfterFirstUnlock);

    // No label is passed, so this replaces only the data.
    EXPECT_EQ(store_->update({"DeviceKey", "DeviceKey", std::nullopt}, bytesOf("value-three")), kSecSuccess);
    ASSERT_EQ(store_->find({"DeviceKey", "DeviceKey", std::nullopt}, &found), kSecSuccess);
    EXPECT_EQ(found.data, bytesOf("value-three"));

    EXPECT_EQ(store_->remove({"DeviceKey", "DeviceKey", std::nullopt}), kSecSuccess);
    EXPECT_EQ(store_->find({"DeviceKey", "DeviceKey", std::nullopt}, &found), kSecItemNotFound);
    EXPECT_EQ(store_->remove({"DeviceKey", "DeviceKey", std::nullopt}), kSecItemNotFound);
    EXPECT_EQ(store_->update({"Missing", "Missing", std::nullopt}, bytesOf("x")), kSecItemNotFound);

    // Includes value-two, which was refused: a secret must stay out of the log on the error path
    // as well.
    for (const char* secret : {"value-one", "value-two", "value-three"}) {
        EXPECT_FALSE(log.contains(secret)) << secret;
    }
}

TEST_P(SecretStoreTest, AccessGroupsSelectItems) {
    EXPECT_EQ(store_->add(item("Token", "shared", "TEAM.group")), kSecSuccess);
    // Same service and account as the item above but another group, so it is a second item and not
    // a duplicate.
    EXPECT_EQ(store_->add(item("Token", "own")), kSecSuccess);
    SecretItem found;
    ASSERT_EQ(store_->find({"Token", "Token", std::string("TEAM.group")}, &found), kSecSuccess);
    EXPECT_EQ(found.data, bytesOf("shared"));
    // An empty string asks for items with an empty group, while nullopt asks for any group. A back
    // end that treated the two alike could return "shared" here.
    ASSERT_EQ(store_->find({"Token", "Token", std::string()}, &found), kSecSuccess);
    EXPECT_EQ(found.data, bytesOf("own"));
    EXPECT_EQ(store_->find({"Token", "Token", std::string("OTHER.group")}, &found), kSecItemNotFound);
    // Without a group both Token items match and both are deleted; had only the first gone, the
    // find below would still succeed.
    EXPECT_EQ(store_->remove({"Token", "Token", std::nullopt}), kSecSuccess);
    EXPECT_EQ(store_->find({"Token", "Token", std::nullopt}, &found), kSecItemNotFound);
}

// The expected answers come from SecretStore itself, so they are the same for every back end and
// need no item added beforehand.
TEST_P(SecretStoreTest, TheBundleSeedProbeAnswersAFixedSeed) {
    SecretItem probe;
    ASSERT_EQ(store_->find({"", SecretStore::kBundleSeedAccount, std::nullopt}, &probe), kSecSuccess);
    const std::string group = probe.accessGroup;
    // The group is "LOCALSEED.bundleSeedID"; cutting it at the first dot leaves the prefix, which
    // is how a program would read its seed from it.
    EXPECT_EQ(group.substr(0, group.find('.')), SecretStore::kBundleSeed);
    SecretItem add;
    add.account = SecretStore::kBundleSeedAccount;
    EXPECT_EQ(store_->add(add), kSecSuccess);
}

INSTANTIATE_TEST_SUITE_P(Backends, SecretStoreTest, ::testing::Values(Kind::Memory, Kind::File, Kind::Keyring),
                         [](const auto& info) {
                             // The returned text ends the test's name, as in
                             // Backends/SecretStoreTest.AccessGroupsSelectItems/File. It must be
                             // unique for each parameter and use only characters GoogleTest
                             // accepts in names. A new Kind needs its own case, because default
                             // would give it the name Keyring a second time.
                             switch (info.param) {
                             case Kind::Memory:
                                 return "Memory";
                             case Kind::File:
                                 return "File";
                             default:
                                 return "Keyring";
                             }
                         });

} // namespace
} // namespace sec
