#pragma once

#include <string>
#include <string_view>
#include <vector>

// Hands the links of the product's scheme that reach the running program to whoever acts on them, by notification:
// a browser-extension callback (host "enableSettings", any letter case) is posted as
// "LTInterAppNotificationAdonWebExtension" with no object and {"url": the link}. Links for the accounts' sign-in are
// not handled yet; they are logged by host only, since their queries may carry tokens. The application delegate
// hands links here once the service that applies callbacks is running. Main thread only.
class LTInterAppNotificationService {
public:
    static constexpr const char* kAdonWebExtensionNotification = "LTInterAppNotificationAdonWebExtension";
    static constexpr const char* kURLKey = "url";

    void didTriggerURLSchemeEvents(const std::vector<std::string>& urls);
    void didTriggerURLSchemeEvent(std::string_view url);
};
