#pragma once

#include "app/devicespanels/OVUninstallEngine.h"

#include <optional>
#include <string>

// The engine the uninstall controller makes: with `appPath` set, the removal is the privileged helper's
// "remove-product", which takes away only the product's own files under the prefix the program was built for
// (programs, lib/orvo3d, share/orvo3d, the desktop entry and the authorisation rule), refuses a prefix a package
// manager owns, and runs without authorisation when the user owns the prefix. The engine never removes a path it is
// given: an `appPath` that is not the prefix the helper removes from is refused before the helper runs. Without
// `appPath`, the base removal (the virtual device and the plug-ins).
class OVCustomUninstallEngine : public OVUninstallEngine {
public:
    // The number of the error when `appPath` is not the prefix the helper removes from.
    static constexpr int64_t kWrongPrefixErrorNumber = 65;

    OVCustomUninstallEngine();
    explicit OVCustomUninstallEngine(Services services);

    const std::optional<std::string>& appPath() const { return appPath_; }
    void setAppPath(std::optional<std::string> path) { appPath_ = std::move(path); }

    std::optional<fnd::Dictionary> runUninstallScript() override;

private:
    std::optional<std::string> appPath_;
};
