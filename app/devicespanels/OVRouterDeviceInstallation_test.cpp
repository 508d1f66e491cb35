#include "app/devicespanels/OVRouterDeviceInstallation.h"

#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The router's installation without a screen: one attempt kept alive until its report, the caller told only of a
// success and only once, whatever the helper answers.
class RouterDeviceInstallationTest : public ::testing::Test {
protected:
    // The package's driver bundle where the tests' helper takes it from.
    void shipDriverBundle() const {
        auto info = fnd::PropertyList::encode(fnd::Value{{fnd::Bundle::kShortVersionKey, "1.3.0"}},
                                              fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(info);
        const std::string root = world.homePath() + "/privileged";
        fnd::FileSystem::createDirectories(root + "/source/OrvoAudio.driver");
        fnd::FileSystem::createDirectories(root + "/driver");
        fnd::FileSystem::writeAtomically(root + "/source/OrvoAudio.driver/Info.plist", *info);
    }

    // Runs the queue until no attempt is left. The helper answers from another thread, so the wait is in real time;
    // the manual clock moves a tenth of a second a look, far too little to reach the attempt's time-out, so that the
    // report is the helper's own.
    void waitForTheReport() {
        ASSERT_TRUE(fnd::test::eventually([&] {
            world.drain();
            if (OVRouterDeviceInstallation::runningCount() == 0) {
                return true;
            }
            world.advance(0.1);
            return false;
        }));
    }

    sys::test::FakePrivilegedRunner& runner() { return world.useFakePrivilegedHelper(); }

    devicespanelstest::DevicesPanelsWorld world;
};

TEST_F(RouterDeviceInstallationTest, TheCallerHearsOfASuccessOnceAndOfNothingElse) {
    struct Case {
        const char* label;
        bool ship;
        bool dismissed;
        int successes;
    };
    const std::vector<Case> cases = {
        {"installed", true, false, 1},
        {"the authorisation dismissed", true, true, 0},
        {"no bundle to install", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.ship) {
            shipDriverBundle();
        } else {
            (void)fnd::FileSystem::remove(world.homePath() + "/privileged/source/OrvoAudio.driver");
        }
        runner().setDismissed(c.dismissed);
        const size_t runsBefore = runner().runs().size();
        int successes = 0;
        OVRouterDeviceInstallation::perform(1, [&successes] { ++successes; });
        EXPECT_EQ(OVRouterDeviceInstallation::runningCount(), 1) << "the attempt lives on without its caller";
        waitForTheReport();
        EXPECT_EQ(runner().runs().size(), runsBefore + 1) << "the helper was asked once";
        EXPECT_EQ(OVRouterDeviceInstallation::runningCount(), 0);
        world.advance(300);
        world.drain();
        EXPECT_EQ(successes, c.successes);
    }
}

} // namespace
