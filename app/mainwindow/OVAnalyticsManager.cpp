#include "app/mainwindow/OVAnalyticsManager.h"

#include "app/core/OVCoreEnvironment.h"

#include "platform/foundation/UserDefaults.h"

std::shared_ptr<OVAnalyticsManager> OVAnalyticsManager::sharedManager() {
    static const auto manager = std::make_shared<OVAnalyticsManager>();
    return manager;
}

void OVAnalyticsManager::trackWithEvent(int64_t event, const fnd::Dictionary& properties) {
    if (fnd::UserDefaults::standardUserDefaults()->boolForKey(kOptedOutKey)) {
        return;
    }
    if (const auto& track = OVCoreEnvironment::current().trackEvent) {
        track(event, properties);
    }
}
