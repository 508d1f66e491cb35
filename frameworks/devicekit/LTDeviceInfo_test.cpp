/*
 * Checks the device facts against a simulated system: a fixture file tree for the machine, an
 * in-memory secret store, a defaults domain of its own and a cleared locale environment. SetUp()
 * installs these for the whole process and TearDown() takes them out again. In between, each test
 * writes files, sets variables or overrides the version, then reads the result through
 * LTDeviceInfo, which needs no reset because it reads the system layer on every call.
 */
#include "frameworks/devicekit/LTDeviceInfo.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/PlatformVersion.h"
#include "platform/system/testsupport/FixtureTree.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

class LTDeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::UserDefaults::setStandardDomain("com.example.DeviceKitTest");
        fnd::UserDefaults::resetStandardUserDefaults();
        // A new memory backend for each test keeps an identifier stored by one test out of the
        // next, and keeps the user's real secrets out of play.
        sec::SecretStore::setShared(std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>()));
        sys::MachineFacts::setCurrentRoot(tree.root());
        // LC_ALL and LC_MESSAGES take precedence over LANG, so a value left from the developer's
        // shell could mask the LANG a test sets. Only variables that were set are saved.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
            if (const char* value = std::getenv(name)) {
                saved.emplace_back(name, value);
            }
            unsetenv(name);
        }
    }
    void TearDown() override {
        sys::MachineFacts::setCurrentRoot("");
        // Cleared here rather than in the test, so the override goes away even when a test ends
        // early.
        sys::PlatformVersion::setOverride(std::nullopt);
        sec::SecretStore::setShared(nullptr);
        fnd::UserDefaults::resetStandardUserDefaults();
        fnd::UserDefaults::setStandardDomain("");
        // Unsetting everything first also removes variables that a test added but the shell never
        // had; the saved ones are then put back.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
            unsetenv(name);
        }
        for (const auto& [name, value] : saved) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }

    // Members are built before SetUp() and destroyed after TearDown(), so the home and the tree
    // exist for the whole of each test.
    fnd::test::TemporaryHome home;
    sys::test::FixtureTree tree;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(LTDeviceInfoTest, VersionsMapOntoTheServersNumbers) {
    struct Case {
        sys::PlatformVersion::Version version;
        const char* text;
        int64_t id;
    };
    // The cases cover both ends of the 10.x range, the two majors with fixed numbers, and versions
    // on either side that fall to 8.
    const std::vector<Case> cases = {
        {{10, 15, 7}, "10.15.7", 5}, {{11, 2, 0}, "11.2.0", 6}, {{12, 0, 0}, "12.0.0", 7},
        {{13, 4, 0}, "13.4.0", 8},   {{10, 9, 0}, "10.9.0", 8}, {{10, 10, 0}, "10.10.0", 0},
    };
    for (const auto& c : cases) {
        sys::PlatformVersion::setOverride(c.version);
        EXPECT_EQ(LTDeviceInfo::osVersion(), c.text);
        EXPECT_EQ(LTDeviceInfo::osVersionId(), c.id) << c.text;
    }
    // Calls the overload with explicit numbers, so no override is involved: 0 less 10 is -10,
    // which is out of range.
    EXPECT_EQ(LTDeviceInfo::osVersionId(0, 0), 8) << "an unreadable version";
    EXPECT_EQ(LTDeviceInfo::osName(), "OSX");
}

TEST_F(LTDeviceInfoTest, MachineFactsComeFromTheSystemLayer) {
    // The files end in a newline, as the kernel's own do; the expected values show that it is
    // stripped.
    tree.write("/sys/class/dmi/id/product_name", "MacBookPro16,1\n");
    tree.write("/sys/class/dmi/id/product_family", "MacBook Pro\n");
    tree.write("/proc/sys/kernel/hostname", "studio.example.org\n");
    EXPECT_EQ(LTDeviceInfo::deviceModel(), "MacBookPro16,1");
    EXPECT_EQ(LTDeviceInfo::deviceModelName(), "MacBook Pro");
    EXPECT_EQ(LTDeviceInfo::systemName(), "studio");
    // A host name without a dot must come through whole, not empty.
    tree.write("/proc/sys/kernel/hostname", "studio\n");
    EXPECT_EQ(LTDeviceInfo::systemName(), "studio");
}

TEST_F(LTDeviceInfoTest, IdentifierFallsBackFromSerialToUUIDToUnknownAndSurvivesLostDefaults) {
    // The stale start value shows that the call clears its target instead of leaving it untouched.
    std::optional<std::string> serial = "stale";
    lt_copySerialNumber(&serial);
    EXPECT_FALSE(serial) << "no serial and no machine identifier";
    const std::string first = LTDeviceInfo::userDeviceIdentifier();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(first.rfind("Unknown_", 0), 0u) << first;
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(first.size(), std::string("Unknown_").size() + 36);
    EXPECT_EQ(LTDeviceInfo::userDeviceIdentifier(), first);

    // Losing the defaults entry loses nothing: the secret store keeps the identifier.
    fnd::UserDefaults::standardUserDefaults()->removeObject(LTDeviceInfo::deviceIDKey());
    // This call has to come before the next check, since it is what writes the identifier back
    // into the defaults.
    EXPECT_EQ(LTDeviceInfo::userDeviceIdentifier(), first);
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->stringForKey(LTDeviceInfo::deviceIDKey()));
    const std::string key = LTDeviceInfo::deviceIDKey();
    // The suffix with its underscore is 9 characters long.
    EXPECT_EQ(key.substr(key.size() - 9), "_DeviceID");

    // The UUID part on its own, to show below that it stays the same while the prefix in front of
    // it changes.
    const std::string stored = first.substr(std::string("Unknown_").size());
    tree.write("/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    const auto uuid = LTDeviceInfo::serialNumber();
    // A fatal check, because the lines below dereference the value.
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->size(), 36u);
    EXPECT_EQ(LTDeviceInfo::userDeviceIdentifier(), *uuid + "_" + stored);

    // The machine id is still in the tree, so this shows that a firmware serial takes precedence
    // over the derived UUID.
    tree.write("/sys/class/dmi/id/product_serial", "C02XYZ\n");
    EXPECT_EQ(LTDeviceInfo::serialNumber(), "C02XYZ");
    EXPECT_EQ(LTDeviceInfo::userDeviceIdentifier(), "C02XYZ_" + stored);
}

TEST_F(LTDeviceInfoTest, LocaleFactsHaveDefaults) {
    // The "C" locale names no region, so the country name takes its fallback.
    setenv("LANG", "C", 1);
    EXPECT_EQ(LTDeviceInfo::countryCode(), std::nullopt);
    EXPECT_EQ(LTDeviceInfo::countryName(), "Unknown");
    setenv("LANG", "de_AT.UTF-8", 1);
    EXPECT_EQ(LTDeviceInfo::countryCode(), "AT");
    EXPECT_EQ(LTDeviceInfo::countryName(), "Austria");
    EXPECT_EQ(LTDeviceInfo::languageCode(), "de");
    EXPECT_EQ(LTDeviceInfo::localizationLanguageCode(), "de-AT");
    // ZZ is well formed but names no country, so this reaches the fallback for a code without an
    // English name, not the one for a missing code.
    setenv("LANG", "en_ZZ.UTF-8", 1);
    EXPECT_EQ(LTDeviceInfo::countryName(), "Unknown");
}

TEST_F(LTDeviceInfoTest, HighDensityDisplaysAreFoundByTheirNumber) {
    // Only the second screen is dense, and its number, 42, differs from its position in the list.
    std::vector<ui::Screen> screens = {ui::Screen({0, 0, 1920, 1080}, {0, 0, 1920, 1048}, 1.0, "Desk"),
                                       ui::Screen({1920, 0, 1512, 982}, {1920, 0, 1512, 950}, 2.0, "Laptop", 42)};
    ui::Application::setShared(
        std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>(std::move(screens))));
    EXPECT_FALSE(isTargetDisplayRetina(1)) << "the unnumbered first screen takes number 1";
    EXPECT_TRUE(isTargetDisplayRetina(42));
    // No screen has number 2, although there are two screens: the lookup goes by number, not by
    // position.
    EXPECT_FALSE(isTargetDisplayRetina(2));
    EXPECT_FALSE(LTDeviceInfo::isDisplayRetina()) << "the main screen is the first without a key window";
    // Put back here because TearDown() does not touch the shared application.
    ui::Application::setShared(nullptr);
}

} // namespace
