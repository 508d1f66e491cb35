/*
 * Checks the launch types, the status word and the relaunch flag of OVAppState. Successive
 * launches are imitated by separate instances, each with its own version, that share the standard
 * user defaults: what one instance stores, the next one compares with.
 */
#include "app/core/OVAppState.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace {

class OVAppStateTest : public testing::Test {
protected:
    // One process of the program at a version.
    std::unique_ptr<OVAppState> process(const std::string& version) {
        // Null defaults select the standard ones, which stored() reads as well.
        return std::make_unique<OVAppState>(nullptr, [version] { return version; });
    }
    fnd::Value stored(const char* key) { return fnd::UserDefaults::standardUserDefaults()->object(key); }

    core::test::CoreTestHome home;
};

TEST_F(OVAppStateTest, FirstLaunchThenSameVersion) {
    auto first = process("2.1");
    EXPECT_EQ(first->launchType(), OVAppState::kFirstLaunch);
    EXPECT_EQ(stored(OVAppState::kLastActiveVersionKey), fnd::Value("2.1"));
    EXPECT_TRUE(stored(OVAppState::kPreviousActiveVersionKey).isNull());
    // With the key gone, a fresh comparison would store the version again; the cached answer does
    // not look.
    fnd::UserDefaults::standardUserDefaults()->removeObject(OVAppState::kLastActiveVersionKey);
    EXPECT_EQ(first->launchType(), OVAppState::kFirstLaunch) << "kept for the process";

    // Put back so that the next instance finds "2.1" and reports the same version.
    fnd::UserDefaults::standardUserDefaults()->setString(OVAppState::kLastActiveVersionKey, "2.1");
    EXPECT_EQ(process("2.1")->launchType(), OVAppState::kSameVersion);
}

TEST_F(OVAppStateTest, VersionChangeRemembersThePreviousVersion) {
    process("2.1")->launchType();
    EXPECT_EQ(process("2.2")->launchType(), OVAppState::kVersionChanged);
    EXPECT_EQ(stored(OVAppState::kPreviousActiveVersionKey), fnd::Value("2.1"));
    EXPECT_EQ(stored(OVAppState::kLastActiveVersionKey), fnd::Value("2.2"));
}

// The first process stores "2.1" under the interface key only, the second "2.2" under the other
// key only. The third, at "2.2", therefore matches one and differs from the other.
TEST_F(OVAppStateTest, InterfaceLaunchTypeIsKeptApart) {
    process("2.1")->launchTypeForUI();
    process("2.2")->launchType();
    auto third = process("2.2");
    EXPECT_EQ(third->launchType(), OVAppState::kSameVersion);
    EXPECT_EQ(third->launchTypeForUI(), OVAppState::kVersionChanged);
}

TEST_F(OVAppStateTest, StatusWord) {
    auto state = process("1");
    EXPECT_EQ(state->getAppStatus(), 1u);
    // Bits are added to the initial 1: 1 | 6 = 7.
    state->setAppStatus(0x6);
    EXPECT_EQ(state->getAppStatus(), 0x7u);
    state->resetAppStatus(0x3);
    EXPECT_EQ(state->getAppStatus(), 0x4u);
}

TEST_F(OVAppStateTest, CancelledQuitCancelsTheRelaunch) {
    class Refusing : public ui::ApplicationDelegate {
        ui::TerminateReply applicationShouldTerminate(ui::Application&) override { return ui::TerminateReply::Cancel; }
    } refusing;
    ui::Application::shared().setDelegate(&refusing);
    OVAppState::sharedAppState().relaunchApp();
    EXPECT_FALSE(OVAppState::sharedAppState().isRelaunchPending());
    EXPECT_FALSE(ui::Application::shared().hasTerminated());

    // Detaches the local delegate before it goes out of scope, and lets the second quit go
    // through.
    ui::Application::shared().setDelegate(nullptr);
    OVAppState::sharedAppState().relaunchApp();
    EXPECT_TRUE(OVAppState::sharedAppState().isRelaunchPending());
    EXPECT_TRUE(ui::Application::shared().hasTerminated());
    // The shared instance outlives this test, so the pending flag must not stay set.
    OVAppState::sharedAppState().cancelRelaunch();
}

} // namespace
