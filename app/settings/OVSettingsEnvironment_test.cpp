#include "app/settings/OVSettingsEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Providers start at different times: one setting its source must not wipe another's.
TEST(OVSettingsEnvironmentTest, EachSetterChangesOnlyItsOwnSource) {
    OVSettingsEnvironment::reset();
    OVSettingsEnvironment::setMacSerialNumber([] { return std::string("SERIAL-1"); });
    OVSettingsEnvironment::setOperatingSystemVersion([] {
        return OVSettingsEnvironment::OperatingSystemVersion{15, 1, 0};
    });

    OVSettingsEnvironment environment = OVSettingsEnvironment::current();
    ASSERT_TRUE(environment.macSerialNumber);
    EXPECT_EQ(environment.macSerialNumber(), "SERIAL-1");
    EXPECT_TRUE(environment.isOperatingSystemAtLeast(15, 1, 0));
    EXPECT_FALSE(environment.isOperatingSystemAtLeast(15, 1, 1));

    OVSettingsEnvironment::setMacSerialNumber(nullptr);
    environment = OVSettingsEnvironment::current();
    EXPECT_FALSE(environment.macSerialNumber);
    EXPECT_TRUE(environment.operatingSystemVersion);

    OVSettingsEnvironment::reset();
    environment = OVSettingsEnvironment::current();
    EXPECT_FALSE(environment.operatingSystemVersion);
    EXPECT_TRUE(environment.isOperatingSystemAtLeast(0, 0, 0));
    EXPECT_FALSE(environment.isOperatingSystemAtLeast(0, 0, 1));
}

} // namespace
