/*
 * Fills the push library's configuration from OVConfig; an address that is absent or does not
 * parse leaves its field unset or at its default, and no error is reported.
 */
#include "app/alerts/OVPushNotificationConfiguration.h"

#include "app/settings/OVConfig.h"

#include <optional>
#include <string>

LTPushConfiguration OVPushNotificationConfiguration::deploymentConfiguration() {
    LTPushConfiguration configuration;
    if (std::optional<fnd::Url> url = fnd::Url::parse(OVConfig::pushTokenRegisterURL())) {
        configuration.tokenReceptorURL = *url;
    }
    if (std::optional<std::string> poll = OVConfig::pushPollURL()) {
        configuration.pollURL = fnd::Url::parse(*poll);
    }
    configuration.trustAnchorsPem = OVConfig::deploymentTrustAnchorsPem();
    return configuration;
}
