#include "app/alerts/OVPushNotificationLink.h"

#include "platform/foundation/Url.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A link of our own names a page by its host alone; credentials, a port or a path would make it something the
// program never sends.
bool isBarePage(const fnd::Url& url) {
    return !url.user() && !url.password() && !url.port() &&
           (url.percentEncodedPath().empty() || url.percentEncodedPath() == "/");
}

} // namespace

OVPushNotificationLink::Kind OVPushNotificationLink::classify(std::string_view text) {
    // Control characters and spaces would be read differently by the handlers further down; such a link is not
    // one a server of ours sends.
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return Kind::Refused;
    }
    const std::optional<fnd::Url> url = fnd::Url::parse(text);
    if (!url) {
        return Kind::Refused;
    }
    const std::string& scheme = url->scheme();
    if (equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https")) {
        const std::optional<std::string> host = url->host();
        return host && !host->empty() ? Kind::WebPage : Kind::Refused;
    }
    if (!equalsIgnoringCase(scheme, kOwnScheme) || !isBarePage(*url)) {
        return Kind::Refused;
    }
    const std::optional<std::string>& host = url->percentEncodedHost();
    if (host == kSettingsPageHost) {
        return Kind::SettingsPage;
    }
    if (host == kAboutPageHost) {
        return Kind::AboutPage;
    }
    return Kind::Refused;
}
