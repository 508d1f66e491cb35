/*
 * Exercises the shared environment through its public setters, checking that sources are
 * independent, that clearing works and that the entry table matches what is installed. The
 * environment outlives a single test, so each test resets it at both ends.
 */
#include "app/settings/OVSettingsEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Providers start at different times: one setting its source must not wipe another's.
TEST(OVSettingsEnvironmentTest, EachSetterChangesOnlyItsOwnSource) {
    OVSettingsEnvironment::reset();
    OVSettingsEnvironment::setMacSerialNumber([] { return std::string("SERIAL-1"); });
    OVSettingsEnvironment::setOperatingSystemVersion([] {
        return OVSettingsEnvironment::OperatingSystemVersion{15, 1, 0};
    });

    // This is a snapshot: later setter calls do not show in it, which is why it is taken again
    // after each change below.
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
    // With no source the version counts as 0.0.0, so only a request for 0.0.0 passes and even
    // 0.0.1 is refused.
    EXPECT_TRUE(environment.isOperatingSystemAtLeast(0, 0, 0));
    EXPECT_FALSE(environment.isOperatingSystemAtLeast(0, 0, 1));
}

// The table is what the program's start-up check reads: every entry with a setter is in it, once, and shows
// whether it is installed.
TEST(OVSettingsEnvironmentTest, TheEntryTableListsEverySetterAndWhetherItIsSet) {
    OVSettingsEnvironment::reset();
    OVSettingsEnvironment::setMacSerialNumber([] { return std::string("SERIAL-1"); });

    const std::vector<OVEnvironmentEntry> entries = OVSettingsEnvironment::entries();
    const auto row = [&](const std::string& name) {
        return std::count_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.name == name; });
    };
    // One row for each setter line in the source file, so adding or removing a source means
    // changing this number.
    EXPECT_EQ(entries.size(), 10u);
    for (const char* name : {"operatingSystemVersion", "macSerialNumber", "settingsStoreCreated", "presentError"}) {
        EXPECT_EQ(row(name), 1) << name;
    }
    for (const OVEnvironmentEntry& entry : entries) {
        // Only the serial number was installed after the reset, so every other row must read as
        // not set.
        EXPECT_EQ(entry.isSet, entry.name == "macSerialNumber") << entry.name;
    }
    OVSettingsEnvironment::reset();
}

} // namespace
