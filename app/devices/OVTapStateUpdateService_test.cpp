/*
 * Runs the launch step against a temporary home and a driver bundle that each case installs or
 * leaves out. The fixture gives the manager a driver path inside that home and counts the posted
 * notifications. One table then varies the tap setting, the user's choice and the driver, and
 * compares the stored setting and the number of posts.
 */
#include "app/devices/OVTapStateUpdateService.h"

#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Reads the user defaults directly and not through OVDefaults, which the service writes with, so
// the test sees what really reached the store.
fnd::Value stored(const char* key) {
    return fnd::UserDefaults::standardUserDefaults()->object(key);
}

class OVTapStateUpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = OrvoDeviceManager::create();
        // Without this path the driver's state would depend on what is installed on the machine
        // that runs the test.
        manager->setDriverBundlePath(home.path() + "/drivers/OrvoAudio.driver");
        // The observation is kept in a member so that it lasts for the whole test; its callback
        // uses this fixture and must not outlive it.
        observation = fnd::NotificationCenter::defaultCenter().addObserver(
            OVTapStateUpdateService::kPlaythroughApproachDidChangeNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification&) { ++approachChanges; });
    }

    // A driver bundle whose version this program accepts.
    void installSuitableDriver() {
        // Writes the two files of the bundle: Info.plist with version 2.0 and
        // Resources/Channels.plist with a channel count of 8. Creating Resources first also
        // creates the bundle folder that Info.plist goes into.
        const std::string bundle = manager->driverBundlePath();
        ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle + "/Resources"));
        auto info = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", fnd::Value("2.0")}},
                                              fnd::PropertyList::Format::Xml);
        auto channels =
            fnd::PropertyList::encode(fnd::Value{{"channelCount", fnd::Value(int64_t{8})}}, fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(info && channels);
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle + "/Info.plist", *info));
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle + "/Resources/Channels.plist", *channels));
    }

    // Declared first, so it exists before the manager is created and is destroyed after the
    // observation and the manager.
    settings::test::TemporaryHome home;
    std::shared_ptr<OrvoDeviceManager> manager;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation;
    int approachChanges = 0;
};

TEST_F(OVTapStateUpdateServiceTest, GoesBackToTheVirtualDeviceOnlyWhenTheTapWasNotTheUsersChoiceAndADriverIsUsable) {
    struct Case {
        const char* what;
        std::optional<bool> useTap;
        std::optional<bool> userChoseTap;
        bool driverInstalled;
        bool tapAfter;
        int posts;
    };
    // The first row is the one that switches. The third differs from it only in the user's choice
    // and the fourth only in the driver, so each condition is shown to block the switch by itself.
    // The last row starts and ends with false, and its zero posts show that nothing was done.
    const std::vector<Case> cases = {
        {"tap not chosen by the user, driver usable", true, false, true, false, 1},
        {"tap not chosen by the user, choice never stored", true, std::nullopt, true, false, 1},
        {"tap chosen by the user", true, true, true, true, 0},
        {"no usable driver", true, false, false, true, 0},
        {"tap not in use", false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The home and the manager are shared by all the cases, so a driver left by the previous
        // one must go first.
        fnd::FileSystem::remove(manager->driverBundlePath());
        if (c.driverInstalled) {
            installSuitableDriver();
        }
        auto defaults = fnd::UserDefaults::standardUserDefaults();
        // Removing the keys is not the same as storing false: the second case needs a choice that
        // was never stored.
        defaults->removeObject(OVTapStateUpdateService::kShouldUseTapPlaythroughKey);
        defaults->removeObject(OVTapStateUpdateService::kUserActionStateUseTapPlaythroughKey);
        if (c.useTap) {
            defaults->setBool(OVTapStateUpdateService::kShouldUseTapPlaythroughKey, *c.useTap);
        }
        if (c.userChoseTap) {
            defaults->setBool(OVTapStateUpdateService::kUserActionStateUseTapPlaythroughKey, *c.userChoseTap);
        }
        approachChanges = 0;
        int completions = 0;
        OVTapStateUpdateService service(manager);
        service.applicationDidFinishLaunching({}, [&] { ++completions; });
        // The completion must run exactly once in every case, also when the service changes
        // nothing.
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(stored(OVTapStateUpdateService::kShouldUseTapPlaythroughKey).boolValue(false), c.tapAfter);
        EXPECT_EQ(approachChanges, c.posts);
    }
}

} // namespace
