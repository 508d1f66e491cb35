/*
 * Decides which outside addresses the settings pages may open and hands accepted ones to the
 * desktop. A site link is looked up by key and passed to openPage, which relies on isAllowed to
 * match its host against a list gathered from the configuration and the site-links table. That
 * list is not cached, so it is built again for each address that reaches the comparison. The
 * privacy mail and the support request do not go through that check.
 */
#include "app/settingspanels/OVSettingsLinks.h"

#include "app/alerts/OVSiteLinks.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OVHelpAction.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace {

constexpr const char* kLogComponent = "settingspanels";

std::string lowered(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char holding a non-ASCII byte can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::string> hostOf(std::string_view address) {
    const auto url = fnd::Url::parse(address);
    if (!url) {
        return std::nullopt;
    }
    auto host = url->host();
    // A missing host and an empty one both become nullopt, so neither can enter the list or be
    // compared with it.
    if (!host || host->empty()) {
        return std::nullopt;
    }
    return lowered(*host);
}

// The product's site, blog and manual as this build configures them, and the social accounts the shipped site-links
// table names.
std::vector<std::string> configuredHosts() {
    std::vector<std::string> hosts;
    const std::string links[] = {OVConfig::helpLink(),
                                 OVConfig::blogLink(),
                                 OVConfig::downloadManualLink(),
                                 OVSiteLinks::link(OVSettingsLinks::kFacebookKey),
                                 OVSiteLinks::link(OVSettingsLinks::kTwitterKey),
                                 OVSiteLinks::link(OVSettingsLinks::kDiscordKey)};
    for (const std::string& link : links) {
        // Only an https entry lends its host: a table entry on another scheme does not widen the set.
        const auto url = fnd::Url::parse(link);
        if (!url || lowered(url->scheme()) != "https") {
            continue;
        }
        if (auto host = hostOf(link)) {
            hosts.push_back(*host);
        }
    }
    return hosts;
}

} // namespace

bool OVSettingsLinks::isAllowed(std::string_view address) {
    const auto url = fnd::Url::parse(address);
    // The text before an @ can look like a host while the real one follows it, so a user or
    // password is refused outright.
    if (!url || lowered(url->scheme()) != "https" || url->user() || url->password()) {
        return false;
    }
    const auto host = hostOf(address);
    if (!host) {
        return false;
    }
    const auto hosts = configuredHosts();
    // The whole host must match: a listed host does not admit its subdomains. Case does not
    // matter, since hostOf lowered both sides.
    return std::find(hosts.begin(), hosts.end(), *host) != hosts.end();
}

bool OVSettingsLinks::openPage(const std::string& address) {
    if (!isAllowed(address)) {
        fnd::Log::error(kLogComponent, "refusing to open a page that is not https on a configured host");
        return false;
    }
    return ui::Application::shared().openURL(address);
}

bool OVSettingsLinks::openSiteLink(std::string_view key) {
    const std::string address = OVSiteLinks::link(key);
    if (address.empty()) {
        fnd::Log::info(kLogComponent, "no address for a settings link; nothing opened");
        return false;
    }
    return openPage(address);
}

std::string OVSettingsLinks::privacyMailAddress() {
    // A URL host may contain & and =, so the subject's field separators survive, while its space
    // becomes %20. If encoding fails, the mail goes out without a subject.
    const auto subject = fnd::Url::addingPercentEncoding(kPrivacyMailSubject, fnd::Url::AllowedCharacters::host());
    return std::string("mailto:?to=") + kPrivacyContactAddress + subject.value_or(std::string());
}

bool OVSettingsLinks::openPrivacyMail() {
    const std::string address = privacyMailAddress();
    const auto url = fnd::Url::parse(address);
    // isAllowed accepts only https and would refuse this address, so the scheme is checked here
    // instead.
    if (!url || url->scheme() != "mailto") {
        return false;
    }
    return ui::Application::shared().openURL(url->absoluteString());
}

void OVSettingsLinks::openSupportRequest() {
    OVHelpAction help;
    help.setUrl(OVConfig::helpLink());
    if (help.supportsCustomHelpAction()) {
        help.executeCustomHelpAction();
    } else if (const auto& sendSupportMail = OVCoreEnvironment::current().sendSupportMail) {
        sendSupportMail(OVConfig::helpLink());
    } else {
        fnd::Log::info(kLogComponent, "support requested; no support mail installed");
    }
}
