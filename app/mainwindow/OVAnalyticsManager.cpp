/*
 * Forwards analytics events to the core environment's trackEvent hook and notes push tokens at
 * debug level. Each of the three track methods asks isOptedOut first, and that reads the user
 * defaults afresh, so a changed choice counts from the next call.
 */
#include "app/mainwindow/OVAnalyticsManager.h"

#include "app/core/OVCoreEnvironment.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {
constexpr const char* kLogComponent = "analytics";
} // namespace

std::shared_ptr<OVAnalyticsManager> OVAnalyticsManager::sharedManager() {
    static const auto manager = std::make_shared<OVAnalyticsManager>();
    return manager;
}

bool OVAnalyticsManager::isOptedOut() {
    return fnd::UserDefaults::standardUserDefaults()->boolForKey(kOptedOutKey);
}

void OVAnalyticsManager::trackWithEvent(int64_t event, const fnd::Dictionary& properties) {
    if (isOptedOut()) {
        return;
    }
    // With no hook installed the event is dropped silently; it is not queued for later.
    if (const auto& track = OVCoreEnvironment::current().trackEvent) {
        track(event, properties);
    }
}

void OVAnalyticsManager::trackDeviceToken(const std::string& token) {
    if (isOptedOut() || token.empty()) {
        return;
    }
    fnd::Log::debug(kLogComponent, "a push token was registered; no analytics service takes it");
}

void OVAnalyticsManager::trackAPNSToken(const fnd::Data& token) {
    if (isOptedOut() || token.empty()) {
        return;
    }
    fnd::Log::debug(kLogComponent, "a push token's bytes were registered; no analytics service takes them");
}
