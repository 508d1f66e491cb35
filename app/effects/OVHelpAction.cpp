/*
 * Turns a help request into an address and hands it to OVEffectsEnvironment::openPage, which every
 * path here ends in. A request takes one of four shapes: the edition's own page, the help address
 * with a Base64 request as its tail, the help address with a query, or a mailto: address.
 * sendSupportMail picks among them, while openHelpURLWithSubject stands apart and fills the query.
 * defaultInformation supplies the text for both the Base64 request and the mail body. Addresses
 * built on url_ must pass isOpenableURL first, and a refused one ends the call silently.
 */
#include "app/effects/OVHelpAction.h"

#include "app/core/OVAppInfo.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/SystemInformation.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/settings/OVConfig.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Url.h"
#include "platform/security/Encoding.h"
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

// Matches parts of words in any letter case, so "appaccesstoken" and "Session" both count. The key
// is taken by value because it is lowercased in place, and the lambda takes unsigned char because
// tolower is undefined for negative char values.
bool namesASecret(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    constexpr std::array<std::string_view, 4> kSecretWords = {"token", "session", "password", "secret"};
    return std::any_of(kSecretWords.begin(), kSecretWords.end(),
                       [&](std::string_view word) { return key.find(word) != std::string::npos; });
}

// An entry that is no text and one that is empty both become none, so the caller can skip the item
// instead of sending an empty one.
std::optional<std::string> infoString(const char* key) {
    const std::string* text = fnd::Bundle::main()->objectForInfoDictionaryKey(key).asString();
    return text && !text->empty() ? std::optional<std::string>(*text) : std::nullopt;
}

constexpr const char* kSeparatorLine = "----------------------------------------";

// What a mailto: field may carry as it is: the unreserved characters, so that "&", "=", "?", "#" and "+" typed into
// a subject or body can never start a header of their own.
const fnd::Url::AllowedCharacters& mailFieldCharacters() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const fnd::Url::AllowedCharacters allowed =
        fnd::Url::AllowedCharacters::of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return allowed;
}

// Text that cannot be encoded becomes an empty field, and the address around it is still well
// formed.
std::string encodedMailField(const std::string& text) {
    return fnd::Url::addingPercentEncoding(text, mailFieldCharacters()).value_or("");
}

} // namespace

void OVHelpAction::sendSupportMail() {
    // The edition's own page wins even when url_ cannot be opened; in that case nothing opens, and
    // the mail does not step in.
    if (supportsCustomHelpAction()) {
        executeCustomHelpAction();
    } else if (!url_.empty()) {
        executeActionWithParameters({});
    } else {
        OVEffectsEnvironment::openPage(supportMailURL());
    }
}

void OVHelpAction::executeActionWithParameters(const std::string& text) {
    if (supportsCustomHelpAction()) {
        executeCustomHelpAction();
        return;
    }
    // The information ends with a line break, so the text starts on a line of its own.
    const std::string request = (shouldAppendDefaultParamaeter_ ? defaultInformation() : std::string()) + text;
    // Base64 may hold "/", which would split the address's last segment in two.
    const std::optional<std::string> encoded = fnd::Url::addingPercentEncoding(
        sec::Encoding::base64(request), fnd::Url::AllowedCharacters::path().removing("/"));
    if (!encoded) {
        return;
    }
    // The two parts are joined without a separator, so url_ has to end with "/" for the request to
    // be a segment of its own. The check below then covers the joined address.
    const std::string address = url_ + *encoded;
    if (!fnd::Url::parse(address) || !sys::UrlOpener::isOpenableURL(address)) {
        return;
    }
    OVEffectsEnvironment::openPage(address);
}

std::string OVHelpAction::supportMailURL() const {
    const std::string body = shouldAppendDefaultParamaeter_ ? "\n\n" + defaultInformation() : std::string();
    // The recipient goes in as it is, only subject and body are encoded: "Orvo 3D Support" becomes
    // "Orvo%203D%20Support".
    std::string address =
        "mailto:" + OVConfig::supportMailIdForBlock() + "?subject=" + encodedMailField(kDefaultSupportSubject);
    if (!body.empty()) {
        address += "&body=" + encodedMailField(body);
    }
    return address;
}

std::string OVHelpAction::defaultInformation() const {
    std::string lines = std::string(kSeparatorLine) + "\n";
    lines += "Build: " + OVAppInfo::applicationBundleVersionString() + "\n";
    lines += "Version: " + OVAppInfo::applicationVersionString() + "\n";
    lines += "Device: " + currentMacModelIdentifier() + "\n";
    lines += "Language: " + fnd::Locale::current().languageCode() + "\n";
    lines += "Reseller: " + OVConfig::resellerName() + "\n";
    // The user's line brings its own line break, unlike the values above.
    if (const std::optional<std::string> user = getVendorSpecificFromattedHelpInfo()) {
        lines += *user;
    }
    return lines;
}

bool OVHelpAction::supportsCustomHelpAction() const {
    return OVEffectsEnvironment::currentEditionHasOwnHelpPage();
}

void OVHelpAction::executeCustomHelpAction() {
    // The edition is asked again because callers can reach this method directly, without
    // sendSupportMail.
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
    // An identifier may be text or a whole number, so 42 gives "Userid: 42". Other kinds leave the
    // text empty and so count as no user.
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
    // Starts from the items already in the address, so "?lang=en" survives and comes first. The
    // changes go into the parsed copy; url_ stays as set, and repeated calls do not pile up items.
    std::vector<fnd::UrlQueryItem> items = page->queryItems();
    items.push_back({kSubjectKey, subject && !subject->empty() ? *subject : kDefaultSupportSubject});
    if (error) {
        items.push_back({kErrorDomainKey, error->domain()});
        items.push_back({kErrorCodeKey, std::to_string(error->code())});
    }
    if (parameters) {
        // The map yields its keys in sorted order, which fixes the order of the items. They are
        // appended, so a parameter called "Subject" would stand beside the subject above, not
        // replace it.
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
