/*
 * Carries one uninstall from the first question to the reported outcome as a chain of short steps.
 * handleUninstallation asks its questions and schedules afterQuitWait, which looks again for
 * running owner programs and schedules removeProduct, which runs the helper on the removal queue
 * and reports back on the main queue. The lambdas hold a shared pointer to the engine, so it
 * outlives the gaps between steps. running_ stays true from the first step until finish, which
 * each ending calls once. System access goes through the Services functions, so the steps do not
 * depend on how programs are found or quit.
 */
#include "app/devicespanels/OVUninstallEngine.h"

#include "app/alerts/OVAlerts.h"
#include "app/core/VersionComparison.h"
#include "app/devices/OVOwnerAppsHandler.h"
#include "app/devicespanels/KWScriptCommunicator.h"
#include "app/devicespanels/OVUninstallEngineDelegate.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/system/InstalledApplications.h"
#include "platform/system/PrivilegedHelper.h"
#include "platform/system/PrivilegedLocations.h"
#include "platform/system/PrivilegedOperations.h"
#include "platform/ui/Alert.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

std::string localized(const char* key) {
    return OVAlerts::localized(key);
}

// The key is localized first and the argument filled in afterwards, so the lookup key stays
// constant whatever names are inserted.
std::string formatted(const char* key, const std::string& argument) {
    return fnd::LocalizedFormat::format(localized(key), std::vector<fnd::Value>{fnd::Value(argument)});
}

// The separator goes in front of a name once the text is non-empty, so there is none at either
// end: {"Orvo 2", "Framly"} gives "Orvo 2, Framly", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// A desktop entry's program as the desktop would start it: an absolute path as it is, a bare name from $PATH.
std::string programPath(const std::string& program) {
    if (program.empty() || program.front() == '/') {
        return program;
    }
    // A relative path with a slash, such as "bin/tool", is neither absolute nor a bare name, so it
    // yields an empty string, which installedVersionOf treats as no version.
    if (program.find('/') != std::string::npos) {
        return {};
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    // Takes one folder per turn from the front. With "/a:/b" the first turn tries "/a" and leaves
    // "/b"; the second finds no colon, tries "/b" and empties the view, which ends the loop. The
    // view points into the environment's own string, so nothing here may change PATH while it
    // runs.
    while (!folders.empty()) {
        const size_t end = folders.find(':');
        const std::string folder(folders.substr(0, end));
        // Empty and relative PATH entries are skipped, so the result does not depend on the
        // current directory.
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = folder + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
    }
    return {};
}

// The version of an installed application: its program's Info, found as a running copy's would be.
std::optional<std::string> installedVersionOf(const std::string& identifier) {
    const auto entry = sys::InstalledApplications().applicationWithIdentifier(identifier);
    if (!entry || entry->arguments.empty()) {
        return std::nullopt;
    }
    // shortVersionOf expects a running application, so one is filled in with just the identifier
    // and the program path; the program need not be running.
    sys::RunningApplication application;
    application.bundleIdentifier = identifier;
    application.executablePath = programPath(entry->arguments.front());
    if (application.executablePath.empty()) {
        return std::nullopt;
    }
    return OVOwnerAppsHandler::shortVersionOf(application);
}

} // namespace

OVUninstallEngine::Services OVUninstallEngine::programServices() {
    Services services;
    services.installedVersion = installedVersionOf;
    services.runningOwnerApps = [] { return OVOwnerAppsHandler::runningOwnerAppsWithIsOSDependent(); };
    services.combinedOwnerAppName = OVOwnerAppsHandler::generateCombinedOwnerAppNameWithRunningOwnerApps;
    services.quitOwnerApps = OVOwnerAppsHandler::quitOwnerAppsWithRunningApps;
    // The runner follows the running program's prefix: in process for a tree the user owns, else pkexec.
    services.helper = std::make_shared<sys::PrivilegedHelper>();
    services.helperProgram = sys::PrivilegedLocations::configuredPrefix() + "/lib/orvo3d/orvo3d-privileged";
    services.removalQueue = fnd::DispatchQueue::global(fnd::QoS::UserInitiated);
    return services;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Row order decides the order of names in the confirmation.
const std::vector<OVUninstallEngine::Companion>& OVUninstallEngine::companions() {
    static const std::vector<Companion> table{
        {"Orvo 2",
         {"com.lumentide.Orvo2", "com.lumentide.Orvo2XAS", "com.lumentide.Orvo2-suitely",
          "com.lumentide.Orvo2.Playdock"},
         "1.6.13"},
        {"Framly", {"com.lumentide.Framly-suitely.FramlyHelper", "com.lumentide.FramlyHelper"}, "1.2.23"},
    };
    return table;
}

OVUninstallEngine::OVUninstallEngine() : OVUninstallEngine(programServices()) {}

OVUninstallEngine::OVUninstallEngine(Services services) : services_(std::move(services)) {
    // removeProduct uses the queue without a null check, so a missing one is replaced here. The
    // function members need no such default, because the engine tests them before calling them.
    if (!services_.removalQueue) {
        services_.removalQueue = fnd::DispatchQueue::global(fnd::QoS::UserInitiated);
    }
}

OVUninstallEngine::~OVUninstallEngine() = default;

std::vector<std::string> OVUninstallEngine::installedCompanions() const {
    std::vector<std::string> names;
    if (!services_.installedVersion) {
        return names;
    }
    for (const Companion& companion : companions()) {
        for (const char* identifier : companion.identifiers) {
            const std::optional<std::string> version = services_.installedVersion(identifier);
            // The first identifier installed at the minimum version or later names the companion; older or
            // unversioned copies are passed over.
            if (version && compareVersionStrings(*version, companion.minimumVersion) <= 0) {
                names.emplace_back(companion.displayName);
                // Leaving the inner loop here keeps a companion from being named twice when
                // several of its identifiers qualify.
                break;
            }
        }
    }
    return names;
}

void OVUninstallEngine::handleUninstallation() {
    if (running_) {
        return;
    }
    // Set before the first question, so a second call made while an alert is open returns at the
    // check above. Each way out from here on has to reach finish, or later calls would be ignored.
    running_ = true;
    // Kept until the step below returns, whatever the delegate does meanwhile.
    const auto self = shared_from_this();

    const std::vector<std::string> installed = installedCompanions();
    const std::string title =
        installed.empty() ? localized("Uninstall Orvo 3D") : localized("Uninstall Confirm Alert Title");
    const std::string message = installed.empty() ? localized("Continue uninstalling Orvo 3D?")
                                                  : formatted("Uninstall Confirm Alert Message", joined(installed));
    // 0 is the first button, Uninstall. Without a delegate neither this question nor the next is
    // asked and the flow goes on.
    if (delegate_ && delegate_->showUninstallAlert(title, message, localized("Uninstall"), localized("Cancel")) != 0) {
        finish();
        return;
    }

    const std::vector<sys::RunningApplication> owners =
        services_.runningOwnerApps ? services_.runningOwnerApps() : std::vector<sys::RunningApplication>{};
    double wait = kShortWait;
    if (!owners.empty()) {
        const std::string name = services_.combinedOwnerAppName ? services_.combinedOwnerAppName(owners) : "";
        // The result is read the opposite way from the confirmation: here 0 means declined.
        // Declining comes before quitOwnerApps and willUninstall, so no program has been asked to
        // quit and the delegate has not been told of a start.
        if (delegate_ && delegate_->showQuitOnUninstallAlert(localized("Quit Running Apps Alert"),
                                                             formatted("Quit Running Apps Alert Message", name),
                                                             localized("proceed"), localized("Cancel")) == 0) {
            finish();
            return;
        }
        if (services_.quitOwnerApps) {
            services_.quitOwnerApps(owners);
        }
        wait = kQuitWait;
    }
    if (delegate_) {
        delegate_->willUninstall();
    }
    // Returns at once; the wait runs on the main queue. Capturing self keeps the engine alive even
    // if the caller drops its pointer in the meantime.
    fnd::DispatchQueue::main()->after(wait, [self] { self->afterQuitWait(); });
}

void OVUninstallEngine::afterQuitWait() {
    // The list is fetched afresh instead of being carried over, so it catches both a program that
    // ignored the quit request and one started during the wait, even when none ran at first.
    const std::vector<sys::RunningApplication> owners =
        services_.runningOwnerApps ? services_.runningOwnerApps() : std::vector<sys::RunningApplication>{};
    if (!owners.empty()) {
        if (delegate_) {
            delegate_->willInterruptUninstall();
        }
        const std::string name = services_.combinedOwnerAppName ? services_.combinedOwnerAppName(owners) : "";
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(formatted("Quit Interrupt Alert Title", name));
        alert->setInformativeText(formatted("Quit Interrupt Alert Message", name));
        alert->addButtonWithTitle(localized("OK"));
        // The alert is modal and finish comes after it, so isRunning stays true until the user
        // closes it.
        alert->runModal();
        finish();
        return;
    }
    auto self = shared_from_this();
    // This delay comes on top of the first one: removal starts about 8.1 s after the quit request,
    // or 0.2 s after the confirmation when no owner program ran.
    fnd::DispatchQueue::main()->after(kShortWait, [self] { self->removeProduct(); });
}

void OVUninstallEngine::removeProduct() {
    if (delegate_) {
        delegate_->handlePreuninstallTask();
    }
    auto self = shared_from_this();
    // runUninstallScript is virtual, so a derived engine's removal runs here too, off the main
    // thread. It must not touch delegate_ or running_, which the other steps use on the main
    // queue.
    services_.removalQueue->async([self] {
        std::optional<fnd::Dictionary> outcome = self->runUninstallScript();
        fnd::DispatchQueue::main()->async([self, outcome = std::move(outcome)] {
            if (self->delegate_) {
                // The delegate hears the outcome before finish, so isRunning is still true inside
                // didUninstall and a new handleUninstallation call from there does nothing.
                self->delegate_->didUninstall(outcome);
            }
            self->finish();
        });
    });
}

void OVUninstallEngine::finish() {
    running_ = false;
    // The delegate may hold this engine; letting it go here ends that cycle on every path.
    delegate_.reset();
}

std::optional<fnd::Dictionary> OVUninstallEngine::runHelperOperation(const std::string& operation) const {
    KWScriptCommunicator communicator(services_.helperProgram, operation);
    communicator.setHelper(services_.helper);
    // There are three results: success gives nothing, a failure the communicator recorded is
    // passed on unchanged, and a failure without a record gets an error built below. Callers can
    // therefore read an empty optional as success.
    if (communicator.callScriptwithArguments()) {
        return std::nullopt;
    }
    if (communicator.errorInfo()) {
        return communicator.errorInfo();
    }
    // Nothing ran at all: that is a failure, never a removal that went well.
    return KWScriptCommunicator::errorDictionary(sys::PrivilegedOperations::kFailed,
                                                 operation + ": the helper program " + services_.helperProgram +
                                                     " is missing or cannot run");
}

std::optional<fnd::Dictionary> OVUninstallEngine::runUninstallScript() {
    // The driver goes first, and an error there ends the removal with the plug-ins untouched. The
    // caller gets that first error.
    if (auto error = runHelperOperation(KWScriptCommunicator::kRemoveDriver)) {
        return error;
    }
    return runHelperOperation(KWScriptCommunicator::kRemovePlugins);
}
