#pragma once

#include <string_view>

// What the link of a delivered product notification may open. Notifications come from a server, so their links are
// read as untrusted: only web pages and two pages of the program itself are ever opened; everything else (local files,
// scripts, other programs' schemes, other links of the program's own scheme, text that is not a URL) is refused.
class OVPushNotificationLink {
public:
    enum class Kind {
        Refused,
        WebPage,      // http or https: handed to the desktop's browser
        SettingsPage, // "ltOrvo3D://openSettingsPage"
        AboutPage,    // "ltOrvo3D://openAboutPage"
    };

    static constexpr const char* kOwnScheme = "ltOrvo3D";
    static constexpr const char* kSettingsPageHost = "openSettingsPage";
    static constexpr const char* kAboutPageHost = "openAboutPage";

    // Schemes are compared without regard to case; the own pages' hosts exactly, with nothing after them but an
    // optional "/", a query or a fragment.
    static Kind classify(std::string_view url);
};
