/*
 * Holds the process-wide router slot and the parts of the launch, media-key and equalizer logic
 * that do not depend on a real window. The non-virtual entry points fix the order and the
 * conditions, then call virtual hooks that an installed router overrides; the hooks here mostly
 * log or do nothing. launchApp asks the app state for the launch type and the defaults for the
 * dock setting, and from these decides which hooks run.
 */
#include "app/core/OVRouterBase.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVAppState.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OrvoApplication.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Log.h"

namespace {

constexpr const char* kLogComponent = "OVRouter";
constexpr const char* kSoftRenderFeatureUIKey = "softRenderFeatureUI";

// Returns the slot by reference, so that setShared can replace its content. Being a function-local
// static, it is ready whenever the first caller arrives, even during static initialization.
std::shared_ptr<OVRouterBase>& installedRouter() {
    static std::shared_ptr<OVRouterBase> router;
    return router;
}

} // namespace

OVRouterBase& OVRouterBase::shared() {
    static OVRouterBase standIn;
    const std::shared_ptr<OVRouterBase>& router = installedRouter();
    return router ? *router : standIn;
}

void OVRouterBase::setShared(std::shared_ptr<OVRouterBase> router) {
    installedRouter() = std::move(router);
}

void OVRouterBase::launchApp() {
    // The launch preparation starts with the post-launch menu, whichever router is installed.
    auto* appDelegate = dynamic_cast<AppDelegate*>(OrvoApplication::sharedApplication().delegate());
    // The cast gives null when there is no delegate or it is of another type; the menu and the
    // queued files are then skipped and the rest of the launch still runs.
    if (appDelegate) {
        appDelegate->showPostLaunchMenu();
    }
    prepareLaunch();
    const auto defaults = OVDefaults::sharedDefaults();
    const bool dockHidden = defaults->isDockModeHidden();
    const int64_t launchType = OVAppState::sharedAppState().launchTypeForUI();
    // A hidden dock keeps the window away only on an ordinary launch: with dockHidden true, a
    // first launch still shows it, while an unchanged version does not.
    if (launchType == OVAppState::kVersionChanged || launchType == OVAppState::kFirstLaunch || !dockHidden) {
        showMainWindow();
    }
    auto store = fnd::UserDefaults::standardUserDefaults();
    if (launchType == OVAppState::kFirstLaunch) {
        store->setInteger(kSoftRenderFeatureUIKey, 2);
    } else if (launchType == OVAppState::kVersionChanged) {
        const auto& isSystemWideEnabled = OVCoreEnvironment::current().isSystemWideEnabled;
        // The entry is tested before it is called because calling an empty std::function throws.
        if (isSystemWideEnabled && isSystemWideEnabled() &&
            defaults->boolForKey(OVDefaults::kRemoteTutorialShouldShow, true)) {
            showSetting(1, 2);
        }
        store->setInteger(kSoftRenderFeatureUIKey, 1);
    }
    if (appDelegate && !appDelegate->tempFiles().empty()) {
        openMediaFiles(appDelegate->tempFiles());
    }
    showDeviceUpdateNotice();
}

void OVRouterBase::prepareLaunch() {
    // The director guards its own begin, so a second launch step never starts the audio side twice.
    if (const auto& begin = OVCoreEnvironment::current().directorBegin) {
        begin();
    }
    // Set even when no director entry is installed, so hasStatusItemController answers true after
    // any run of this base step.
    statusItemReady_ = true;
}

void OVRouterBase::showMainWindow() {
    fnd::Log::info(kLogComponent, "main window requested; the main window arrives with the main-window subsystem");
}

void OVRouterBase::showSetting(int tab, int section) {
    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "settings page %d/%d requested", tab, section);
}

void OVRouterBase::openMediaFiles(const std::vector<std::string>& paths) {
    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "%zu media files to open", paths.size());
}

std::optional<OVMediaKey> OVRouterBase::handleMediaKeyEvent(const ui::Event& event) {
    std::optional<OVMediaKey> key = OVMediaKey::fromEvent(event);
    // An event that is no media key and a key-up both end here, so the caller gets nullopt and
    // mediaKeyPressed does not run.
    if (!key || !key->isDown()) {
        return std::nullopt;
    }
    mediaKeyPressed(*key);
    return key;
}

void OVRouterBase::mediaKeyPressed(const OVMediaKey& key) {
    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "media key %u; the music player arrives later",
                     static_cast<unsigned>(key.code));
}

void OVRouterBase::showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t appearanceMode) {
    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                     "surround extension notice requested at (%g, %g), appearance %lld; the notice window arrives "
                     "with the main-window subsystem",
                     point.x, point.y, static_cast<long long>(appearanceMode));
}

void OVRouterBase::showPageTitle(const std::string&) {}

void OVRouterBase::exitEqualizerEditingIfNeeded() {
    if (OVDefaults::sharedDefaults()->hasEQValueEditMode()) {
        exitEqualizerEditing();
    }
}

// Runs exactly one of the two hooks per call. The mode flag is only read here, not cleared.
void OVRouterBase::endEqualizerEditMode() {
    if (OVDefaults::sharedDefaults()->hasEQValueEditMode()) {
        exitEqualizerEditing();
    } else {
        handlePresetClose();
    }
}
