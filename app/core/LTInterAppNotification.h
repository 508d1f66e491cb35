#pragma once

#include <optional>
#include <string>
#include <string_view>

// Turns a link that reached the running program into one notification on the default centre, posted synchronously
// with no object. The rows, tried in this order (hosts compared exactly, except "enableSettings", which any letter
// case matches; the scheme of the host rows is the product's own, in any letter case):
//
//   host = the web-login host, with a "state" LTWebLoginState accepts   "LTInterAppNotificationCustomLogin"
//   {"loginURL"} host "currentdevicelogout" or "logout"                              "LTInterAppNotificationAutoLogout"
//   host "invalidaccesstoken"                                           "LTInterAppNotificationInvalidToken" {"url"}
//   scheme = the social redirect scheme                                 "LTInterAppNotificationGoogleLogin"  {"total"}
//   scheme, host and path = the Facebook redirect's                     "LTInterAppNotificationFacebookLogin" {"total"}
//   host "enableSettings"                                               "LTInterAppNotificationAdonWebExtension"
//   {"url"}
//
// Any web page can open these links, so what a link may cause is bounded here: a web login needs the one-time
// state this program issued (the token service spaces out the renewals it is asked for); the social sign-ins take a
// redirect only with the state of the sign-in they started. Without a configured web-login host, redirect scheme or
// Facebook redirect their rows never match. A Facebook redirect to an https page (where the provider insists on one)
// is the product's own page, which forwards to the same host and path under the product's scheme. Other links are logged by host only: their queries may carry tokens.
// Main thread only.
class LTInterAppNotification {
public:
    static constexpr const char* kCustomLoginNotification = "LTInterAppNotificationCustomLogin";
    static constexpr const char* kAutoLogoutNotification = "LTInterAppNotificationAutoLogout";
    static constexpr const char* kInvalidTokenNotification = "LTInterAppNotificationInvalidToken";
    static constexpr const char* kGoogleLoginNotification = "LTInterAppNotificationGoogleLogin";
    static constexpr const char* kFacebookLoginNotification = "LTInterAppNotificationFacebookLogin";
    static constexpr const char* kAdonWebExtensionNotification = "LTInterAppNotificationAdonWebExtension";
    static constexpr const char* kLoginURLKey = "loginURL";
    static constexpr const char* kURLKey = "url";
    static constexpr const char* kTotalKey = "total";
    static constexpr const char* kStateKey = "state";

    static constexpr const char* kScheme = "ltOrvo3D";
    static constexpr const char* kCurrentDeviceLogoutHost = "currentdevicelogout";
    static constexpr const char* kLogoutHost = "logout";
    static constexpr const char* kInvalidAccessTokenHost = "invalidaccesstoken";
    static constexpr const char* kEnableSettingsHost = "enableSettings";

    // The maker's web-login host; nothing (or empty): the web-login row never matches.
    const std::optional<std::string>& webLoginHost() const { return webLoginHost_; }
    void setWebLoginHost(std::optional<std::string> host) { webLoginHost_ = std::move(host); }
    // The social sign-in's redirect scheme; nothing (or empty): its row never matches.
    const std::optional<std::string>& socialRedirectScheme() const { return socialRedirectScheme_; }
    void setSocialRedirectScheme(std::optional<std::string> scheme) { socialRedirectScheme_ = std::move(scheme); }

    // The Facebook sign-in's redirect address; nothing, or no URL with a host: its row never matches.
    const std::optional<std::string>& facebookRedirectURI() const { return facebookRedirectURI_; }
    void setFacebookRedirectURI(std::optional<std::string> uri) { facebookRedirectURI_ = std::move(uri); }

    // Posts the notification of the first row the link matches; answers its name, or nothing when the link is
    // empty, malformed or matches no row.
    std::optional<std::string> didTriggerURLSchemeEvent(std::string_view url);

private:
    std::optional<std::string> webLoginHost_;
    std::optional<std::string> socialRedirectScheme_;
    std::optional<std::string> facebookRedirectURI_;
};
