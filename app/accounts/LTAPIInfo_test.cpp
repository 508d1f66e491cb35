/*
 * Tests how the identity record is put together, with the machine's files and the locale under the
 * test's control. The fixture points MachineFacts at a temporary tree, clears the locale variables
 * and resets the class-level values, so each test begins without a serial number or a region. The
 * tests then add one fact at a time and compare the record with it.
 */
#include "app/accounts/LTAPIInfo.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "frameworks/devicekit/LTDeviceInfo.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The class-level values, the machine root and the environment belong to the process and outlive a
// test, so the fixture handles them both before and after each one. Its members are built before
// the constructor body runs, which is why tree.root() can be used there.
class LTAPIInfoTest : public ::testing::Test {
protected:
    LTAPIInfoTest() {
        LTAPIInfo::resetClassValues();
        sys::MachineFacts::setCurrentRoot(tree.root());
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
            if (const char* value = std::getenv(name)) {
                // The value is copied into a string before unsetenv, after which the pointer from
                // getenv may no longer be valid.
                saved.emplace_back(name, value);
            }
            unsetenv(name);
        }
    }
    ~LTAPIInfoTest() override {
        LTAPIInfo::resetClassValues();
        sys::MachineFacts::setCurrentRoot("");
        for (const auto& [name, value] : saved) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }

    core::test::CoreTestHome home;
    sys::test::FixtureTree tree;
    std::vector<std::pair<std::string, std::string>> saved;
};

// Walks through the combinations of serial number and system user id. Without a serial number the
// result stays empty even when a user id is stored, because deviceID returns before it reads the
// id.
TEST_F(LTAPIInfoTest, TheDeviceIdGainsTheSystemUserIdOnceOneIsStored) {
    const std::shared_ptr<OVDefaults> defaults = OVDefaults::sharedDefaults();
    EXPECT_EQ(LTAPIInfo::deviceID(), std::nullopt) << "no serial number, no machine identifier";
    defaults->saveSystemUserIdWithUserId("ada");
    EXPECT_EQ(LTAPIInfo::deviceID(), std::nullopt) << "whatever the system user id";
    EXPECT_EQ(LTAPIInfo::generateBasicAPIInfo().deviceId(), std::nullopt);

    // The file ends in a newline, but the expected serial is "C02XYZ" without it.
    tree.write("/sys/class/dmi/id/product_serial", "C02XYZ\n");
    // Clears the "ada" stored above, which would otherwise add its suffix to the plain serial.
    defaults->saveSystemUserIdWithUserId(std::nullopt);
    EXPECT_EQ(LTAPIInfo::deviceID(), "C02XYZ");
    defaults->saveSystemUserIdWithUserId("ada");
    EXPECT_EQ(LTAPIInfo::deviceID(), "C02XYZ[uid:ada]");
    defaults->saveSystemUserIdWithUserId("");
    EXPECT_EQ(LTAPIInfo::deviceID(), "C02XYZ[uid:]");
}

TEST_F(LTAPIInfoTest, RecordsCarryTheIdentityAndOnlyTheFullOneTheToken) {
    tree.write("/sys/class/dmi/id/product_serial", "C02XYZ\n");
    OVDefaults::sharedDefaults()->saveSystemUserIdWithUserId("ada");
    // The country is the region part of the locale: "de_CH.UTF-8" gives "CH".
    setenv("LANG", "de_CH.UTF-8", 1);

    const LTAPIInfo basic = LTAPIInfo::generateBasicAPIInfo();
    EXPECT_EQ(basic.deviceId(), "C02XYZ[uid:ada]");
    EXPECT_EQ(basic.userDeviceId(), LTDeviceInfo::userDeviceIdentifier());
    EXPECT_EQ(basic.appType(), OVConfig::appTypeForServer());
    EXPECT_EQ(basic.appId(), OVConfig::productIdentifierForServer());
    EXPECT_EQ(basic.product(), "orvo3d");
    EXPECT_EQ(basic.countryCode(), "CH");
    EXPECT_EQ(basic.isTestMode(), OVConfig::isTestBuild());
    EXPECT_EQ(basic.isProduction(), OVConfig::isProductionModeBuild());
    EXPECT_EQ(basic.deviceToken(), std::nullopt);
    EXPECT_EQ(basic.apiKey(), std::nullopt);

    const LTAPIInfo full = LTAPIInfo::generateAPIInfo("api-token");
    EXPECT_EQ(full.deviceToken(), "api-token");
    EXPECT_EQ(full.deviceId(), basic.deviceId());
    EXPECT_EQ(full.appId(), basic.appId());
    EXPECT_EQ(full.apiKey(), std::nullopt);

    // The "C" locale names no region, so the fallback text is used.
    setenv("LANG", "C", 1);
    EXPECT_EQ(LTAPIInfo::currentCountryCode(), "Unknown");
    EXPECT_EQ(LTAPIInfo::generateBasicAPIInfo().countryCode(), "Unknown");
}

TEST_F(LTAPIInfoTest, ClassValuesKeepWhatIsSet) {
    EXPECT_EQ(OVConfig::appTypeForServer(OVConfig::Build{}), "mac") << "no store edition";
    // The setters run before anything reads the class-level values, so the record must carry these
    // texts and not the computed ones.
    LTAPIInfo::setClassAppType("xas");
    LTAPIInfo::setClassProduct("other");
    LTAPIInfo::setClassAppId("com.example.app");
    const LTAPIInfo info = LTAPIInfo::generateBasicAPIInfo();
    EXPECT_EQ(info.appType(), "xas");
    EXPECT_EQ(info.product(), "other");
    EXPECT_EQ(info.appId(), "com.example.app");
}

} // namespace
