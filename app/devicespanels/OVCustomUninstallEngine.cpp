#include "app/devicespanels/OVCustomUninstallEngine.h"

#include "app/devicespanels/KWScriptCommunicator.h"

#include "platform/system/PrivilegedLocations.h"

#include <climits>
#include <cstdlib>

namespace {

// The canonical form of an existing path; empty when it cannot be resolved.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return !path.empty() && ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

OVCustomUninstallEngine::OVCustomUninstallEngine()
    : OVCustomUninstallEngine(programServices(), sys::PrivilegedLocations::configuredPrefix()) {}

OVCustomUninstallEngine::OVCustomUninstallEngine(Services services, std::string configuredPrefix)
    : OVUninstallEngine(std::move(services)), configuredPrefix_(std::move(configuredPrefix)) {}

std::optional<fnd::Dictionary> OVCustomUninstallEngine::runUninstallScript() {
    if (!appPath_) {
        return OVUninstallEngine::runUninstallScript();
    }
    // The helper removes what lies under the prefix it was built for; a caller's path only has to agree with it.
    const std::string prefix = canonical(configuredPrefix_);
    if (prefix.empty() || canonical(*appPath_) != prefix) {
        return KWScriptCommunicator::errorDictionary(
            kWrongPrefixErrorNumber, std::string(KWScriptCommunicator::kRemoveProduct) + ": " + *appPath_ +
                                         " is not where Orvo 3D was installed (" + configuredPrefix_ + ")");
    }
    return runHelperOperation(KWScriptCommunicator::kRemoveProduct);
}
