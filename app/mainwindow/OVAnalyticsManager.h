#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>

// Hands analytics events to the core environment's trackEvent, unless the user opted out of analytics
// ("ovIsAnalyticsServiceOptedOut" in the user defaults, read at every event). Main thread only.
class OVAnalyticsManager {
public:
    static constexpr const char* kOptedOutKey = "ovIsAnalyticsServiceOptedOut";

    static std::shared_ptr<OVAnalyticsManager> sharedManager();

    void trackWithEvent(int64_t event, const fnd::Dictionary& properties);
};
