/*
 * Sends the user to a device installer's web page, with the language and program version in its
 * query. performInstallation marks the state as installing, builds the address with ov_deviceURL,
 * checks it and hands it to the openURL link or the system opener. A refused address and a failed
 * opening end in the same place: a log entry and, when that link is set, a notice.
 */
#include "app/devices/OVExternalDeviceInstaller.h"

#include "app/core/OVAppInfo.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/system/UrlOpener.h"

namespace {

constexpr const char* kLogComponent = "OVExternalDeviceInstaller";

// The user's first preferred language, "xx" without one (as the device facts give it to the maker's pages).
std::string languageCode() {
    const auto languages = fnd::Locale::preferredLanguages();
    return languages.empty() || languages.front().empty() ? "xx" : languages.front();
}

// Escapes the separators too, so a value cannot end its own parameter: "a&b" becomes "a%26b". Text
// that cannot be encoded gives an empty value.
std::string queryValue(const std::string& text) {
    return fnd::Url::addingPercentEncoding(text, fnd::Url::AllowedCharacters::query().removing("&=+?#"))
        .value_or(std::string());
}

} // namespace

OVExternalDeviceInstaller::OVExternalDeviceInstaller(Links links) : links_(std::move(links)) {}

std::string OVExternalDeviceInstaller::ov_deviceURL() const {
    return links_.deviceInstallerPage + "?language=" + queryValue(languageCode()) +
           "&app_version=" + queryValue(OVAppInfo::applicationVersionString());
}

void OVExternalDeviceInstaller::performInstallation() {
    installerState_ = OVDeviceInstallerState::installing;
    const std::string address = ov_deviceURL();
    const std::optional<fnd::Url> url = fnd::Url::parse(address);
    // Outside pages are opened only over https.
    fnd::Status opened = fnd::Error::make("OVExternalDeviceInstaller", 1, "not an https address: " + address);
    if (url && url->scheme() == "https" && url->host() && !url->host()->empty()) {
        if (links_.openURL) {
            opened = links_.openURL(address);
        } else {
            sys::UrlOpener opener;
            opened = opener.openURL(address);
        }
    }
    if (opened) {
        return;
    }
    fnd::Log::error(kLogComponent, opened.error().localizedDescription());
    if (links_.showUnableToOpenURL) {
        links_.showUnableToOpenURL(url ? url->path() : address);
    }
}
