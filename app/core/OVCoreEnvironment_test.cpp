/*
 * Checks that the callbacks of the shared environment change one entry at a time: three are
 * installed and read back, one is cleared with nullptr, and reset() empties what is left. The
 * entries outlive a single call, so the test starts with reset() to drop whatever was installed
 * before it.
 */
#include "app/core/OVCoreEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Subsystems install their entries as each starts: a later one must not wipe an earlier one's.
TEST(OVCoreEnvironmentTest, EachSetterChangesOnlyItsOwnEntry) {
    OVCoreEnvironment::reset();
    int notices = 0;
    OVCoreEnvironment::setMultipleInstancesNotice([&notices] { ++notices; });
    OVCoreEnvironment::setIsInternetReachable([] { return false; });
    OVCoreEnvironment::setIsPresetBeingEdited([] { return true; });

    // `environment` is an object of its own, so it is fetched again after later changes.
    OVCoreEnvironment environment = OVCoreEnvironment::current();
    ASSERT_TRUE(environment.multipleInstancesNotice && environment.isInternetReachable);
    environment.multipleInstancesNotice();
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(environment.isInternetReachable());
    EXPECT_FALSE(environment.trackEvent);

    OVCoreEnvironment::setIsPresetBeingEdited(nullptr);
    environment = OVCoreEnvironment::current();
    EXPECT_FALSE(environment.isPresetBeingEdited);
    EXPECT_TRUE(environment.multipleInstancesNotice);

    OVCoreEnvironment::reset();
    environment = OVCoreEnvironment::current();
    EXPECT_FALSE(environment.multipleInstancesNotice);
    EXPECT_FALSE(environment.isInternetReachable);
}

} // namespace
