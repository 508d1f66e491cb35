#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>

// Hands analytics events to the core environment's trackEvent, unless the user opted out of analytics
// ("ovIsAnalyticsServiceOptedOut" in the user defaults, read at every event). Main thread only.
class OVAnalyticsManager {
public:
    static constexpr const char* kOptedOutKey = "ovIsAnalyticsServiceOptedOut";

    static std::shared_ptr<OVAnalyticsManager> sharedManager();

    void trackWithEvent(int64_t event, const fnd::Dictionary& properties);
    // The push token, once the product's server registered it (its text form and its bytes). No analytics service
    // wants it yet, so only the fact is logged; the token itself never reaches a log.
    void trackDeviceToken(const std::string& token);
    void trackAPNSToken(const fnd::Data& token);

private:
    static bool isOptedOut();
};
