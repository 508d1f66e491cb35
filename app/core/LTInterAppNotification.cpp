/*
 * Sorts a link into one of several rows and posts the matching notification, so that observers
 * carry out what the link asks. didTriggerURLSchemeEvent parses the text once, then tries the rows
 * in order and returns at the first that claims the link. The helpers before it read the state,
 * compare a redirect and shorten a host for the log. The web-login row also depends on the shared
 * LTWebLoginState, whose value it uses up on success.
 */
#include "app/core/LTInterAppNotification.h"

#include "app/core/LTWebLoginState.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kLogComponent = "LTInterAppNotification";
constexpr size_t kLoggedHostLength = 64;

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts matter because std::tolower is undefined for negative char values.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A host as it may appear in the log: short, and printable letters only.
std::string loggableHost(const std::optional<fnd::Url>& url) {
    std::string host = url ? url->host().value_or("") : "";
    if (host.size() > kLoggedHostLength) {
        host.resize(kLoggedHostLength);
    }
    // A control character such as a newline becomes '?', so a link's host cannot break up the log
    // line.
    std::replace_if(
        host.begin(), host.end(), [](char c) { return !std::isprint(static_cast<unsigned char>(c)); }, '?');
    return host;
}

// The "state" of the query, when the query names exactly one.
std::optional<std::string> stateOf(const fnd::Url& url) {
    std::optional<std::string> state;
    for (const fnd::UrlQueryItem& item : url.queryItems()) {
        if (item.name != LTInterAppNotification::kStateKey) {
            continue;
        }
        // A second "state", even an equal one, or one without a value voids the whole query, so it
        // never matters which of two would win.
        if (state || !item.value) {
            return std::nullopt;
        }
        state = item.value;
    }
    return state;
}

// Whether the link is the configured redirect: same scheme (or the product's own, for a forwarding https page),
// the same host exactly and the same path exactly. Its query and fragment are what the sign-in reads.
bool isRedirect(const fnd::Url& url, const std::optional<std::string>& configured) {
    if (!configured || configured->empty()) {
        return false;
    }
    const std::optional<fnd::Url> redirect = fnd::Url::parse(*configured);
    // A configured address without a host is refused here, so the comparison of hosts below cannot
    // succeed with both missing.
    if (!redirect || !redirect->host() || redirect->host()->empty()) {
        return false;
    }
    const bool scheme = equalIgnoringCase(url.scheme(), redirect->scheme()) ||
                        (equalIgnoringCase(redirect->scheme(), "https") &&
                         equalIgnoringCase(url.scheme(), LTInterAppNotification::kScheme));
    return scheme && url.host() == redirect->host() && url.port() == redirect->port() &&
           url.path() == redirect->path();
}

void post(const char* name, fnd::Value userInfo = {}) {
    fnd::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
}

} // namespace

std::optional<std::string> LTInterAppNotification::didTriggerURLSchemeEvent(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::optional<fnd::Url> url = fnd::Url::parse(text);
    if (!url) {
        fnd::Log::info(kLogComponent, "a link that is no URL is dropped");
        return std::nullopt;
    }
    const bool ownScheme = equalIgnoringCase(url->scheme(), kScheme);
    const std::string host = url->host().value_or("");
    // Observers get the text as it arrived, not one rebuilt from the parsed URL.
    const fnd::Value urlInfo{{kURLKey, fnd::Value(text)}};

    if (ownScheme && webLoginHost_ && !webLoginHost_->empty() && host == *webLoginHost_) {
        // The state is used up only by a link of the right host: a stray link cannot spend a sign-in's value.
        const std::optional<std::string> state = stateOf(*url);
        // consume runs only when there is exactly one state, and it uses the value up before the
        // post, so an observer that sends the same link again gets nothing.
        if (state && LTWebLoginState::shared().consume(*state)) {
            post(kCustomLoginNotification, fnd::Value{{kLoginURLKey, fnd::Value(text)}});
            return kCustomLoginNotification;
        }
        fnd::Log::info(kLogComponent, "a web-login link without this program's sign-in state is dropped");
        // A link for the web-login host ends here even when refused; it is not tried against the
        // later rows.
        return std::nullopt;
    }
    if (ownScheme && (host == kCurrentDeviceLogoutHost || host == kLogoutHost)) {
        post(kAutoLogoutNotification);
        return kAutoLogoutNotification;
    }
    if (ownScheme && host == kInvalidAccessTokenHost) {
        post(kInvalidTokenNotification, urlInfo);
        return kInvalidTokenNotification;
    }
    // This row looks at the scheme alone, so a social link whose host is "logout" is still a
    // sign-in: the logout row above requires the product's scheme.
    if (socialRedirectScheme_ && !socialRedirectScheme_->empty() &&
        equalIgnoringCase(url->scheme(), *socialRedirectScheme_)) {
        post(kGoogleLoginNotification, fnd::Value{{kTotalKey, fnd::Value(text)}});
        return kGoogleLoginNotification;
    }
    if (isRedirect(*url, facebookRedirectURI_)) {
        post(kFacebookLoginNotification, fnd::Value{{kTotalKey, fnd::Value(text)}});
        return kFacebookLoginNotification;
    }
    if (ownScheme && equalIgnoringCase(host, kEnableSettingsHost)) {
        post(kAdonWebExtensionNotification, urlInfo);
        return kAdonWebExtensionNotification;
    }
    fnd::Log::info(kLogComponent, "a link for \"" + loggableHost(url) + "\" is not handled");
    return std::nullopt;
}
