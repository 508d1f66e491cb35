#include "app/core/AppDelegate.h"
#include "app/core/OVAppState.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OrvoApplication.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/core/testsupport/FakeRouter.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Strings = std::vector<std::string>;

TEST(OVRouterBase, StandInRunsTheDirectorsBeginStep) {
    core::test::CoreTestHome home;
    // Without a director installed the launch still completes.
    OVRouterBase::shared().prepareLaunch();
    // Readiness comes from prepareLaunch itself and does not depend on a director entry.
    EXPECT_TRUE(OVRouterBase::shared().hasStatusItemController());

    int begins = 0;
    OVCoreEnvironment::setDirectorBegin([&begins] { ++begins; });
    OVRouterBase::shared().prepareLaunch();
    EXPECT_EQ(begins, 1);
}

// launchApp's choices depend on the launch type of the process, which is computed once per process; this test
// covers the launch type this process has, and the files opened before the launch.
TEST(OVRouterBase, LaunchAppShowsTheWindowRecordsTheRunAndOpensQueuedFiles) {
    core::test::CoreTestHome home;
    auto router = std::make_shared<core::test::FakeRouter>();
    OVRouterBase::setShared(router);
    auto delegate = std::make_shared<AppDelegate>();
    // The application is given a raw pointer, so the shared_ptr above must stay alive until the
    // delegate is taken away again at the end of the test.
    OrvoApplication::sharedApplication().setDelegate(delegate.get());
    // Queues the file before launchApp runs, which is how a file opened ahead of the launch
    // reaches openMediaFiles.
    delegate->applicationOpenFiles(OrvoApplication::sharedApplication(), {"/music/a.mp3"});
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // With the dock hidden, the launch type alone decides about the window; otherwise it would be
    // shown on every launch and the check below would prove nothing.
    defaults->setBool("ovVisibilityOfDock", true);

    router->launchApp();

    const int64_t launchType = OVAppState::sharedAppState().launchTypeForUI();
    const bool windowShown = std::count(router->calls.begin(), router->calls.end(), "showMainWindow") == 1;
    // prepareLaunch comes first in the record although the post-launch menu precedes it, because
    // the menu is called on the delegate and not on the router.
    EXPECT_EQ(router->calls.front(), "prepareLaunch");
    EXPECT_EQ(router->calls.back(), "showDeviceUpdateNotice");
    EXPECT_EQ(windowShown, launchType != OVAppState::kSameVersion) << "the status bar only on an ordinary launch";
    // For an unchanged version nothing is checked, since launchApp then leaves this key alone.
    const fnd::Value softRender = defaults->object("softRenderFeatureUI");
    if (launchType == OVAppState::kFirstLaunch) {
        EXPECT_EQ(softRender, fnd::Value(2));
    } else if (launchType == OVAppState::kVersionChanged) {
        EXPECT_EQ(softRender, fnd::Value(1));
    }
    // The nested list stands for one openMediaFiles call that carried one path, so a repeated call
    // would fail too.
    EXPECT_EQ(router->openedFiles, std::vector<Strings>{{"/music/a.mp3"}});
    OrvoApplication::sharedApplication().setDelegate(nullptr);
}

// The first launch after a version change offers the remote tutorial only while system-wide playback is on. Each
// ctest case runs in its own process, whose launch type the stored older version decides.
TEST(OVRouterBase, VersionChangeOffersTheRemoteTutorialOnlyWithSystemWidePlaybackOn) {
    core::test::CoreTestHome home;
    // Must be stored before launchTypeForUI is first asked in this process, because the answer is
    // then settled.
    fnd::UserDefaults::standardUserDefaults()->setString(OVAppState::kUILastActiveVersionKey, "0.0.1");
    if (OVAppState::sharedAppState().launchTypeForUI() != OVAppState::kVersionChanged) {
        GTEST_SKIP() << "this process settled its launch type in an earlier test";
    }
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    struct Case {
        std::optional<bool> systemWide; // nullopt: no director installed
        bool tutorialWanted;
        bool shown;
    };
    // Only the first row meets both conditions. The second and third separate an entry that
    // answers false from a missing one, and the last turns off the tutorial setting alone.
    const Case cases[] = {
        {true, true, true},
        {false, true, false},
        {std::nullopt, true, false},
        {true, false, false},
    };
    for (const Case& c : cases) {
        if (c.systemWide) {
            OVCoreEnvironment::setIsSystemWideEnabled([on = *c.systemWide] { return on; });
        } else {
            // A null function clears the entry, so launchApp stops at its emptiness test and does
            // not call it.
            OVCoreEnvironment::setIsSystemWideEnabled(nullptr);
        }
        defaults->setBool(OVDefaults::kRemoteTutorialShouldShow, c.tutorialWanted);
        // A fresh router per row starts with an empty record, so the count below covers this
        // launch only.
        auto router = std::make_shared<core::test::FakeRouter>();
        OVRouterBase::setShared(router);
        router->launchApp();
        // The failure text prints a missing entry as false, so the second and third rows read
        // alike there.
        EXPECT_EQ(std::count(router->calls.begin(), router->calls.end(), "showSetting:1,2"), c.shown ? 1 : 0)
            << c.systemWide.value_or(false) << c.tutorialWanted;
    }
}

TEST(OVRouterBase, MediaKeysArePassedOnOnlyInTheKeyDownState) {
    core::test::CoreTestHome home;
    auto router = std::make_shared<core::test::FakeRouter>();
    struct Case {
        ui::Event event;
        std::optional<OVMediaKey> passed;
    };
    // The first two rows are key-downs, and the repeat adds 1 to the flags: 0x0A00 becomes 0x0A01.
    // The third is a key-up. The last is an ordinary key with code 16, the same number as the play
    // key, which shows that the kind of event decides and not the code.
    const Case cases[] = {
        {ui::Event::auxControlButtonEvent(ui::Event::kAuxKeyPlay, true), OVMediaKey{16, 0x0A00}},
        {ui::Event::auxControlButtonEvent(ui::Event::kAuxKeyRewind, true, true), OVMediaKey{20, 0x0A01}},
        {ui::Event::auxControlButtonEvent(ui::Event::kAuxKeyFast, false), std::nullopt},
        {ui::Event::keyEvent(ui::Event::Type::KeyDown, 16, "y", "y", 0), std::nullopt},
    };
    std::vector<OVMediaKey> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(router->handleMediaKeyEvent(c.event), c.passed);
        if (c.passed) {
            expected.push_back(*c.passed);
        }
    }
    // Compares the keys that reached the hook, in order: play, then the repeated rewind, which is
    // why index 1 is the repeat below.
    EXPECT_EQ(router->mediaKeys, expected);
    EXPECT_TRUE(router->mediaKeys[1].isRepeat());
}

TEST(OVRouterBase, EqualizerEditingEndsOnlyWhileTheDefaultsMarkIt) {
    core::test::CoreTestHome home;
    // Overrides the protected hook with a counter. It leaves the mode flag untouched, so the test
    // has to change the flag itself between the calls.
    struct Router : OVRouterBase {
        void exitEqualizerEditing() override { ++exits; }
        int exits = 0;
    } router;
    const auto defaults = OVDefaults::sharedDefaults();
    defaults->setHasEQValueEditMode(false);
    router.exitEqualizerEditingIfNeeded();
    EXPECT_EQ(router.exits, 0);
    defaults->setHasEQValueEditMode(true);
    router.exitEqualizerEditingIfNeeded();
    EXPECT_EQ(router.exits, 1);
    // The defaults object is shared, so the flag is put back for whatever runs next in this
    // process.
    defaults->setHasEQValueEditMode(false);
}

} // namespace
