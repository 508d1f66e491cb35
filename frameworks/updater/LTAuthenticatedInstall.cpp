/*
 * Runs the privileged helper's update operation for one archive and turns every result, including
 * early refusals, into an Outcome. A runner passed in is used as it is; otherwise the prefix is
 * classified, and its kind either selects a runner or ends the call before the helper is reached.
 */
#include "frameworks/updater/LTAuthenticatedInstall.h"

#include "platform/foundation/Log.h"
#include "platform/system/InstallLocation.h"
#include "platform/system/PrivilegedOperations.h"
#include "platform/system/UserTreeRunner.h"

#include <climits>
#include <cstdlib>

namespace {
constexpr const char* kComponent = "LTAppUpdater";

// Resolves links so that the prefix comparison below sees one spelling per folder: with
// /opt/current linked to /opt/v2, both give /opt/v2. An unresolvable path is returned as given.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}
} // namespace

sys::PrivilegedHelper::Outcome
LTAuthenticatedInstall::movePathWithAuthentication(const std::string& source, const std::string& prefix,
                                                   const LTUpdateVerification& verification,
                                                   std::shared_ptr<sys::PrivilegedRunner> runner) {
    // With a runner supplied, the classification and its refusals are skipped, so the caller
    // answers for the choice of prefix.
    if (!runner) {
        auto location = sys::InstallLocation::classify(prefix);
        if (!location) {
            return {sys::PrivilegedOperations::kRefused,
                    "install-update: the prefix cannot be examined: " + location.error().localizedDescription()};
        }
        switch (location->kind()) {
        case sys::InstallLocation::Kind::PackageManaged:
            return {sys::PrivilegedOperations::kRefused, "install-update: the product belongs to the package \"" +
                                                             location->package() + "\"; use the package manager"};
        case sys::InstallLocation::Kind::UserOwned:
            // The runner gets locations derived from the classified prefix, not from the
            // configured one, so a user's own tree can live anywhere.
            runner = std::make_shared<sys::UserTreeRunner>(sys::UserTreeRunner::locationsForPrefix(location->prefix()));
            break;
        case sys::InstallLocation::Kind::RootOwned:
            // The installed helper works on the prefix it was built for, and no other.
            if (location->prefix() != canonical(sys::PrivilegedLocations::configuredPrefix())) {
                return {sys::PrivilegedOperations::kRefused,
                        "install-update: " + location->prefix() + " is not the prefix this build was made for"};
            }
            runner = std::make_shared<sys::PkexecRunner>();
            break;
        }
    }
    sys::PrivilegedHelper::Outcome outcome =
        sys::PrivilegedHelper(std::move(runner)).installUpdate(source, verification.sha256, verification.signature);
    fnd::Log::info(kComponent, "movePathWithAuthentication Result: " + std::to_string(outcome.succeeded() ? 1 : 0));
    // A dismissed prompt is the user's choice and not an error: it leaves only the result line
    // with 0, while other failures also log their message.
    if (!outcome.succeeded() && !outcome.dismissed()) {
        fnd::Log::error(kComponent, "_lt_movePathWithForcedAuthentication script error: " + outcome.message);
    }
    return outcome;
}
