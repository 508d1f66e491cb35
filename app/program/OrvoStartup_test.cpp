#include "app/program/OrvoStartup.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/core/OVServiceFinder.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/OVInternalDeviceInstaller.h"
#include "app/devices/OVSupportedMacsList.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/media/OViTunesLibrary.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/musicviews/OVPlayerVM.h"
#include "app/musicviews/OVPlayerViewController.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/remote/OVActionFeedbackIndicator.h"
#include "app/remote/OVHotKeyFeedback.h"
#include "app/remote/OVHotkeyViewController.h"
#include "app/remote/OVRemoteStartup.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/updates/OVUpdateController.h"
#include "app/settingspanels/OVAudioSettingsViewController.h"
#include "app/settingspanels/OVBalanceSettingsViewController.h"
#include "app/settingspanels/OVPreferenceViewController.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/volume/OVBalanceMonitorService.h"
#include "app/volume/OVSoundPlayer.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volumepanel/OVVolumeBoostViewController.h"

#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "platform/system/SessionEvents.h"
#include "platform/system/testsupport/FakeLogind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Entries the running program leaves empty on purpose: the part of the product that fills each has not joined
// yet. Every other entry must be installed by the start-up; an entry named here that is installed fails too, so
// the list shrinks as those parts arrive.
const std::map<std::string, std::string> kStandIns = {
    {"OVCoreEnvironment.trackEvent", "analytics and install tracking (not yet filed)"},
    {"OVCoreEnvironment.setTrackPostPending", "analytics and install tracking (not yet filed)"},
    {"OVCoreEnvironment.isTrackPostPending", "analytics and install tracking (not yet filed)"},
    {"OVCoreEnvironment.postTrackingInfo", "analytics and install tracking (not yet filed)"},
    {"OVCoreEnvironment.postQuillmarkTrack", "Requests to the maker's services"},
    {"OVCoreEnvironment.postTavoliVendorTrack", "Requests to the maker's services"},
    {"OVCoreEnvironment.isPresetBeingEdited", "The equalizer panel: band editing and saving"},
    {"OVCoreEnvironment.sendSupportMail", "the help and support request (not yet filed)"},
};

// The number of members of an aggregate, so that a slot struct that grows a member makes the check below name it.
struct AnyMember {
    template <typename T> operator T() const;
};
template <typename T, typename... Members> constexpr size_t memberCount() {
    if constexpr (requires { T{Members{}..., AnyMember{}}; }) {
        return memberCount<T, Members..., AnyMember>();
    } else {
        return sizeof...(Members);
    }
}

void appendEntries(std::vector<OVEnvironmentEntry>& all, const std::string& environment,
                   const std::vector<OVEnvironmentEntry>& entries) {
    for (const OVEnvironmentEntry& entry : entries) {
        all.push_back({environment + "." + entry.name, entry.isSet, entry.hasDefault});
    }
}

class OrvoStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Power and session events come from a logind of the test's own.
        ASSERT_TRUE(bus_.start());
        logind_ = std::make_unique<sys::test::FakeLogind>(bus_.address());
        ASSERT_TRUE(logind_->ready());
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().c_str(), 1);
        // The media-player export goes on the same private bus, never the developer's own session.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        OrvoStartup::installFoundations();
        running_ = OrvoStartup::installServices({"orvo3d"});
    }

    void TearDown() override {
        OrvoStartup::tearDown(running_);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        OVEffectsEnvironment::reset();
        OVVolumeEnvironment::reset();
        OVRouterEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    static std::vector<OVEnvironmentEntry> everyEntry() {
        std::vector<OVEnvironmentEntry> all;
        appendEntries(all, "OVSettingsEnvironment", OVSettingsEnvironment::entries());
        appendEntries(all, "OVCoreEnvironment", OVCoreEnvironment::entries());
        appendEntries(all, "OVPresetsEnvironment", OVPresetsEnvironment::entries());
        appendEntries(all, "OVEffectsEnvironment", OVEffectsEnvironment::entries());
        appendEntries(all, "OVVolumeEnvironment", OVVolumeEnvironment::entries());
        appendEntries(all, "OVRouterEnvironment", OVRouterEnvironment::entries());
        appendEntries(all, "OVServiceEnvironment", OVServiceEnvironment::entries());
        return all;
    }

    // The director's links, and the balance monitor's services, whose empty value means a missing part, not a
    // built-in default.
    static std::vector<OVEnvironmentEntry> directorLinks() {
        const OrvoDirector::Links& links = OrvoDirector::director().links();
        return {
            {"OrvoDirector::Links.player.helper", static_cast<bool>(links.player.helper)},
            {"OrvoDirector::Links.installComponents", static_cast<bool>(links.installComponents)},
            {"OrvoDirector::Links.startRemoteService", static_cast<bool>(links.startRemoteService)},
            {"OrvoDirector::Links.endHelperCommunication", static_cast<bool>(links.endHelperCommunication)},
            {"OrvoDirector::Links.concludeEndSessions", static_cast<bool>(links.concludeEndSessions)},
            {"OrvoDirector::Links.relaunchApp", static_cast<bool>(links.relaunchApp)},
            {"OrvoDirector::Links.applicationShortVersion", static_cast<bool>(links.applicationShortVersion)},
            {"OrvoDirector::Links.restoreActiveRadio", static_cast<bool>(links.restoreActiveRadio), true},
            {"OrvoDirector::Links.loadDriverServerInfo", static_cast<bool>(links.loadDriverServerInfo)},
            {"OVInternalDeviceInstaller::Links.helper", static_cast<bool>(OVInternalDeviceInstaller::links().helper)},
            {"OVInternalDeviceInstaller::Links.reloadDriver",
             static_cast<bool>(OVInternalDeviceInstaller::links().reloadDriver)},
            {"OVInternalDeviceInstaller::Links.confirmInstallation",
             static_cast<bool>(OVInternalDeviceInstaller::links().confirmInstallation)},
            {"OVInternalDeviceInstaller::Links.showQuitOwnerAppsAlert",
             static_cast<bool>(OVInternalDeviceInstaller::links().showQuitOwnerAppsAlert)},
            {"OVBalanceMonitorService::Services.resetLevellerBalance",
             static_cast<bool>(OVBalanceMonitorService::shared()->services().resetLevellerBalance)},
        };
    }

    core::test::CoreTestHome home_;
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<sys::test::FakeLogind> logind_;
    OrvoStartup::Running running_;
};

TEST_F(OrvoStartupTest, EveryEntryIsInstalledButTheNamedStandIns) {
    std::vector<OVEnvironmentEntry> entries = everyEntry();
    for (OVEnvironmentEntry& link : directorLinks()) {
        entries.push_back(std::move(link));
    }
    std::set<std::string> seen;
    for (const OVEnvironmentEntry& entry : entries) {
        seen.insert(entry.name);
        const auto standIn = kStandIns.find(entry.name);
        if (standIn == kStandIns.end()) {
            EXPECT_TRUE(entry.isSet || entry.hasDefault) << entry.name << " is left empty by the program's start-up";
        } else {
            EXPECT_FALSE(entry.isSet) << entry.name << " is installed now: take it off the stand-in list ("
                                      << standIn->second << ")";
        }
    }
    for (const auto& [name, filledBy] : kStandIns) {
        EXPECT_TRUE(seen.count(name)) << name << " is no entry of any environment";
    }
}

// A new member of the director's links is a new slot the start-up must decide about; the list above names the
// ones whose empty value is no built-in default.
TEST_F(OrvoStartupTest, TheDirectorsLinksHaveTheMembersTheCheckKnows) {
    EXPECT_EQ(memberCount<OrvoDirector::Links>(), 19u);
}

// The finder hands out the very objects the services' own callers use.
TEST_F(OrvoStartupTest, TheServiceFinderAnswersTheSharedServicesOfTheHigherFolders) {
    OVServiceFinder& finder = OVServiceLocator::sharedServiceLocator().serviceFinder();
    EXPECT_EQ(finder.supportedMaclist(), OVSupportedMacsList::shared());
    EXPECT_EQ(finder.soundPlayer(), OVSoundPlayer::shared());
    EXPECT_EQ(finder.helperCommunicator(), OVOrvoHelperCommunicator::shared());
    EXPECT_NE(finder.helperCommunicator(), nullptr);
}

// The main window's panel places take the real panels, not the stand-ins the window keeps while none is registered.
TEST_F(OrvoStartupTest, TheEffectsPanelsAndTheirPopOversAreTheRealOnes) {
    EXPECT_TRUE(ui::Storyboard::isRegistered("OVEffects"));
    EXPECT_TRUE(ui::Storyboard::isRegistered("OV3DSurround"));
    EXPECT_TRUE(ui::ClassRegistry::isRegistered("OVSurroundExtensionUIController"));
    EXPECT_TRUE(ui::ClassRegistry::isRegistered("OVPreAmpPopOverView"));
    EXPECT_TRUE(ui::ClassRegistry::isRegistered("OVSurroundingEffectTableCellView"));
    EXPECT_TRUE(ui::Storyboard::isRegistered("OVEqualizer"));
}

// A place of the launch chain that still held its placeholder would drop the browser extension's callbacks or
// never offer the virtual device's installation.
TEST_F(OrvoStartupTest, TheLaunchChainHoldsTheRealCallbackAndInstallationServices) {
    AppDelegate delegate;
    std::set<std::string> found;
    for (const auto& service : delegate.serviceList()) {
        const std::string name(service->serviceName());
        if (name == "OVWebExtensionAdonService" || name == "OVInstallationScreenService") {
            found.insert(name);
            EXPECT_FALSE(service->isPlaceholder()) << name;
        }
    }
    EXPECT_EQ(found, (std::set<std::string>{"OVWebExtensionAdonService", "OVInstallationScreenService"}));
}

// The account and update places of the launch chain hold the real services, and the main window's update check is the
// real controller, not its stand-in.
TEST_F(OrvoStartupTest, TheAccountAndUpdateServicesAreTheRealOnes) {
    AppDelegate delegate;
    const std::set<std::string> expected = {"OVUserAccountsService", "OVSytemUserIDGenerateService",
                                            "OVInterAppNotificationService", "OVAPITokenService", "OVUpdateService"};
    std::set<std::string> found;
    for (const auto& service : delegate.serviceList()) {
        const std::string name(service->serviceName());
        if (expected.count(name)) {
            found.insert(name);
            EXPECT_FALSE(service->isPlaceholder()) << name;
        }
    }
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(std::dynamic_pointer_cast<OVUpdateController>(
        ui::ClassRegistry::make<OVUpdateChecking>("OVUpdateController")));
}

// The volume column, the settings pages and the panels they make by name are the real ones, not the main window's or
// the headphone pop-over's stand-ins under the same names.
TEST_F(OrvoStartupTest, TheVolumeColumnAndSettingsPagesAreTheRealOnes) {
    const auto column = ui::Storyboard::storyboardWithName("OVGainLift");
    ASSERT_TRUE(column);
    EXPECT_TRUE(std::dynamic_pointer_cast<OVVolumeBoostViewController>(column->instantiateInitialController()));
    for (const char* storyboard : {"OVSettingsView", "OVOrvoSettings", "OVAppstoreSettings"}) {
        EXPECT_TRUE(ui::Storyboard::isRegistered(storyboard)) << storyboard;
    }
    EXPECT_TRUE(ui::ClassRegistry::make<OVBalanceSettingsViewController>("OVBalanceSettingsView"));
    EXPECT_TRUE(ui::ClassRegistry::make<OVPreferenceViewController>("OVGeneralPreferences"));
    EXPECT_TRUE(ui::ClassRegistry::make<OVAudioSettingsViewController>("OVAudioSettingsView"));
    EXPECT_TRUE(ui::Nib::isRegistered("OVAppListView"));
    EXPECT_TRUE(std::dynamic_pointer_cast<OVHotkeyViewController>(ui::ClassRegistry::make<ui::ViewController>(
        OVHotkeyViewController::kPanelName)));
}

// The hotkeys' feedback window is the real one, made by name as the router makes it, and the service locator's
// indicator is the one the hotkeys show through.
TEST_F(OrvoStartupTest, TheHotkeyFeedbackIsTheRealOne) {
    EXPECT_TRUE(ui::ClassRegistry::isRegistered(OVHotKeyFeedback::kClassName));
    ASSERT_TRUE(OVServiceEnvironment::current().actionFeedbackIndication);
    EXPECT_EQ(OVServiceEnvironment::current().actionFeedbackIndication(), OVActionFeedbackIndicator::shared());
}

// The player bar, its view model and its pop-overs' nibs are the real ones, and the queue reaches the view model and
// the router through every link of its environment.
TEST_F(OrvoStartupTest, TheMusicPlayerIsOfferedToTheDesktop) {
    EXPECT_TRUE(OVRemoteStartup::isInstalled());
}

TEST_F(OrvoStartupTest, TheMusicPlayerIsTheRealOne) {
    const auto player = ui::Storyboard::storyboardWithName("OVPlayerStoryboard");
    ASSERT_TRUE(player);
    const auto bar = std::dynamic_pointer_cast<OVPlayerViewController>(player->instantiateInitialController());
    ASSERT_TRUE(bar);
    // Its view loads over the program's own view model, player and queue, with no test services in between.
    EXPECT_TRUE(bar->view());
    EXPECT_TRUE(std::dynamic_pointer_cast<OVPlayerVM>(ui::ClassRegistry::make<OVPlayerControl>("OVPlayerVM")));
    for (const char* nib : {"OVMusicPlayerQueueList", "OVSearchListView", "OVMusicLibraryStatusView"}) {
        EXPECT_TRUE(ui::Nib::isRegistered(nib)) << nib;
    }
    EXPECT_TRUE(ui::ClassRegistry::isRegistered("OVMusicPlayerController"));
    const OVMusicEnvironment& music = OVMusicEnvironment::shared();
    EXPECT_TRUE(music.startPlayback);
    EXPECT_TRUE(music.setActiveItem);
    EXPECT_TRUE(music.switchEffectsOn);
    EXPECT_TRUE(music.showEffectsState);
    EXPECT_TRUE(music.refreshLocalPlaylists);
    // The Music library's lookups are all there with a music folder (or export) and all absent without one.
    const bool hasLibrary = OViTunesLibrary::shared()->hasLibrary();
    EXPECT_EQ(hasLibrary, bool(music.musicLibrarySongs));
    EXPECT_EQ(hasLibrary, bool(music.musicLibrarySongsWithIdentifiers));
    EXPECT_EQ(hasLibrary, bool(music.musicLibraryCollection));
    EXPECT_EQ(hasLibrary, bool(music.musicLibraryCollectionItems));
}

// The browser under the player is the library browser, not the main window's stand-in under the same name, and its
// outline and view are built from their own nibs.
TEST_F(OrvoStartupTest, TheLibraryBrowserIsTheRealOne) {
    EXPECT_TRUE(std::dynamic_pointer_cast<OVMusicBrowserController>(
        ui::ClassRegistry::make<OVBrowserPanel>(OVMusicBrowserController::kClassName)));
    for (const char* nib : {"OVOutlineColumn", "OVBrowserView", "OVMusicLibraryStatusView"}) {
        EXPECT_TRUE(ui::Nib::isRegistered(nib)) << nib;
    }
}

// The install screens, the component windows and the headphone pop-over are the real ones.
TEST_F(OrvoStartupTest, TheDeviceWindowsAreTheRealOnes) {
    EXPECT_TRUE(ui::Storyboard::isRegistered("OVInstallScreen"));
    EXPECT_TRUE(ui::Storyboard::isRegistered("OVAudioComponentInstallerScreen"));
    EXPECT_TRUE(ui::Storyboard::isRegistered("OVHeadphoneProfile"));
    EXPECT_TRUE(ui::Nib::isRegistered("OVHelperView"));
}

// The status item's menu is the real status view, not the main window's stand-in under the same name, and its
// pop-over and device list are built from their own nibs.
TEST_F(OrvoStartupTest, TheStatusMenuIsTheRealOne) {
    EXPECT_TRUE(ui::ClassRegistry::make<OVStatusViewController>(OVStatusViewController::kNibName));
    for (const char* nib : {"OVStatusViewController", "OVPopOverWindow", "OVOutputDeviceView"}) {
        EXPECT_TRUE(ui::Nib::isRegistered(nib)) << nib;
    }
}

TEST_F(OrvoStartupTest, PowerAndSessionEventsAreFollowedUntilQuit) {
    ASSERT_NE(running_.sessionEvents, nullptr);
    EXPECT_TRUE(running_.sessionEvents->holdsSleepInhibitor());
    OrvoStartup::tearDown(running_);
    EXPECT_EQ(running_.sessionEvents, nullptr);
}

} // namespace
