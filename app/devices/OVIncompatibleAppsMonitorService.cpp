/*
 * Records which incompatible applications run at the moment system-wide processing begins. If
 * processing is available at launch the list is taken there and then; otherwise the monitor
 * observes the playthrough notice and takes a fresh list at each start, followed by a delayed
 * check through the communication service. The list itself lives in the shared defaults, where
 * that service finds it.
 */
#include "app/devices/OVIncompatibleAppsMonitorService.h"

#include "app/devices/OVDriverServerController.h"
#include "app/devices/OVIncompatibelAppCommunicationService.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

OVIncompatibleAppsMonitorService::OVIncompatibleAppsMonitorService(Links links) : links_(std::move(links)) {}

OVIncompatibleAppsMonitorService::~OVIncompatibleAppsMonitorService() {
    // The observer's block captures this as a plain pointer, so it must be gone before the monitor
    // is.
    if (observing_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
    }
}

void OVIncompatibleAppsMonitorService::applicationDidFinishLaunching(const Notification& /*notification*/,
                                                                     Completion completion) {
    const auto defaults = OVDefaults::sharedDefaults();
    // Drops the list of an earlier run first, so it cannot be taken for this run's while no
    // playthrough has started.
    defaults->incompatibleAppsLaunchedBeforeOrvo = std::vector<std::string>();
    if (links_.isSystemwideAvailable && links_.isSystemwideAvailable()) {
        defaults->incompatibleAppsLaunchedBeforeOrvo = controller()->incompatibleRunningApps();
    } else if (!observing_) {
        // The flag keeps a repeated launch call from adding a second observer, which would
        // schedule two checks for each start.
        observing_ = true;
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, kSystemPlaythroughWillStartNotification, nullptr,
            [this](const Notification& notification) { willStartSystemPlaythrough(notification); });
    }
    if (completion) {
        completion();
    }
}

void OVIncompatibleAppsMonitorService::willStartSystemPlaythrough(const Notification& /*notification*/) {
    OVDefaults::sharedDefaults()->incompatibleAppsLaunchedBeforeOrvo = controller()->incompatibleRunningApps();
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<OVIncompatibelAppCommunicationService> service = communicationService();
    // The block owns the service, so that lives until the check, but holds the monitor's token
    // weakly: a monitor destroyed within the delay cancels its check.
    fnd::DispatchQueue::main()->after(kCheckDelay, [alive, service] {
        if (alive.lock()) {
            service->checkIncompatibleApps();
        }
    });
}

std::shared_ptr<OVDriverServerController> OVIncompatibleAppsMonitorService::controller() const {
    return links_.controller ? links_.controller : OVDriverServerController::shared();
}

std::shared_ptr<OVIncompatibelAppCommunicationService> OVIncompatibleAppsMonitorService::communicationService() const {
    return links_.communicationService ? links_.communicationService : OVIncompatibelAppCommunicationService::shared();
}
