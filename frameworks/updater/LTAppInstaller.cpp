/*
 * Decides whether a prefix can take an update and hands a downloaded archive on to the
 * authenticated install. installabilityOf classifies the prefix without writing to it, so an owner
 * can ask before offering an install. Both archive methods end in the same call, with the runner
 * given at construction or an empty one; the relaunching variant also queues a handler on the main
 * queue, but only after success. The disk image methods log an error and answer false.
 */
#include "frameworks/updater/LTAppInstaller.h"

#include "frameworks/updater/LTAuthenticatedInstall.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/system/PrivilegedLocations.h"
#include "platform/system/PrivilegedOperations.h"

#include <climits>
#include <cstdlib>

namespace {

constexpr const char* kComponent = "LTAppUpdater";
constexpr const char* kNoDiskImages = "App Update Error: disk images are not used on this system";

// Prefixes are compared as text, so a symbolic link on one side would make the same folder look
// like two. A path that realpath cannot resolve, such as a missing one, comes back unchanged.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

fnd::Expected<LTAppInstaller::Installability> LTAppInstaller::installabilityOf(const std::string& prefix) {
    auto location = sys::InstallLocation::classify(prefix);
    // A prefix that cannot be classified yields the error itself, which a caller can tell apart
    // from a plain "cannot install".
    if (!location) {
        return location.error();
    }
    Installability answer;
    answer.kind = location->kind();
    answer.package = location->package();
    switch (answer.kind) {
    case sys::InstallLocation::Kind::PackageManaged:
        answer.canInstall = false;
        break;
    case sys::InstallLocation::Kind::UserOwned:
        // A build folder is changed by building; an update would be overwritten or mix with its outputs.
        answer.canInstall = !location->isBuildTree();
        break;
    case sys::InstallLocation::Kind::RootOwned:
        // Only the installed helper may change it, on the prefix it was built for, with a build key to check by.
        answer.canInstall =
            hasSigningKey() && location->prefix() == canonical(sys::PrivilegedLocations::configuredPrefix());
        break;
    }
    return answer;
}

bool LTAppInstaller::hasSigningKey() {
    // An empty key makes installabilityOf answer false for every root-owned prefix; user-owned
    // ones do not depend on it.
    return !sys::PrivilegedOperations::buildSigningKey().empty();
}

LTAppInstaller::LTAppInstaller(std::shared_ptr<sys::PrivilegedRunner> runner) : runner_(std::move(runner)) {}

LTAppInstaller::Outcome LTAppInstaller::installAndRelaunchAppFromPath(const std::string& archivePath,
                                                                      const std::string& prefix,
                                                                      const LTUpdateVerification& verification) {
    fnd::Log::info(kComponent, "installAndRelaunchAppFromPath");
    Outcome outcome = installAppFromPath(archivePath, prefix, verification);
    // Only a build that is in place is started; after a failure the program keeps running as it was.
    if (outcome.succeeded() && relaunchHandler_) {
        // Installing runs off the main thread, so the handler is queued rather than called here,
        // and this method may return before it runs. The handler stays set for later installs.
        fnd::DispatchQueue::main()->async(relaunchHandler_);
    }
    return outcome;
}

LTAppInstaller::Outcome LTAppInstaller::installAppFromPath(const std::string& archivePath, const std::string& prefix,
                                                           const LTUpdateVerification& verification) {
    fnd::Log::info(kComponent, "installAppFromPath");
    // runner_ is passed as a copy, so one installer can serve several installs. When it is empty,
    // the callee picks a runner from the kind of prefix.
    return LTAuthenticatedInstall::movePathWithAuthentication(archivePath, prefix, verification, runner_);
}

bool LTAppInstaller::installAndRelaunchAppFromDMGPath(const std::string&, const std::string&) {
    fnd::Log::error(kComponent, kNoDiskImages);
    return false;
}

bool LTAppInstaller::installAppFromDMGPath(const std::string&, const std::string&) {
    fnd::Log::error(kComponent, kNoDiskImages);
    return false;
}

bool LTAppInstaller::prepareDMG(const std::string&, const std::string&) {
    fnd::Log::error(kComponent, kNoDiskImages);
    return false;
}

bool LTAppInstaller::releaseItemFromQuarantineAtRootURL(const fnd::Url& url) {
    return !url.path().empty();
}
