#pragma once

#include "frameworks/pushkit/LTPushConfiguration.h"

// The push library's configuration as the program is deployed: the token server and the long poll from the
// deployment file (OVConfig::pushTokenRegisterURL, OVConfig::pushPollURL; without a poll address nothing is
// delivered) and the deployment's trust anchors. The library keeps its token in the shared secret store and its
// registration mark in the standard defaults.
class OVPushNotificationConfiguration {
public:
    static LTPushConfiguration deploymentConfiguration();
};
