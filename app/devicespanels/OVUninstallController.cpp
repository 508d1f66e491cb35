/*
 * Decides whether the running program may remove itself, hands the work to an uninstall engine and
 * acts on the outcome. The engine calls back through the delegate methods: the questions first,
 * then handlePreuninstallTask to take things down, then didUninstall with the result. That last
 * step either quits the program or puts back what was taken down. One weak pointer shared by the
 * controllers, together with isBusy, keeps a second flow from starting beside the first.
 */
#include "app/devicespanels/OVUninstallController.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/devicespanels/KWScriptCommunicator.h"
#include "app/devicespanels/OVCustomUninstallEngine.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/director/OrvoDirector.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/system/PrivilegedLocations.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Application.h"

#include <climits>
#include <cstdlib>

namespace {

// Resolves links and relative parts to one absolute path. Empty when the path is empty or does not
// exist, so callers must treat an empty result as unknown rather than compare it.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return !path.empty() && ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The part before the last slash: "/opt/orvo/bin" gives "/opt/orvo". A path directly below the
// root, such as "/bin", gives "/" and not an empty string.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The controller whose uninstall runs now: the settings pages make a new controller for every request, and two
// flows would ask twice for the same removal.
std::weak_ptr<OVUninstallController>& runningController() {
    static std::weak_ptr<OVUninstallController> running;
    return running;
}

std::string format(const std::string& text, const std::vector<fnd::Value>& arguments) {
    return fnd::LocalizedFormat::format(text, arguments);
}

} // namespace

OVUninstallController::Services OVUninstallController::programServices() {
    Services services;
    services.configuredPrefix = sys::PrivilegedLocations::configuredPrefix();
    // Resolved now, while the program file still exists. Once it is deleted the link no longer
    // leads to an existing file, and productFilesRemain would have no path to look for.
    services.executablePath = canonical("/proc/self/exe");
    services.productFiles = {services.executablePath, fnd::Bundle::main()->bundlePath()};
    services.makeEngine = [] { return std::make_shared<OVCustomUninstallEngine>(); };
    services.beginAudio = [] { OrvoDirector::director().begin(); };
    services.endAudio = [] { OrvoDirector::director().end(); };
    services.setLaunchAtLogin = [](bool state) { OVOrvoHelperCommunicator::shared()->setlaunchAtlogin(state); };
    services.terminate = [] { ui::Application::shared().terminate(); };
    services.openURL = [](const std::string& url) {
        sys::UrlOpener opener;
        return opener.openURL(url);
    };
    services.isResellerEdition = OVConfig::isTavoliBuild();
    return services;
}

std::shared_ptr<OVUninstallController> OVUninstallController::make() {
    return std::make_shared<OVUninstallController>(programServices());
}

OVUninstallController::OVUninstallController(Services services) : services_(std::move(services)) {}

OVUninstallController::~OVUninstallController() = default;

bool OVUninstallController::runsInstalledCopy() const {
    // The installed program is <prefix>/bin/<name>; a copy anywhere else (a build tree, an unpacked archive) is not
    // the one the helper would remove.
    const std::string prefix = canonical(services_.configuredPrefix);
    const std::string executable = canonical(services_.executablePath);
    if (prefix.empty() || executable.empty()) {
        return false;
    }
    // With the prefix "/opt/orvo" and the program "/opt/orvo/bin/orvo3d", bin is "/opt/orvo/bin":
    // its parent equals the prefix and its last part is "bin", so this is the installed copy.
    // "/opt/orvo/lib/orvo3d" fails on the last part, "/opt/orvo/x/bin/orvo3d" on the parent.
    const std::string bin = folderOf(executable);
    return folderOf(bin) == prefix && bin.substr(bin.find_last_of('/') + 1) == "bin";
}

// Both halves are needed: the engine covers the questions and waits before the flag is set, and
// the flag covers the time after didUninstall has dropped the engine.
bool OVUninstallController::isBusy() const {
    return isUninstalling_ || (uninstallationEgine_ && uninstallationEgine_->isRunning());
}

void OVUninstallController::makeUninstallEngine() {
    if (isBusy()) {
        return;
    }
    // A controller that has already been destroyed locks to null here and blocks nothing.
    if (const auto running = runningController().lock(); running && running->isBusy()) {
        return;
    }
    // Checked before an engine exists, so a refusal asks no confirmation and reports no event.
    if (!runsInstalledCopy()) {
        runAlert(OVAlerts::localized(kElsewhereTitleKey),
                 format(OVAlerts::localized(kElsewhereMessageKey),
                        {fnd::Value(services_.executablePath), fnd::Value(services_.configuredPrefix)}),
                 {OVAlerts::localized("OK")});
        return;
    }
    uninstallationEgine_ = services_.makeEngine();
    if (!uninstallationEgine_) {
        return;
    }
    // shared_from_this needs a controller that a shared_ptr already owns; one on the stack cannot
    // start an uninstall. This reference is what keeps the controller alive after the settings
    // page lets go.
    uninstallationEgine_->setDelegate(shared_from_this());
    runningController() = shared_from_this();
    uninstallationEgine_->setAppPath(services_.configuredPrefix);
    // Held here: the engine lets its delegate go when the flow ends, whatever becomes of this reference.
    const auto engine = uninstallationEgine_;
    engine->handleUninstallation();
}

int64_t OVUninstallController::runAlert(const std::string& title, const std::string& message,
                                        const std::vector<std::string>& buttons) {
    auto window = std::make_shared<OVCustomAlertWindowController>();
    window->setAlertTitle(title);
    window->setAlertDescription(message);
    window->setAlertButtonTitles(buttons);
    return window->runModal();
}

int64_t OVUninstallController::showUninstallAlert(const std::string& title, const std::string& message,
                                                  const std::string& firstButton, const std::string& secondButton) {
    const int64_t response = runAlert(title, message, {firstButton, secondButton});
    // The report is sent for either answer, and a response other than 0 counts as a cancel.
    OVAnalyticsManager::sharedManager()->trackWithEvent(
        kUninstallEvent,
        fnd::Dictionary{{kUserActionKey, fnd::Value(response == 0 ? kUninstallAction : kCancelAction)}});
    return response;
}

int64_t OVUninstallController::showQuitOnUninstallAlert(const std::string& title, const std::string& message,
                                                        const std::string& firstButton,
                                                        const std::string& secondButton) {
    // The opposite convention to showUninstallAlert, which returns the button index: here the
    // first button gives 1 and everything else 0.
    return runAlert(title, message, {firstButton, secondButton}) == 0 ? 1 : 0;
}

void OVUninstallController::handlePreuninstallTask() {
    // Stays set until resume or a finished removal clears it, so the controller counts as busy
    // throughout.
    isUninstalling_ = true;
    if (services_.setLaunchAtLogin) {
        services_.setLaunchAtLogin(false);
    }
    if (services_.endAudio) {
        services_.endAudio();
    }
}

// One remaining file is enough to call the removal incomplete. Empty names are skipped, as the
// program's own path is empty when it could not be resolved.
bool OVUninstallController::productFilesRemain() const {
    for (const auto& file : services_.productFiles) {
        if (!file.empty() && fnd::FileSystem::exists(file)) {
            return true;
        }
    }
    return false;
}

void OVUninstallController::resume() {
    if (services_.beginAudio) {
        services_.beginAudio();
    }
    // The stored choice is read again here because the take-down switched the helper off whatever
    // the user had chosen.
    if (services_.setLaunchAtLogin && OVDefaults::sharedDefaults()->showOrvoAtLoginState()) {
        services_.setLaunchAtLogin(true);
    }
    isUninstalling_ = false;
}

// Sorts the result into three endings: dismissed, failed or done. An error without a number counts
// as a failure, and one without a message is shown with empty text in its place. No error at all
// is still not taken as success until the product files are gone.
void OVUninstallController::didUninstall(const std::optional<fnd::Dictionary>& errorInfo) {
    // The engine holds this controller only until it returns from here.
    const auto self = shared_from_this();
    uninstallationEgine_.reset();

    std::optional<std::string> failure;
    if (errorInfo) {
        const auto number = errorInfo->find(KWScriptCommunicator::kErrorNumberKey);
        if (number != errorInfo->end() &&
            number->second.intValue() == KWScriptCommunicator::kUserCancelledErrorNumber) {
            // The user dismissed the authorisation: nothing was removed, nothing to tell.
            resume();
            return;
        }
        const auto message = errorInfo->find(KWScriptCommunicator::kErrorMessageKey);
        failure = format(OVAlerts::localized(kFailedMessageKey),
                         {fnd::Value(message != errorInfo->end() ? message->second.stringValue() : std::string())});
    } else if (productFilesRemain()) {
        failure = OVAlerts::localized(kFilesRemainMessageKey);
    }
    if (failure) {
        // The audio side comes back first, so the program works again while the user reads why.
        resume();
        runAlert(OVAlerts::localized(kFailedTitleKey), *failure, {OVAlerts::localized("OK")});
        return;
    }
    // Comes before terminate, while the program is still running to open the page.
    didUninstall_Vendor();
    isUninstalling_ = false;
    if (services_.terminate) {
        services_.terminate();
    }
}

void OVUninstallController::didUninstall_Vendor() {
    if (services_.isResellerEdition && services_.openURL) {
        services_.openURL(kResellerLandingPage);
    }
}
