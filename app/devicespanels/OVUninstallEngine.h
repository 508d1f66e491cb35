#pragma once

#include "platform/foundation/Value.h"
#include "platform/system/RunningApplication.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class DispatchQueue;
}
namespace sys {
class PrivilegedHelper;
}
class OVUninstallEngineDelegate;

// One uninstall request: confirms with the user (naming the maker's other programs that are installed), quits the
// owner programs that share the virtual device (waiting 8 s for them, 0.1 s when none ran), then runs the removal
// off the main thread and hands its outcome to the delegate on the main queue. The flow ends in one of four ways:
// the confirmation declined, the quit question declined, an owner program still running after the wait (an alert
// names it), or the removal ran and `didUninstall` was sent. Its scheduled steps keep the engine alive, and it
// holds its delegate until an ending, then lets it go (so a delegate that holds the engine is freed). The base removal
// takes the virtual device and the plug-ins away through the privileged helper; a helper that could not run is an
// error, never a success. Main thread only, except `runUninstallScript`.
class OVUninstallEngine : public std::enable_shared_from_this<OVUninstallEngine> {
public:
    static constexpr double kQuitWait = 8.0;
    static constexpr double kShortWait = 0.1;

    // The maker's programs the confirmation names when installed, in the order it names them.
    struct Companion {
        const char* displayName;
        std::vector<const char*> identifiers;
        const char* minimumVersion;
    };
    static const std::vector<Companion>& companions();

    // What the engine asks of the system around it; tests replace each.
    struct Services {
        // The "CFBundleShortVersionString" of an installed application (running or not) by its identifier;
        // nothing when it is not installed or names no version.
        std::function<std::optional<std::string>(const std::string& identifier)> installedVersion;
        // The owner programs running now, one name for them, and asking them to quit.
        std::function<std::vector<sys::RunningApplication>()> runningOwnerApps;
        std::function<std::string(const std::vector<sys::RunningApplication>&)> combinedOwnerAppName;
        std::function<void(const std::vector<sys::RunningApplication>&)> quitOwnerApps;
        // The privileged helper and its program (the removal's "script").
        std::shared_ptr<sys::PrivilegedHelper> helper;
        std::string helperProgram;
        // Where the removal runs; its outcome comes back on the main queue.
        std::shared_ptr<fnd::DispatchQueue> removalQueue;
    };
    // The program's own: the owner programs through OVOwnerAppsHandler, installed applications from the desktop
    // entries, the installed privileged helper on a global queue.
    static Services programServices();

    OVUninstallEngine();
    explicit OVUninstallEngine(Services services);
    virtual ~OVUninstallEngine();
    OVUninstallEngine(const OVUninstallEngine&) = delete;
    OVUninstallEngine& operator=(const OVUninstallEngine&) = delete;

    const std::shared_ptr<OVUninstallEngineDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<OVUninstallEngineDelegate> delegate) { delegate_ = std::move(delegate); }

    // Runs the confirmation and the quit question (both modal) and returns once the delayed steps are scheduled.
    // The engine must be held by a shared_ptr. A second call while a flow runs does nothing.
    void handleUninstallation();
    bool isRunning() const { return running_; }

    // The display names of the installed companions, in table order.
    std::vector<std::string> installedCompanions() const;

    // The removal, on the removal queue: the error dictionary (KWScriptCommunicator's keys), nothing on success.
    virtual std::optional<fnd::Dictionary> runUninstallScript();

protected:
    // Runs one helper operation through KWScriptCommunicator; a helper that could not run is an error.
    std::optional<fnd::Dictionary> runHelperOperation(const std::string& operation) const;

    const Services& services() const { return services_; }

private:
    void afterQuitWait();
    void removeProduct();
    void finish();

    Services services_;
    std::shared_ptr<OVUninstallEngineDelegate> delegate_;
    bool running_ = false;
};
