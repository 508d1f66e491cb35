/*
 * Decides which services the program starts and in what order, and turns application events and
 * main-menu commands into calls on the router, the settings and the environment's callbacks. The
 * service list joins two tables by name: a fixed one that gives the order, and a replaceable one
 * of factories that the whole process shares, so a factory has to be in place before services()
 * runs. The menu outlets likewise have to be set before the menu set-up reads them. Validation
 * asks the router and the settings afresh on each call rather than remembering an earlier answer.
 */
#include "app/core/AppDelegate.h"

#include "app/core/OVAppLaunchService.h"
#include "app/core/OVCoreDataService.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVDockService.h"
#include "app/core/OVHdpnTypeMigrationService.h"
#include "app/core/OVLaunchService.h"
#include "app/core/OVRouterBase.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/OrvoApplication.h"
#include "app/core/PlaceholderApplicationService.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "app/core/OVAppStateRegistry.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

#include <map>

namespace {

constexpr const char* kCore = "application core";
constexpr int64_t kHelpEvent = 19;

// Builds a new table on each call, which is what lets resetServiceFactories() start over. A key
// must match its name in serviceEntries() letter for letter, or its place gets a placeholder.
// std::less<> lets find() take a string_view without building a string.
std::map<std::string, AppDelegate::ServiceFactory, std::less<>> coreFactories() {
    return {
        {"OVCoreDataService", [] { return std::make_shared<OVCoreDataService>(); }},
        {"OVLaunchService", [] { return std::make_shared<OVLaunchService>(); }},
        {"OVDockService", [] { return std::make_shared<OVDockService>(); }},
        {"OVHdpnTypeMigrationService", [] { return std::make_shared<OVHdpnTypeMigrationService>(); }},
        {"OVAppLaunchService", [] { return std::make_shared<OVAppLaunchService>(); }},
    };
}

// The function-local static is built at first use, so a factory can be installed even while other
// static objects are still being initialised.
std::map<std::string, AppDelegate::ServiceFactory, std::less<>>& factories() {
    static std::map<std::string, AppDelegate::ServiceFactory, std::less<>> installed = coreFactories();
    return installed;
}

} // namespace

// The position in this table is the start order, so inserting or moving a line changes which
// services have already started when a later one launches. The subsystem text plays no part in the
// order; services() hands it to the placeholder. Entries hold bare pointers, which stay valid
// because they point to string literals.
const std::vector<AppDelegate::ServiceEntry>& AppDelegate::serviceEntries() {
    static const std::vector<ServiceEntry> entries = {
        {"OVCoreDataService", kCore},
        {"OVFeatureTipsDataService", "onboarding, tips and help"},
        {"OVAppWideVolumeControlStateService", "volume, balance and per-application volume"},
        {"OVUserAccountsService", "accounts"},
        {"OVSytemUserIDGenerateService", "accounts"},
        {"OVAnalyticsManager", "analytics and privacy"},
        {"OVInterAppNotificationService", "accounts"},
        {"OVAPITokenService", "accounts"},
        {"OVLaunchService", kCore},
        {"OVEffectsStateMonitorService", "effect control"},
        {"OVWhatsNewStateService", "onboarding, tips and help"},
        {"OVOrvoDirectorService", "the director"},
        {"OVPitchCorrectionService", "effect control"},
        {"OVInputDeviceMonitorService", "audio devices"},
        {"OVDockService", kCore},
        {"OVHdpnTypeMigrationService", kCore},
        {"OVInstallationScreenService", "onboarding, tips and help"},
        {"OVDeviceManagerConfigService", "audio devices"},
        {"OVPreFetchUserDataService", "accounts"},
        {"OVTapStateUpdateService", "audio devices"},
        {"OVAudioComponentMonitorService", "audio devices"},
        {kPlayerProcessServiceName, "application core: link to the engine helper program"},
        {"OVAppLaunchService", kCore},
        {"OVBalanceMonitorService", "volume, balance and per-application volume"},
        {"OVUpdateService", "updates, promotion and sharing"},
        {"OVHeadphoneEQInstallService", "equalizer panels"},
        {"OVWelcomeScreeneService", "onboarding, tips and help"},
        {"OVWhatsNewService", "onboarding, tips and help"},
        {"OVAppPresetRememberNotifyService", "equalizer presets and profiles"},
        {"OVPushNotificationService", "alerts and notifications"},
        {"OVLaunchTutorialService", "onboarding, tips and help"},
        {"OVUserAlertService", "alerts and notifications"},
        {"OVWebExtensionAdonService", "effects panels"},
        {"OVVoiceIsolaitonMonitorService", "audio devices"},
        {"OVToolTipService", "onboarding, tips and help"},
        {"OV3DTypeAutoSwitchService", "effect control"},
    };
    return entries;
}

// Replaces an earlier factory of the same name, the core's own included, so the last call wins. A
// name that serviceEntries() lacks is stored but not looked up. The factory must hold a callable,
// because services() calls whatever it finds and an empty std::function throws.
void AppDelegate::setServiceFactory(std::string_view name, ServiceFactory factory) {
    factories().insert_or_assign(std::string(name), std::move(factory));
}

void AppDelegate::resetServiceFactories() {
    factories() = coreFactories();
}

AppDelegate::AppDelegate() = default;

// The menus are shared, but the update item is held weakly: its life belongs to whoever owns it,
// and checkForUpdatesItem() gives null once it is gone.
void AppDelegate::setMenuOutlets(std::shared_ptr<ui::Menu> preLaunchMenu, std::shared_ptr<ui::Menu> postLaunchMenu,
                                 std::weak_ptr<ui::MenuItem> checkForUpdatesItem) {
    preLaunchMenu_ = std::move(preLaunchMenu);
    postLaunchMenu_ = std::move(postLaunchMenu);
    checkForUpdatesItem_ = std::move(checkForUpdatesItem);
}

void AppDelegate::awakeFromNib() {
    setUpMenus(OVConfig::supportsUpdate());
}

void AppDelegate::setUpMenus(bool supportsUpdate) {
    // A null item only skips the hiding; the main menu is still chosen below.
    if (ui::MenuItem* item = checkForUpdatesItem()) {
        item->setHidden(!supportsUpdate);
    }
    // The launch state is read at this moment only. A launch that completes later needs a call to
    // showPostLaunchMenu() to change the menu.
    if (OVAppStateRegistry::appStateRegistry().hasLaunched()) {
        showPostLaunchMenu();
    } else {
        showPreLaunchMenu();
    }
}

void AppDelegate::showPreLaunchMenu() {
    ui::Application::shared().setMainMenu(preLaunchMenu_);
}

void AppDelegate::showPostLaunchMenu() {
    ui::Application::shared().setMainMenu(postLaunchMenu_);
}

// Walks the entries in order and gives each one its factory's service or a placeholder, so a
// missing factory does not shift the places after it. Only the engine helper's entry can be left
// out: the list then has 35 services, and OVAppLaunchService moves from index 22 to 21.
PluggableApplicationDelegate::ServiceList AppDelegate::services() {
    const auto defaults = OVDefaults::sharedDefaults();
    // The engine helper serves tap playthrough only; it is decided once, when the list is built.
    const bool withPlayerProcess = defaults->supportsTapInput() && defaults->shouldUseTapInput();
    ServiceList list;
    for (const ServiceEntry& entry : serviceEntries()) {
        const std::string_view name = entry.name;
        // The string_view compares the characters; comparing the two const char pointers would
        // compare addresses.
        if (name == kPlayerProcessServiceName && !withPlayerProcess) {
            continue;
        }
        const auto factory = factories().find(name);
        std::shared_ptr<ApplicationService> service = factory != factories().end() ? factory->second() : nullptr;
        // Covers both a name without a factory and a factory that returned null, so the list holds
        // no null service.
        if (!service) {
            service = std::make_shared<PlaceholderApplicationService>(entry.name, entry.subsystem);
        }
        list.push_back(std::move(service));
    }
    return list;
}

// Runs three steps in a fixed order: the unsaved preset, the helper question, then saving the
// settings. A refusal in the first step is only remembered, so the other two still run before
// Cancel is returned.
ui::TerminateReply AppDelegate::applicationShouldTerminate(ui::Application&) {
    // A local copy, so one set of callbacks serves the whole decision even if the environment is
    // changed while a question is open.
    const OVCoreEnvironment environment = OVCoreEnvironment::current();
    bool cancel = false;
    if (environment.isPresetBeingEdited && environment.isPresetBeingEdited()) {
        // True means go on quitting. Without a question callback the edit does not hold up the
        // quit.
        const bool quit = !environment.unsavedPresetQuestion || environment.unsavedPresetQuestion();
        if (!quit) {
            OVRouterBase::shared().showMainWindow();
            OVRouterBase::shared().focusPresetNameField();
            cancel = true;
        }
    }
    const auto defaults = OVDefaults::sharedDefaults();
    // Asked only while the helper is not already set to keep running, the alert is still wanted,
    // and the driver is not to be hidden on unload.
    if (!defaults->keepHelperRunningState() && defaults->showHelperRunningAlertOnquit() &&
        !OVConfig::shouldHideDriverOnOrvoUnload()) {
        const OVCoreEnvironment::KeepHelperAnswer answer =
            environment.keepHelperQuestion ? environment.keepHelperQuestion() : OVCoreEnvironment::KeepHelperAnswer{};
        if (answer.doNotShowAgain) {
            fnd::UserDefaults::standardUserDefaults()->setBool(kKeepHelperRunningAlertStateKey, false);
        }
        // Only a yes is stored. A no writes nothing, so the state stays false.
        if (answer.keepHelperRunning) {
            defaults->setKeepHelperRunningState(true);
        }
    }
    // Saves only a store that the finder returns; without one there is nothing to write.
    if (auto store = OVServiceLocator::sharedServiceLocator().serviceFinder().settingsStoreIfCreated()) {
        store->save();
    }
    return cancel ? ui::TerminateReply::Cancel : ui::TerminateReply::Now;
}

// Sets the activation policy from the current Dock setting before the reopen is handled. The flag
// for visible windows is ignored.
bool AppDelegate::applicationShouldHandleReopen(ui::Application& application, bool) {
    const bool hidden = OVDefaults::sharedDefaults()->isDockModeHidden();
    application.setActivationPolicy(hidden ? ui::Application::ActivationPolicy::Accessory
                                           : ui::Application::ActivationPolicy::Regular);
    return handleReopen();
}

// The status item controller marks whether the router can take files yet. Until it exists, paths
// collect in tempFiles_.
void AppDelegate::applicationOpenFiles(ui::Application&, const std::vector<std::string>& paths) {
    OVRouterBase& router = OVRouterBase::shared();
    if (router.hasStatusItemController()) {
        router.openMediaFiles(paths);
    } else {
        // Appends instead of assigning, so several early requests add up in arrival order, with
        // duplicates kept.
        tempFiles_.insert(tempFiles_.end(), paths.begin(), paths.end());
    }
}

void AppDelegate::aboutApp() {
    OVRouterBase& router = OVRouterBase::shared();
    router.returnToPreviousScreen();
    router.showPageTitle("About");
    router.openAboutPage();
}

void AppDelegate::openPreference() {
    OVRouterBase& router = OVRouterBase::shared();
    router.returnToPreviousScreen();
    router.showPageTitle("Settings");
    router.openSettingsPage();
}

void AppDelegate::checkForUpdates() {
    OVRouterBase::shared().checkForUpdates();
}

void AppDelegate::toggleLibrary() {
    OVRouterBase::shared().toggleBrowser();
}

void AppDelegate::threeDSetup() {
    OVRouterBase::shared().showThreeDSurroundPanel();
}

void AppDelegate::newPlayList() {
    OVRouterBase::shared().addNewPlaylist();
}

void AppDelegate::addTracks() {
    OVRouterBase::shared().showLocalSection();
}

// Asks the router to close the auxiliary windows, under the same condition that enables
// "closeWindow:" in validateMenuItem().
void AppDelegate::closeWindow() {
    if (OVRouterBase::shared().isMainWindowVisible()) {
        OVRouterBase::shared().closeAuxiliaryWindows();
    }
}

void AppDelegate::orvoHelp() {
    // If current() returns by value, binding a reference to its member keeps the temporary alive
    // to the end of the if, so the callback can still be called inside. The event below is
    // reported even when no mail callback is set.
    if (const auto& send = OVCoreEnvironment::current().sendSupportMail) {
        send(OVConfig::helpLink());
    }
    reportMenuEvent("Help");
}

void AppDelegate::helpManual() {
    OrvoApplication::sharedApplication().openURL(OVConfig::downloadManualLink());
    reportMenuEvent("Manual");
}

void AppDelegate::supportMail() {
    if (const auto& send = OVCoreEnvironment::current().sendSupportMail) {
        // No link is passed here, which is the difference from orvoHelp().
        send(std::nullopt);
    }
    reportMenuEvent("Support");
}

void AppDelegate::openOrvo() {
    OVRouterBase::shared().showMainWindow();
}

// The three help commands share one event number, and "Type" tells them apart. Without a tracking
// callback nothing is sent.
void AppDelegate::reportMenuEvent(const std::string& type) const {
    if (const auto& track = OVCoreEnvironment::current().trackEvent) {
        track(kHelpEvent, {{"Vendor Name", OVConfig::resellerName()}, {"Type", type}, {"Screen", "Main Menu"}});
    }
}

// Starts from enabled with no title, so an action not named below stays enabled and keeps its
// title. Action names carry the trailing colon; "closeWindow" without it would match no branch.
AppDelegate::MenuValidation AppDelegate::validateMenuItem(std::string_view action) const {
    const OVRouterBase& router = OVRouterBase::shared();
    MenuValidation validation;
    if (action == "toggleLibrary:") {
        validation.enabled = router.isMainWindowVisible() && !router.isSettingsShown() && !router.isAboutPageOpen() &&
                             !router.hasOverlayWindow();
        // Set even when the item is disabled, so a greyed-out item still reads correctly: with no
        // window and no browser it is disabled and says "Show Library".
        validation.title = router.isBrowserVisible() ? "Hide Library" : "Show Library";
    } else if (action == "closeWindow:") {
        validation.enabled = router.isMainWindowVisible();
    } else if (action == "openPreference:") {
        validation.enabled = !router.isSettingsShown();
    } else if (action == "aboutApp:") {
        validation.enabled = !router.isAboutPageOpen();
    } else if (action == "threeDSetup:") {
        validation.enabled = !router.isThreeDScreenActive();
    } else if (action == "newPlayList:") {
        validation.enabled = router.isBrowserVisible();
    } else if (action == "addTracks:") {
        validation.enabled = router.isBrowserVisible() && router.canAddTracksToSelectedPlaylist();
    } else if (action == "checkForUpdates:") {
        const auto& reachable = OVCoreEnvironment::current().isInternetReachable;
        // Without a reachability callback the network counts as reachable, and only an update in
        // progress disables the item.
        validation.enabled = !OVDefaults::sharedDefaults()->isUpdateInProgress() && (!reachable || reachable());
    } else if (action == "openOrvo:") {
        validation.enabled = !router.isMainWindowVisible();
        validation.title = "Open Orvo...";
    }
    return validation;
}

// Translates the decision of the string overload into changes on the item. The title is a
// localisation key, so it goes through the bundle first; an empty optional leaves the present
// title alone.
bool AppDelegate::validateMenuItem(ui::MenuItem& item) {
    const MenuValidation validation = validateMenuItem(item.action().name());
    if (validation.title) {
        item.setTitle(fnd::Bundle::main()->localizedString(*validation.title));
    }
    return validation.enabled;
}
