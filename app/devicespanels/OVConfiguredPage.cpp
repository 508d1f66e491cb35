#include "app/devicespanels/OVConfiguredPage.h"

#include "app/settings/OVConfig.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::string> hostOf(std::string_view address) {
    const auto url = fnd::Url::parse(address);
    if (!url) {
        return std::nullopt;
    }
    auto host = url->host();
    if (!host || host->empty()) {
        return std::nullopt;
    }
    return lowered(*host);
}

// The product's site and blog, as this build configures them.
std::vector<std::string> configuredHosts() {
    std::vector<std::string> hosts;
    for (const std::string& link : {OVConfig::helpLink(), OVConfig::blogLink()}) {
        if (auto host = hostOf(link)) {
            hosts.push_back(*host);
        }
    }
    return hosts;
}

} // namespace

bool OVConfiguredPage::isAllowed(std::string_view address) {
    const auto url = fnd::Url::parse(address);
    if (!url || lowered(url->scheme()) != "https" || url->user() || url->password()) {
        return false;
    }
    const auto host = hostOf(address);
    if (!host) {
        return false;
    }
    const auto hosts = configuredHosts();
    return std::find(hosts.begin(), hosts.end(), *host) != hosts.end();
}

bool OVConfiguredPage::open(const std::string& address) {
    if (!isAllowed(address)) {
        fnd::Log::error("devicespanels", "refusing to open a page that is not https on a configured host");
        return false;
    }
    return ui::Application::shared().openURL(address);
}

std::string OVConfiguredPage::stereoComponentArticle() {
    return OVConfig::blogLink();
}

std::string OVConfiguredPage::audioComponentTroubleshootingArticle() {
    return OVConfig::blogLink();
}
