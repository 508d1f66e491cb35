#include "app/program/OrvoStartup.h"

#include "app/browser/OVMusicBrowserController.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVAppInfo.h"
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
#include "app/login/OVForceLogoutCoordinator.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/media/OViTunesLibrary.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/musicviews/OVPlayerVM.h"
#include "app/musicviews/OVPlayerViewController.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/remote/OVActionFeedbackIndicator.h"
#include "app/remote/OVHotKeyFeedback.h"
#include "app/remote/OVHotkeyViewController.h"
#include "app/remote/OVRemoteStartup.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settingspanels/OVAudioSettingsViewController.h"
#include "app/settingspanels/OVBalanceSettingsViewController.h"
#include "app/settingspanels/OVPreferenceViewController.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/updates/OVUpdateController.h"
#include "app/volume/OVBalanceMonitorService.h"
#include "app/volume/OVSoundPlayer.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volumepanel/OVVolumeBoostViewController.h"

#include "platform/foundation/Url.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/SessionEvents.h"
#include "platform/system/testsupport/FakeLogind.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Entries the running program leaves empty on purpose, each with why. Every other entry must be installed by the
// start-up; an entry named here that is installed fails too, so the list shrinks when one is filled.
const std::map<std::string, std::string> kStandIns = {
    {"OVCoreEnvironment.trackEvent", "no analytics service is configured in this build"},
    {"OVCoreEnvironment.setTrackPostPending", "no analytics service is configured in this build"},
    {"OVCoreEnvironment.isTrackPostPending", "no analytics service is configured in this build"},
    {"OVCoreEnvironment.postTrackingInfo", "no analytics service is configured in this build"},
    {"OVCoreEnvironment.postQuillmarkTrack", "this build is no partner edition"},
    {"OVCoreEnvironment.postTavoliVendorTrack", "this build is no partner edition"},
};

// Entries whose empty answer is their own layer's default and also the running program's answer, each with why. An
// entry with a default that the program leaves empty and that is not named here fails: a default is no excuse for a
// missing line.
const std::map<std::string, std::string> kDefaultsThatAnswer = {
    {"OVEffectsEnvironment.openURL", "the desktop's URL handler is where the program opens every address"},
    {"OVEffectsEnvironment.editionHasOwnHelpPage", "this build is no partner edition: it has no help page of its own"},
    {"OVEffectsEnvironment.systemwideAccessState", "the shared device manager is the program's device manager"},
    {"OVEffectsEnvironment.isActiveOutputInternalSpeaker", "the shared device manager knows the program's output"},
    {"OVEffectsEnvironment.saveSettings", "the service locator's settings store is the program's one store"},
    {"OVEffectsEnvironment.settingsStore", "the service locator's settings store is the program's one store"},
    {"OVVolumeEnvironment.applyPresetChange",
     "the preset change action on the service locator's store is the program's"},
    {"OVVolumeEnvironment.activePresetIdentifier", "the service locator's settings store is the program's one store"},
    {"OVVolumeEnvironment.presetExists", "the service locator's preset store is the program's one preset store"},
    {"OrvoDirector::Links.restoreActiveRadio", "the shared radio queue is the program's radio queue"},
};

// Places a placeholder keeps in the running program, each with why; every other name a placeholder was registered
// under must be answered by the real panel, window or controller.
const std::map<std::string, std::string> kStandInPlaces = {
    {"OVFeatureTipsView", "the feature tips are no part of this build"},
    {"OVFeatureTipsDescriptionWC", "the feature tips are no part of this build"},
    {"OVProductPromotionController", "product promotion is no part of this build"},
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
            const bool defaultAnswers = entry.hasDefault && kDefaultsThatAnswer.count(entry.name);
            EXPECT_TRUE(entry.isSet || defaultAnswers)
                << entry.name << " is left empty by the program's start-up"
                << (entry.hasDefault ? " (its default is not said to answer)" : "");
        } else {
            EXPECT_FALSE(entry.isSet) << entry.name << " is installed now: take it off the stand-in list ("
                                      << standIn->second << ")";
        }
    }
    for (const auto& [name, filledBy] : kStandIns) {
        EXPECT_TRUE(seen.count(name)) << name << " is no entry of any environment";
    }
    for (const auto& [name, why] : kDefaultsThatAnswer) {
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

// Every name a placeholder was registered under (the main window's panels and windows, the music views' search) is
// answered by the real panel, window or controller, but for the few the program keeps on purpose.
TEST_F(OrvoStartupTest, NoPlaceholderAnswersWhereARealOneIsInstalled) {
    struct Registry {
        const char* kind;
        std::vector<std::string> names;
        std::function<bool(const std::string&)> isStandIn;
    };
    const std::vector<Registry> registries = {
        {"storyboard", ui::Storyboard::standInNames(),
         [](const std::string& n) { return ui::Storyboard::isStandIn(n); }},
        {"nib", ui::Nib::standInNames(), [](const std::string& n) { return ui::Nib::isStandIn(n); }},
        {"class", ui::ClassRegistry::standInNames(),
         [](const std::string& n) { return ui::ClassRegistry::isStandIn(n); }},
    };
    std::set<std::string> placeholders;
    for (const Registry& registry : registries) {
        for (const std::string& name : registry.names) {
            placeholders.insert(name);
            if (const auto kept = kStandInPlaces.find(name); kept != kStandInPlaces.end()) {
                EXPECT_TRUE(registry.isStandIn(name))
                    << registry.kind << " " << name << " is real now: take it off the list (" << kept->second << ")";
            } else {
                EXPECT_FALSE(registry.isStandIn(name)) << "a placeholder answers the " << registry.kind << " " << name;
            }
        }
    }
    // The check has teeth only while the placeholders are registered as such.
    for (const char* name :
         {"OVEffects", "OV3DSurround", "OVEqualizer", "OVHeadphoneProfile", "OVGainLift", "OVPlayerStoryboard",
          "OVSettingsView", "OVSurroundExtensionUIController", "OVMusicBrowserController", "OVStatusViewController",
          "OVUpdateController", "OVSearchListView"}) {
        EXPECT_TRUE(placeholders.count(name)) << name << " is not registered as a placeholder first";
    }
    EXPECT_TRUE(ui::ClassRegistry::isRegistered("OVPreAmpPopOverView"));
    EXPECT_TRUE(ui::ClassRegistry::isRegistered("OVSurroundingEffectTableCellView"));
}

// Each folder's start-up ran: one thing only it leaves behind, per folder.
TEST_F(OrvoStartupTest, EveryFoldersStartUpLeavesItsMark) {
    AppDelegate delegate;
    std::set<std::string> realServices;
    for (const auto& service : delegate.serviceList()) {
        if (!service->isPlaceholder()) {
            realServices.insert(std::string(service->serviceName()));
        }
    }
    const OVCoreEnvironment core = OVCoreEnvironment::current();
    const std::vector<std::pair<std::string, std::function<bool()>>> marks = {
        {"devices: the input-device monitor", [&] { return realServices.count("OVInputDeviceMonitorService") > 0; }},
        {"presets: the headphone data install", [&] { return realServices.count("OVHeadphoneEQInstallService") > 0; }},
        {"effects: the effect-state monitor", [&] { return realServices.count("OVEffectsStateMonitorService") > 0; }},
        {"effects: help and support", [&] { return bool(core.sendSupportMail); }},
        {"volume: the balance monitor", [&] { return realServices.count("OVBalanceMonitorService") > 0; }},
        {"mainwindow: the title bar", [] { return ui::Storyboard::isRegistered("OVTitleBar"); }},
        {"alerts: the quit questions",
         [&] { return bool(core.unsavedPresetQuestion) && bool(core.keepHelperQuestion); }},
        {"alerts: the notices", [&] { return bool(core.effectInterruptNotice); }},
        {"devicespanels: the install screen", [] { return ui::Storyboard::isRegistered("OVInstallScreen"); }},
        {"effectsui: the 3D panel", [] { return !ui::Storyboard::isStandIn("OV3DSurround"); }},
        {"eqpanels: the unsaved-edit question's answer", [&] { return bool(core.isPresetBeingEdited); }},
        {"volumeviews: the application list", [] { return ui::Nib::isRegistered("OVAppListView"); }},
        {"settingspanels: the settings page", [] { return !ui::Storyboard::isStandIn("OVSettingsView"); }},
        {"statusmenu: the status view", [] { return !ui::ClassRegistry::isStandIn("OVStatusViewController"); }},
        {"volumepanel: the volume column", [] { return !ui::Storyboard::isStandIn("OVGainLift"); }},
        {"musicviews: the player bar", [] { return !ui::Storyboard::isStandIn("OVPlayerStoryboard"); }},
        {"browser: the library browser", [] { return !ui::ClassRegistry::isStandIn("OVMusicBrowserController"); }},
        {"search: the search list", [] { return !ui::ClassRegistry::isStandIn("OVSearchListView"); }},
        {"remote: the media-player export", [] { return OVRemoteStartup::isInstalled(); }},
        {"accounts: the accounts service", [&] { return realServices.count("OVUserAccountsService") > 0; }},
        {"accounts: the signed-in account", [&] { return bool(core.activeUserAccount); }},
        {"login: the forced sign-out", [] { return OVForceLogoutCoordinator::isInstalled(); }},
        {"updates: the update service", [&] { return realServices.count("OVUpdateService") > 0; }},
    };
    for (const auto& [mark, left] : marks) {
        EXPECT_TRUE(left()) << mark;
    }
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
    EXPECT_TRUE(
        std::dynamic_pointer_cast<OVUpdateController>(ui::ClassRegistry::make<OVUpdateChecking>("OVUpdateController")));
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
    EXPECT_TRUE(std::dynamic_pointer_cast<OVHotkeyViewController>(
        ui::ClassRegistry::make<ui::ViewController>(OVHotkeyViewController::kPanelName)));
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

// The quit decision's question about an unsaved preset follows the edit the equalizer keeps, whether or not its
// panel is open.
TEST_F(OrvoStartupTest, TheUnsavedEditQuestionFollowsTheEqualizersEdit) {
    const auto ask = OVCoreEnvironment::current().isPresetBeingEdited;
    ASSERT_TRUE(ask);
    const std::shared_ptr<OVDefaults> defaults = OVDefaults::sharedDefaults();
    defaults->tempEqDict.reset();
    EXPECT_FALSE(ask());
    defaults->tempEqDict = fnd::Dictionary{{"PresetName", "Editing"}};
    EXPECT_TRUE(ask());
    defaults->tempEqDict.reset();
    EXPECT_FALSE(ask());
}

// The Help menu's two commands: Help opens the help address with the request, Support a mail to the support address
// whose body carries the build and version lines.
TEST_F(OrvoStartupTest, TheHelpMenusCommandsOpenTheHelpPageAndTheSupportMail) {
    std::vector<std::string> opened;
    OVEffectsEnvironment::setOpenURL([&](const std::string& url) { opened.push_back(url); });
    AppDelegate delegate;
    delegate.orvoHelp();
    delegate.supportMail();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].rfind(OVConfig::helpLink(), 0), 0u) << opened[0];
    EXPECT_GT(opened[0].size(), OVConfig::helpLink().size()) << "the help address carries no request";
    EXPECT_EQ(opened[1].rfind("mailto:", 0), 0u) << opened[1];
    const std::optional<std::string> mail = fnd::Url::removingPercentEncoding(opened[1]);
    ASSERT_TRUE(mail);
    EXPECT_NE(mail->find("\nBuild: " + OVAppInfo::applicationBundleVersionString() + "\n"), std::string::npos) << *mail;
    EXPECT_NE(mail->find("\nVersion: " + OVAppInfo::applicationVersionString() + "\n"), std::string::npos) << *mail;
}

TEST_F(OrvoStartupTest, PowerAndSessionEventsAreFollowedUntilQuit) {
    ASSERT_NE(running_.sessionEvents, nullptr);
    EXPECT_TRUE(running_.sessionEvents->holdsSleepInhibitor());
    OrvoStartup::tearDown(running_);
    EXPECT_EQ(running_.sessionEvents, nullptr);
}

} // namespace
