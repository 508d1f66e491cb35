#include "app/core/LTInterAppNotificationService.h"

#include "app/core/OVWebExtensionCallbackFilter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

#include <cctype>

namespace {

constexpr const char* kLogComponent = "LTInterAppNotificationService";
constexpr size_t kLoggedHostLength = 64;

// A host as it may appear in the log: short, and printable letters only.
std::string loggableHost(std::string_view url) {
    const std::optional<fnd::Url> parsed = fnd::Url::parse(url);
    std::string host = parsed ? parsed->host().value_or("") : "";
    if (host.size() > kLoggedHostLength) {
        host.resize(kLoggedHostLength);
    }
    for (char& c : host) {
        if (!std::isprint(static_cast<unsigned char>(c))) {
            c = '?';
        }
    }
    return host;
}

} // namespace

void LTInterAppNotificationService::didTriggerURLSchemeEvents(const std::vector<std::string>& urls) {
    for (const std::string& url : urls) {
        didTriggerURLSchemeEvent(url);
    }
}

void LTInterAppNotificationService::didTriggerURLSchemeEvent(std::string_view url) {
    if (OVWebExtensionCallbackFilter::isCallbackURL(url)) {
        fnd::NotificationCenter::defaultCenter().post(kAdonWebExtensionNotification, nullptr,
                                                      fnd::Value{{kURLKey, fnd::Value(url)}});
        return;
    }
    fnd::Log::info(kLogComponent, "a link for \"" + loggableHost(url) + "\" is not handled");
}
