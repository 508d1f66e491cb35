/*
 * Exercises the utility on the shared secret store of a test home, and in one test on a backend
 * that can refuse adds. The fixture forgets the cached bundle seed before and after each test,
 * because that cache is process-wide and would outlive the store it was read from. Several tests
 * also go to the store directly, either to see what was really written or to plant data that
 * saveValue would not produce.
 */
#include "app/accounts/OVKeyChainUtility.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <gtest/gtest.h>

namespace {

// An archived object of a class the program knows, which the utility must still refuse to read back.
class ArchivedThing : public fnd::KeyedArchive::Codable {
public:
    std::string archiveClassName() const override { return "OVArchivedThing"; }
    void encode(fnd::KeyedArchive::Encoder& coder) const override { coder.encodeInt("n", 1); }
    // Succeeds without reading anything, so a refusal to load this object cannot be put down to a
    // failing decode.
    static std::shared_ptr<ArchivedThing> decode(fnd::KeyedArchive::Decoder&) {
        return std::make_shared<ArchivedThing>();
    }
};

// A store whose adds fail once asked to, as a locked keyring's do.
class FlakyBackend : public sec::MemorySecretBackend {
public:
    // Only adding can fail; updates keep the working behaviour of the base class, which is what
    // separates the two save paths.
    int32_t add(const sec::SecretItem& item) override {
        return refuseAdds ? sec::kSecInteractionNotAllowed : sec::MemorySecretBackend::add(item);
    }
    bool refuseAdds = false;
};

class OVKeyChainUtilityTest : public ::testing::Test {
protected:
    OVKeyChainUtilityTest() { OVKeyChainUtility::forgetBundleSeedIdentifier(); }
    ~OVKeyChainUtilityTest() override { OVKeyChainUtility::forgetBundleSeedIdentifier(); }
    core::test::CoreTestHome home;
};

TEST_F(OVKeyChainUtilityTest, SavingLoadingAndDeletingByKey) {
    // An unknown key is not an error: loading gives nothing and deleting reports that no item was
    // removed.
    EXPECT_FALSE(OVKeyChainUtility::loadValueForKey("token"));
    EXPECT_FALSE(OVKeyChainUtility::deleteValueForKey("token"));

    EXPECT_TRUE(OVKeyChainUtility::saveValue(fnd::Value("first"), "token"));
    const fnd::Value second{{"access", "second"}, {"expires", 3600}};
    EXPECT_TRUE(OVKeyChainUtility::saveValue(second, "token"));
    EXPECT_EQ(OVKeyChainUtility::loadValueForKey("token"), second);

    sec::SecretItem item;
    // Reads the item past the utility, with the key as both service and account, to see the stored
    // attributes themselves.
    ASSERT_EQ(sec::SecretStore::shared()->find({"token", "token", std::nullopt}, &item), sec::kSecSuccess);
    EXPECT_EQ(item.accessibility, sec::Accessibility::AfterFirstUnlock);
    EXPECT_EQ(fnd::KeyedArchive::unarchivedValue(item.data).value(), second) << "one item, holding the second value";

    EXPECT_TRUE(OVKeyChainUtility::deleteValueForKey("token"));
    EXPECT_FALSE(OVKeyChainUtility::loadValueForKey("token"));
}

TEST_F(OVKeyChainUtilityTest, AFailingStoreNeverLosesTheValueItHolds) {
    auto backend = std::make_unique<FlakyBackend>();
    // The backend moves into the shared store, which keeps it alive, so this reference can still
    // flip the switch later.
    FlakyBackend& flaky = *backend;
    sec::SecretStore::setShared(std::make_shared<sec::SecretStore>(std::move(backend)));
    ASSERT_TRUE(OVKeyChainUtility::saveValue(fnd::Value("kept"), "token"));
    flaky.refuseAdds = true;
    // "other" has no item, so saving it needs the add that is now refused, while "token" already
    // has one and is updated in place.
    EXPECT_FALSE(OVKeyChainUtility::saveValue(fnd::Value("new"), "other"));
    EXPECT_TRUE(OVKeyChainUtility::saveValue(fnd::Value("replaced"), "token"));
    EXPECT_EQ(OVKeyChainUtility::loadValueForKey("token"), fnd::Value("replaced"));
}

TEST_F(OVKeyChainUtilityTest, GroupsCarryTheBundleSeed) {
    EXPECT_EQ(OVKeyChainUtility::getBundleSeedIdentifier(), sec::SecretStore::kBundleSeed);
    EXPECT_EQ(OVKeyChainUtility::getFullAppleIdentifier("com.lumentide.shared"),
              std::string(sec::SecretStore::kBundleSeed) + ".com.lumentide.shared");
    const std::string full = std::string(sec::SecretStore::kBundleSeed) + ".group";
    // A name that already carries the seed comes back unchanged, so expanding it twice does no
    // harm.
    EXPECT_EQ(OVKeyChainUtility::getFullAppleIdentifier(full), full);
    EXPECT_EQ(OVKeyChainUtility::getKeychainQuery("k", "group").accessGroup, full);
    EXPECT_EQ(OVKeyChainUtility::getKeychainQuery("k", std::nullopt).accessGroup, "");

    EXPECT_TRUE(OVKeyChainUtility::saveValue(fnd::Value("grouped"), "k", "group"));
    EXPECT_EQ(OVKeyChainUtility::loadValueForKey("k", "group"), fnd::Value("grouped"));
    // "other" expands to a different full group from "group", so the search does not match the
    // stored item.
    EXPECT_FALSE(OVKeyChainUtility::loadValueForKey("k", "other"));
    EXPECT_EQ(OVKeyChainUtility::loadValueForKey("k"), fnd::Value("grouped")) << "no group asks any group";
}

TEST_F(OVKeyChainUtilityTest, OnlyArchivesOfPlainValuesReadBack) {
    // Registered so that the class is known to the archive; the refusal below then comes from
    // asking for plain values only, not from an unknown class name.
    fnd::KeyedArchive::registerClass<ArchivedThing>("OVArchivedThing");
    // Adds raw data under the attributes the utility itself would search for, so the later loads
    // find the items and fail only at unarchiving. A failed ASSERT here leaves just the lambda,
    // not the test.
    const auto store = [](const std::string& key, fnd::Data data) {
        sec::SecretItem item = OVKeyChainUtility::getKeychainQuery(key, std::nullopt);
        item.data = std::move(data);
        ASSERT_EQ(sec::SecretStore::shared()->add(item), sec::kSecSuccess);
    };
    store("object", fnd::KeyedArchive::archivedData(ArchivedThing()).value());
    store("garbage", fnd::Data{'n', 'o', 't'});

    // Capture starts before the loads, as both return the same empty result and only the log shows
    // that an item was found and refused.
    fnd::LogCapture log;
    EXPECT_FALSE(OVKeyChainUtility::loadValueForKey("object"));
    EXPECT_FALSE(OVKeyChainUtility::loadValueForKey("garbage"));
    EXPECT_TRUE(log.contains("Unarchive of object failed"));
    EXPECT_TRUE(log.contains("Unarchive of garbage failed"));
}

} // namespace
