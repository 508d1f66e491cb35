/*
 * Shows an alert some time after launch when an application remembered in the defaults is among
 * the known incompatible ones now running. applicationDidFinishLaunching reads the user's
 * preference and queues checkIncompatibleApps on the main queue; the check compares the remembered
 * names with the controller's list and calls the alert link.
 */
#include "app/devices/OVIncompatibelAppCommunicationService.h"

#include "app/devices/OVDriverServerController.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>

std::shared_ptr<OVIncompatibelAppCommunicationService> OVIncompatibelAppCommunicationService::shared() {
    // Never destroyed, like the controller it asks.
    static const auto* service = new std::shared_ptr<OVIncompatibelAppCommunicationService>(
        std::make_shared<OVIncompatibelAppCommunicationService>());
    return *service;
}

OVIncompatibelAppCommunicationService::OVIncompatibelAppCommunicationService(Links links) : links_(std::move(links)) {}

void OVIncompatibelAppCommunicationService::applicationDidFinishLaunching(const Notification& /*notification*/,
                                                                          Completion completion) {
    // Without a stored preference the check takes place. When it is turned off, the completion
    // runs before this method returns instead of after the delay.
    if (!OVDefaults::sharedDefaults()->boolForKey(kShowIncompatibleAppAlertStateKey, true)) {
        if (completion) {
            completion();
        }
        return;
    }
    // The service lives as long as the program (shared), or as long as its owner keeps it for a test: the check
    // then goes with it, the completion still runs once.
    const std::weak_ptr<bool> alive = alive_;
    // The raw this may be used only once the weak pointer locks; the block owns the completion,
    // which therefore does not depend on the service.
    fnd::DispatchQueue::main()->after(kCheckDelay, [this, alive, completion = std::move(completion)] {
        if (alive.lock()) {
            checkIncompatibleApps();
        }
        if (completion) {
            completion();
        }
    });
}

void OVIncompatibelAppCommunicationService::checkIncompatibleApps() {
    const std::optional<std::vector<std::string>>& before =
        OVDefaults::sharedDefaults()->incompatibleAppsLaunchedBeforeOrvo;
    if (!before || before->empty()) {
        return;
    }
    // A controller that has loaded nothing yet answers with an empty list, and then no alert
    // appears.
    const std::vector<std::string> running = controller()->incompatibleRunningApps();
    const bool rememberedIsRunning = std::any_of(running.begin(), running.end(), [&](const std::string& name) {
        return std::find(before->begin(), before->end(), name) != before->end();
    });
    // One remembered name is enough, but the alert gets the whole running list: with "Tuner"
    // remembered and "Zoomer" and "Tuner" running, it receives both.
    if (rememberedIsRunning && links_.showRelaunchAlert) {
        alert_ = links_.showRelaunchAlert(running);
    }
}

void OVIncompatibelAppCommunicationService::setSuppressState(int64_t state) {
    // Only 1 turns the alert off; 0 or any other value turns it on.
    OVDefaults::sharedDefaults()->setShowIncompatibleAppAlertState(state != 1);
}

std::shared_ptr<OVDriverServerController> OVIncompatibelAppCommunicationService::controller() const {
    return links_.controller ? links_.controller : OVDriverServerController::shared();
}
