/*
 * Runs the launch service against a fresh CoreTestHome and watches it from outside: through
 * callbacks set in OVCoreEnvironment, the completion flag, the lock and the application's
 * terminated state. One test covers a launch that goes through, and the others the three reasons
 * to quit: a second copy, an earlier product and a runtime folder that is refused.
 */
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVLaunchService.h"
#include "app/core/OrvoApplication.h"
#include "app/core/testsupport/CoreTestHome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(OVLaunchService, SecondCopyShowsTheNoticeQuitsAndStopsTheChain) {
    core::test::CoreTestHome home;
    // Plays the part of the running copy. The result stays in scope to the end of the test, so the
    // lock is held while the service tries to take it; a holder in the same process counts as
    // elsewhere.
    OVSingleInstanceLock::Result running = OVSingleInstanceLock::acquire(OVLaunchService::kInstanceLockName);
    ASSERT_TRUE(running.lock);
    int notices = 0;
    OVCoreEnvironment::setMultipleInstancesNotice([&notices] { ++notices; });

    OVLaunchService service;
    bool completed = false;
    service.applicationDidFinishLaunching({}, [&completed] { completed = true; });
    EXPECT_EQ(notices, 1);
    // The completion is what starts the next service, so its absence shows that the chain stopped.
    EXPECT_FALSE(completed);
    EXPECT_TRUE(OrvoApplication::sharedApplication().hasTerminated());
}

TEST(OVLaunchService, FirstCopyRunsAndReportsItsLaunch) {
    core::test::CoreTestHome home;
    std::vector<std::pair<int64_t, fnd::Dictionary>> events;
    // Must be set before the launch, because the events are sent during
    // applicationDidFinishLaunching and are dropped when there is no callback.
    OVCoreEnvironment::setTrackEvent(
        [&events](int64_t event, const fnd::Dictionary& properties) { events.emplace_back(event, properties); });

    OVLaunchService service;
    bool completed = false;
    service.applicationDidFinishLaunching({}, [&completed] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(service.holdsInstanceLock());
    EXPECT_EQ(gChannelLayout.load(), 1);
    // A fresh home is a first launch: the first-launch event, then the launch event.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, OVLaunchService::kFirstLaunchEvent);
    EXPECT_EQ(events[1].first, OVLaunchService::kLaunchEvent);
    EXPECT_EQ(events[1].second.at("Launch Mode"), fnd::Value("First Launch"));
    EXPECT_EQ(events[1].second.at("Login State"), fnd::Value("Not Logged-in"));
}

TEST(OVLaunchService, AnEarlierProductStartingLaterQuitsTheProgram) {
    core::test::CoreTestHome home;
    int notices = 0;
    OVCoreEnvironment::setMultipleVersionsNotice([&notices] { ++notices; });
    OVLaunchService service;
    // The launch has to succeed first, since the observer is registered only after the run is
    // confirmed.
    service.applicationDidFinishLaunching({}, [] {});

    // Same maker but not in the list of earlier products, so it must bring no notice.
    fnd::NotificationCenter::workspaceCenter().post(
        OVLaunchService::kDidLaunchApplicationNotification, nullptr,
        fnd::Value{{OVLaunchService::kApplicationBundleIdentifierKey, "com.lumentide.Player"}});
    EXPECT_EQ(notices, 0);
    // "com.lumentide.Orvo2" is in the list, so this post raises the count from 0 to 1 and ends the
    // program.
    fnd::NotificationCenter::workspaceCenter().post(
        OVLaunchService::kDidLaunchApplicationNotification, nullptr,
        fnd::Value{{OVLaunchService::kApplicationBundleIdentifierKey, "com.lumentide.Orvo2"}});
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(OrvoApplication::sharedApplication().hasTerminated());
}

TEST(OVLaunchService, WithoutAPrivateRuntimeFolderItSaysWhyAndQuits) {
    core::test::CoreTestHome home;
    // No session folder, and the fallback one planted open to everybody (as another user could).
    const std::string temporary = home.path() + "/tmp";
    mkdir(temporary.c_str(), 0700);
    // The user id is part of the fallback folder's name, so the planted folder has to be built
    // with the same id to be the one that is found.
    const std::string planted = temporary + "/orvo3d-runtime-" + std::to_string(getuid());
    mkdir(planted.c_str(), 0755);
    // The mode given to mkdir is reduced by the umask; chmod makes it exactly 0755 whatever the
    // umask is.
    chmod(planted.c_str(), 0755);
    const char* savedTemporary = std::getenv("TMPDIR");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = savedTemporary ? savedTemporary : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    std::vector<std::string> reasons;
    OVCoreEnvironment::setRuntimeFolderNotice([&reasons](const std::string& reason) { reasons.push_back(reason); });

    OVLaunchService service;
    bool completed = false;
    service.applicationDidFinishLaunching({}, [&completed] { completed = true; });
    // Restored before the checks, because a failing ASSERT leaves the test at once and would pass
    // the changed TMPDIR on to later tests. A variable that was unset before is unset again, not
    // set to empty text.
    if (savedTemporary) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }

    ASSERT_EQ(reasons.size(), 1u);
    // The reason has to name the refused folder, so that the user can tell which one to look at.
    EXPECT_NE(reasons[0].find(planted), std::string::npos) << reasons[0];
    EXPECT_FALSE(completed);
    EXPECT_FALSE(service.holdsInstanceLock());
    EXPECT_TRUE(OrvoApplication::sharedApplication().hasTerminated());
}

} // namespace
