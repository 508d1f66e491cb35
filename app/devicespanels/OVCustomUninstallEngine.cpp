#include "app/devicespanels/OVCustomUninstallEngine.h"

#include "app/devicespanels/KWScriptCommunicator.h"

#include "platform/system/PrivilegedHelper.h"

#include <climits>
#include <cstdlib>

namespace {

// The canonical form of an existing path; empty when it cannot be resolved.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return !path.empty() && ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

OVCustomUninstallEngine::OVCustomUninstallEngine() : OVCustomUninstallEngine(programServices()) {}

OVCustomUninstallEngine::OVCustomUninstallEngine(Services services) : OVUninstallEngine(std::move(services)) {}

std::optional<fnd::Dictionary> OVCustomUninstallEngine::runUninstallScript() {
    if (!appPath_) {
        return OVUninstallEngine::runUninstallScript();
    }
    // The helper decides what it removes; the caller's path only has to name the same prefix, or nothing runs.
    const std::string helperPrefix = services().helper ? services().helper->productPrefix() : std::string();
    const std::string prefix = canonical(helperPrefix);
    if (prefix.empty() || canonical(*appPath_) != prefix) {
        return KWScriptCommunicator::errorDictionary(
            kWrongPrefixErrorNumber, std::string(KWScriptCommunicator::kRemoveProduct) + ": " + *appPath_ +
                                         " is not the prefix the helper removes Orvo 3D from (" + helperPrefix + ")");
    }
    return runHelperOperation(KWScriptCommunicator::kRemoveProduct);
}
