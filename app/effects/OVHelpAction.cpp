#include "app/effects/OVHelpAction.h"

#include "app/core/OVAppStateRegistry.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Url.h"
#include "platform/system/UrlOpener.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kSubjectKey = "Subject";
constexpr const char* kErrorDomainKey = "ErrorDomain";
constexpr const char* kErrorCodeKey = "ErrorCode";
constexpr const char* kVersionKey = "AppVersion";
constexpr const char* kBuildKey = "AppBuild";

bool namesASecret(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    constexpr std::array<std::string_view, 4> kSecretWords = {"token", "session", "password", "secret"};
    return std::any_of(kSecretWords.begin(), kSecretWords.end(),
                       [&](std::string_view word) { return key.find(word) != std::string::npos; });
}

std::optional<std::string> infoString(const char* key) {
    const std::string* text = fnd::Bundle::main()->objectForInfoDictionaryKey(key).asString();
    return text && !text->empty() ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

bool OVHelpAction::supportsCustomHelpAction() const {
    return OVEffectsEnvironment::currentEditionHasOwnHelpPage();
}

void OVHelpAction::executeCustomHelpAction() {
    if (!supportsCustomHelpAction() || !sys::UrlOpener::isOpenableURL(url_)) {
        return;
    }
    OVEffectsEnvironment::openPage(url_);
}

std::optional<std::string> OVHelpAction::getVendorSpecificFromattedHelpInfo() const {
    const fnd::Value account = OVAppStateRegistry::appStateRegistry().activeUserAccount();
    const fnd::Value* identifier = account.find("userId");
    if (!identifier) {
        return std::nullopt;
    }
    std::string text;
    if (identifier->isString()) {
        text = identifier->stringValue();
    } else if (identifier->isInteger()) {
        text = std::to_string(identifier->intValue());
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return "Userid: " + text + "\n";
}

void OVHelpAction::openHelpURLWithSubject(const std::optional<std::string>& subject,
                                          const std::optional<fnd::Error>& error,
                                          const std::optional<Parameters>& parameters) {
    auto page = fnd::Url::parse(url_);
    if (!page || !sys::UrlOpener::isOpenableURL(url_)) {
        return;
    }
    std::vector<fnd::UrlQueryItem> items = page->queryItems();
    items.push_back({kSubjectKey, subject && !subject->empty() ? *subject : kDefaultSupportSubject});
    if (error) {
        items.push_back({kErrorDomainKey, error->domain()});
        items.push_back({kErrorCodeKey, std::to_string(error->code())});
    }
    if (parameters) {
        for (const auto& [key, value] : *parameters) {
            if (!namesASecret(key)) {
                items.push_back({key, value});
            }
        }
    }
    if (shouldAppendDefaultParamaeter_) {
        if (auto version = infoString("CFBundleShortVersionString")) {
            items.push_back({kVersionKey, *version});
        }
        if (auto build = infoString("CFBundleVersion")) {
            items.push_back({kBuildKey, *build});
        }
    }
    page->setQueryItems(items);
    OVEffectsEnvironment::openPage(page->absoluteString());
}
