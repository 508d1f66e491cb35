/*
 * Keeps one LTUpdateHandler set up from the program's configuration and in step with the user's
 * update setting. The constructor and each change of the setting lead to
 * ov_initializeUpdateHandler when checks are on; switching them off stops and drops the framework
 * handler, and updateHandler() makes an unmonitored one on demand. Automatic answers pass through
 * automaticCompletion and automaticAnswer to the owner's handler, on a later turn of the main
 * queue. Callbacks hold alive_ weakly and do nothing once the object is gone.
 */
#include "app/updates/OVUpdateHandler.h"

#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace {

constexpr const char* kLogComponent = "OVUpdateHandler";

std::shared_ptr<OVUpdateHandler>& sharedSlot() {
    static std::shared_ptr<OVUpdateHandler> shared;
    return shared;
}

// Kept apart from the shared handler, so a link can be set before that handler exists and outlasts
// its replacement.
OVUpdateHandler::UpdateAvailableHandler& updateAvailableLink() {
    static OVUpdateHandler::UpdateAvailableHandler link;
    return link;
}

} // namespace

std::shared_ptr<OVUpdateHandler> OVUpdateHandler::sharedHandler() {
    std::shared_ptr<OVUpdateHandler>& shared = sharedSlot();
    if (!shared) {
        // The constructor may already start checks before the link is set. No offer is lost by
        // that, since automaticAnswer reads the owner's handler only in a later task on the main
        // queue.
        shared = std::make_shared<OVUpdateHandler>(programConfiguration());
        shared->setUpdateAvailableHandler(updateAvailableLink());
    }
    return shared;
}

bool OVUpdateHandler::hasSharedHandler() {
    return sharedSlot() != nullptr;
}

void OVUpdateHandler::setSharedHandler(std::shared_ptr<OVUpdateHandler> handler) {
    sharedSlot() = std::move(handler);
}

void OVUpdateHandler::setUpdateAvailableLink(UpdateAvailableHandler link) {
    // Copied here because the parameter itself is moved into the live handler below.
    updateAvailableLink() = link;
    if (const std::shared_ptr<OVUpdateHandler>& shared = sharedSlot()) {
        shared->setUpdateAvailableHandler(std::move(link));
    }
}

OVUpdateHandler::Configuration OVUpdateHandler::programConfiguration() {
    Configuration configuration;
    const std::string address = OVConfig::updateCheckURL();
    if (auto url = fnd::Url::parse(address)) {
        configuration.updateURL = std::move(*url);
    } else {
        fnd::Log::error(kLogComponent, "the update service's address does not parse");
    }
    configuration.bundle = fnd::Bundle::main();
    const double interval = OVConfig::updateCheckInterval();
    // Converting a negative, infinite or NaN double to an unsigned integer is undefined, so such
    // values take the default interval. Fractions are cut off: 3600.9 becomes 3600.
    configuration.checkInterval = std::isfinite(interval) && interval > 0 ? static_cast<uint64_t>(interval)
                                                                          : LTUpdateHandler::kDefaultCheckInterval;
    configuration.session.additionalTrustAnchorsPem = OVConfig::deploymentTrustAnchorsPem();
    // Shorter periods and the testers' answer file belong to test builds only.
    configuration.testMode = OVConfig::isTestBuild();
    return configuration;
}

OVUpdateHandler::OVUpdateHandler(Configuration configuration) : configuration_(std::move(configuration)) {
    settingObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        OVDefaults::kCheckForUpdateStateChangeNotification, nullptr, nullptr,
        [alive = std::weak_ptr<bool>(alive_), this](const fnd::NotificationCenter::Notification&) {
            if (alive.lock()) {
                checkForUpdateStateChange();
            }
        });
    if (isCheckEnabled()) {
        ov_initializeUpdateHandler();
    }
}

OVUpdateHandler::~OVUpdateHandler() {
    // The observation ends first, so no change of the setting can set up a new handler during
    // destruction. The framework handler is then stopped explicitly, because others may still
    // share it.
    settingObservation_.reset();
    if (handler_) {
        handler_->stopAutomaticUpdateMonitoring();
    }
}

bool OVUpdateHandler::isCheckEnabled() const {
    return configuration_.isCheckEnabled ? configuration_.isCheckEnabled()
                                         : OVDefaults::sharedDefaults()->isCheckForUpdateEnabled();
}

// Settings are applied before the handler is returned, so monitoring starts with all of them in
// place. Unset overrides are not passed on, which leaves the framework's own choice.
std::shared_ptr<LTUpdateHandler> OVUpdateHandler::makeUpdateHandler() const {
    auto handler = LTUpdateHandler::make(configuration_.updateURL, configuration_.bundle);
    handler->setShouldEnryptRequest(false);
    handler->setUpdatecheckIntervalInSeconds(configuration_.checkInterval);
    handler->setEnableTestMode(configuration_.testMode);
    handler->setSessionConfiguration(configuration_.session);
    if (configuration_.defaults) {
        handler->setUserDefaults(configuration_.defaults);
    }
    if (configuration_.now) {
        handler->setDateProvider(configuration_.now);
    }
    if (configuration_.runner) {
        handler->setPrivilegedRunner(configuration_.runner);
    }
    return handler;
}

// Does not start monitoring. The reference holds only until handler_ is replaced or dropped, so do
// not keep it across a change of the setting.
LTUpdateHandler& OVUpdateHandler::updateHandler() {
    if (!handler_) {
        handler_ = makeUpdateHandler();
    }
    return *handler_;
}

// With checks on, an existing handler is rebuilt too; with checks off, one made on demand is
// dropped as well.
void OVUpdateHandler::checkForUpdateStateChange() {
    if (isCheckEnabled()) {
        ov_initializeUpdateHandler();
        return;
    }
    if (handler_) {
        handler_->stopAutomaticUpdateMonitoring();
        handler_.reset();
    }
}

void OVUpdateHandler::ov_initializeUpdateHandler() {
    // Without the stop, a handler still shared elsewhere would go on checking beside the new one.
    if (handler_) {
        handler_->stopAutomaticUpdateMonitoring();
    }
    handler_ = makeUpdateHandler();
    handler_->startAutomaticUpdateMonitoring(automaticCompletion());
}

LTUpdateHandler::CompletionHandler OVUpdateHandler::automaticCompletion() {
    return [alive = std::weak_ptr<bool>(alive_), this](uint64_t status, const std::optional<fnd::Dictionary>& answer,
                                                       const std::optional<fnd::Error>&) {
        if (alive.lock()) {
            automaticAnswer(status, answer);
        }
    };
}

// The setting is read again because the user may have switched checks off while the request was
// under way.
void OVUpdateHandler::automaticAnswer(uint64_t status, const std::optional<fnd::Dictionary>& answer) {
    // A failed or empty automatic check tells the user nothing; the framework keeps the cycle going.
    if (status != LTUpdateHandler::kStatusUpdateAvailable || !answer || !isCheckEnabled()) {
        return;
    }
    // Asked once the framework's callback has returned and its timer is re-armed, so the question's choice is the
    // last word on the schedule.
    fnd::DispatchQueue::main()->async([alive = std::weak_ptr<bool>(alive_), this, offer = *answer] {
        // Tested again, as the object may have been destroyed since the task was queued. The offer
        // is a copy, because the answer's reference is valid only during the callback.
        if (alive.lock() && updateAvailable_) {
            updateAvailable_(offer);
        }
    });
}

void OVUpdateHandler::resumeAutomaticChecks() {
    // Returning early also avoids creating a framework handler just to arm checks the user has
    // switched off.
    if (!isCheckEnabled()) {
        return;
    }
    updateHandler().remindmeLaterWithCompletion(automaticCompletion());
}

void OVUpdateHandler::skipThisVersion(const std::string& version) {
    LTUpdateHandler& handler = updateHandler();
    // Set before the skip re-arms the timer: a handler made on demand has no automatic completion
    // yet, and its next answer would not reach automaticAnswer.
    handler.setAutomaticUpdateCompletionHandler(automaticCompletion());
    handler.skipThisVersion(version);
    // Skipping re-arms the framework's timer; with automatic checks off the skip is only remembered.
    if (!isCheckEnabled()) {
        handler.stopAutomaticUpdateMonitoring();
    }
}
