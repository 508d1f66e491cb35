#include "app/core/SystemInformation.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemInformation, VersionFromOsReleaseElseKernel) {
    struct Case {
        const char* osRelease;
        const char* kernel;
        int64_t major, minor, patch;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "6.1.0-13-amd64", 12, 0, 0},
        {"VERSION_ID=22.04\n", "6.5.0", 22, 4, 0},
        {"ID=fedora\nVERSION_ID='39'\n", "6.6.1", 39, 0, 0},
        {"ID=arch\nBUILD_ID=rolling\n", "6.6.7-arch1-1", 6, 6, 7},
        {"VERSION_ID=\"bookworm\"\n", "5.10", 5, 10, 0},
        {"", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const OperatingSystemVersion version = operatingSystemVersionFrom(c.osRelease, c.kernel);
        EXPECT_EQ(version.major, c.major) << c.osRelease;
        EXPECT_EQ(version.minor, c.minor) << c.osRelease;
        EXPECT_EQ(version.patch, c.patch) << c.osRelease;
    }
}

TEST(SystemInformation, FactsAlwaysHaveAnAnswer) {
    core::test::CoreTestHome home;
    EXPECT_FALSE(currentMacMachineName().empty());
    EXPECT_GT(currentOSVersionCode(), 0);
    copyPlatformSerialNumber(nullptr);

    // Without a readable firmware serial the stored identifier comes next.
    std::string firmware;
    copyPlatformSerialNumber(&firmware);
    if (firmware.empty()) {
        fnd::UserDefaults::standardUserDefaults()->setString("MacSerialId", "C02XYZ");
        EXPECT_EQ(macSerialNumber(), "C02XYZ");
    }
}

} // namespace

TEST(SystemInformation, TheStoredSerialIdentifierIsCopiedFromTheSecretStoreIntoTheDefaults) {
    core::test::CoreTestHome home;
    EXPECT_FALSE(storedMacSerialIdentifier().has_value());

    sec::SecretItem item;
    item.service = item.account = "MacSerialId";
    item.accessibility = sec::Accessibility::Always;
    item.data = {'C', '0', '2', 'X'};
    ASSERT_EQ(sec::SecretStore::shared()->add(item), sec::kSecSuccess);
    EXPECT_EQ(storedMacSerialIdentifier(), "C02X");
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->stringForKey("MacSerialId"), "C02X");

    // The defaults answer from now on, and the item itself is left as it was.
    ASSERT_EQ(sec::SecretStore::shared()->remove({"MacSerialId", "MacSerialId", std::nullopt}), sec::kSecSuccess);
    EXPECT_EQ(storedMacSerialIdentifier(), "C02X");
}
