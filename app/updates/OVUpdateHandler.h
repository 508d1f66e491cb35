#pragma once

#include "frameworks/updater/LTUpdateHandler.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpSessionConfiguration.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {
class Bundle;
class UserDefaults;
} // namespace fnd
namespace sys {
class PrivilegedRunner;
}

// The program's one update checker: an LTUpdateHandler for the main bundle at the update service, with encryption
// off and the edition's interval, checking automatically while the user's update setting allows it and following
// that setting as it changes. An automatic answer that offers a newer version goes to the owner's handler (the
// update controller's question). Main thread only.
class OVUpdateHandler {
public:
    struct Configuration {
        fnd::Url updateURL;
        std::shared_ptr<const fnd::Bundle> bundle;
        uint64_t checkInterval = LTUpdateHandler::kDefaultCheckInterval;
        // The deployment's trust anchors.
        net::HttpSessionConfiguration session;
        bool testMode = false;
        // Where the check time and the skipped version are kept; the standard defaults when null.
        std::shared_ptr<fnd::UserDefaults> defaults;
        // The wall clock of the due test; the framework's when empty.
        std::function<fnd::Date()> now;
        // The runner of the installs; the one the prefix needs when null.
        std::shared_ptr<sys::PrivilegedRunner> runner;
        // Whether the user lets the program check by itself; the shared defaults' setting when empty.
        std::function<bool()> isCheckEnabled;
    };
    using UpdateAvailableHandler = std::function<void(const fnd::Dictionary& answer)>;

    // Created on first use with the program's configuration.
    static std::shared_ptr<OVUpdateHandler> sharedHandler();
    static bool hasSharedHandler();
    // Replaces the shared handler (tests); null drops it.
    static void setSharedHandler(std::shared_ptr<OVUpdateHandler> handler);
    // Where the shared handler, now and when made, sends automatic answers that offer a newer version.
    static void setUpdateAvailableLink(UpdateAvailableHandler link);
    // The main bundle at the update service's address from the deployment.
    static Configuration programConfiguration();

    // Starts the automatic checks when the setting allows them.
    explicit OVUpdateHandler(Configuration configuration);
    ~OVUpdateHandler();
    OVUpdateHandler(const OVUpdateHandler&) = delete;
    OVUpdateHandler& operator=(const OVUpdateHandler&) = delete;

    // The update-framework handler, made when there is none (a check on demand while automatic checks are off).
    LTUpdateHandler& updateHandler();
    // Null while automatic checks are off and nobody asked on demand.
    const std::shared_ptr<LTUpdateHandler>& currentUpdateHandler() const { return handler_; }

    // The setting changed: on sets the handler up again, off stops its monitoring and drops it.
    void checkForUpdateStateChange();
    // A fresh update-framework handler whose automatic checks start.
    void ov_initializeUpdateHandler();
    // After an answer the user has seen (or a check on demand): the next automatic check counts from now, when
    // automatic checks are on; nothing otherwise.
    void resumeAutomaticChecks();
    // The user skips `version`: automatic checks stay quiet about it.
    void skipThisVersion(const std::string& version);
    bool isCheckEnabled() const;

    void setUpdateAvailableHandler(UpdateAvailableHandler handler) { updateAvailable_ = std::move(handler); }
    const Configuration& configuration() const { return configuration_; }

private:
    std::shared_ptr<LTUpdateHandler> makeUpdateHandler() const;
    LTUpdateHandler::CompletionHandler automaticCompletion();
    void automaticAnswer(uint64_t status, const std::optional<fnd::Dictionary>& answer);

    Configuration configuration_;
    std::shared_ptr<LTUpdateHandler> handler_;
    UpdateAvailableHandler updateAvailable_;
    std::shared_ptr<fnd::NotificationCenter::Observation> settingObservation_;
    // Completions hold this weakly, so a dropped handler's late answer reaches nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
