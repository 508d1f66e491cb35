#include "app/director/OrvoDirector.h"

#include "app/director/testsupport/DirectorFixture.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using directortest::DirectorTest;

constexpr const char* kUninstalled = OrvoDirector::kOrvoDeviceUninstalledNotification;

// The developer panel asks on every volume-state click: however often it asks, the removal is followed once, the
// headphone-type handler is the one made first, and false lets go of the removal only.
TEST_F(DirectorTest, FollowingTheDeviceRemovalIsHeldOnceAndFalseLetsGoOfItOnly) {
    ASSERT_EQ(director.observerCount(kUninstalled), 0u);
    ASSERT_FALSE(director.hdphTypeHandler());

    director.observeDeviceUninstall(true);
    const auto handler = director.hdphTypeHandler();
    ASSERT_TRUE(handler);
    director.observeDeviceUninstall(true);
    EXPECT_EQ(director.observerCount(kUninstalled), 1u);
    EXPECT_EQ(director.hdphTypeHandler(), handler);

    director.observeDeviceUninstall(false);
    EXPECT_EQ(director.observerCount(kUninstalled), 0u);
    EXPECT_EQ(director.hdphTypeHandler(), handler);
    director.observeDeviceUninstall(false);
    EXPECT_EQ(director.observerCount(kUninstalled), 0u);
}

// A followed removal switches system-wide processing off and ends the following; after false it changes nothing.
TEST_F(DirectorTest, TheFollowedRemovalSwitchesSystemWideOffAndAnUnfollowedOneDoesNothing) {
    grantAccess();
    director.begin();
    ASSERT_TRUE(director.isSystemWideEnabled());

    director.observeDeviceUninstall(false);
    fnd::NotificationCenter::defaultCenter().post(kUninstalled);
    EXPECT_TRUE(director.isSystemWideEnabled());

    director.observeDeviceUninstall(true);
    director.observeDeviceUninstall(true);
    fnd::NotificationCenter::defaultCenter().post(kUninstalled);
    EXPECT_FALSE(director.isSystemWideEnabled());
    EXPECT_EQ(director.observerCount(kUninstalled), 0u);
    director.end();
}

} // namespace
