#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// What an uninstall engine asks of the one it works for, in this order: the confirmation, the quit question (only
// when owner programs run), willUninstall, then either willInterruptUninstall (an owner program still runs: the flow
// stops) or handlePreuninstallTask and didUninstall with the removal's outcome. Main thread only.
class OVUninstallEngineDelegate {
public:
    virtual ~OVUninstallEngineDelegate() = default;

    // The index of the chosen button, 0 for the first.
    virtual int64_t showUninstallAlert(const std::string& title, const std::string& message,
                                       const std::string& firstButton, const std::string& secondButton) = 0;
    // Non-zero when the first button was chosen.
    virtual int64_t showQuitOnUninstallAlert(const std::string& title, const std::string& message,
                                             const std::string& firstButton, const std::string& secondButton) = 0;
    virtual void willUninstall() = 0;
    virtual void willInterruptUninstall() = 0;
    virtual void handlePreuninstallTask() = 0;
    // The removal's error dictionary (KWScriptCommunicator's keys), nothing when it succeeded.
    virtual void didUninstall(const std::optional<fnd::Dictionary>& errorInfo) = 0;
};
