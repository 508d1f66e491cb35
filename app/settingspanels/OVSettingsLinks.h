#pragma once

#include <string>
#include <string_view>

// The outside addresses of the settings pages and the only way those pages open one. A web page opens only over
// https, without credentials in the address, on a host this build configures (the product's site and blog, the
// manual's host, and the hosts of the social links the shipped site-links table names); anything else is refused and
// logged, never handed to the desktop. The privacy mail is built from the configured privacy contact. Main thread
// only.
class OVSettingsLinks {
public:
    OVSettingsLinks() = delete;

    // Keys of the shipped site-links table.
    static constexpr const char* kFacebookKey = "Facebook";
    static constexpr const char* kTwitterKey = "Twitter";
    static constexpr const char* kDiscordKey = "Discord";
    // The mailbox for privacy questions.
    static constexpr const char* kPrivacyContactAddress = "privacy@lumentide.com";
    static constexpr const char* kPrivacyMailSubject = "&SUBJECT=Orvo3D: Privacy";

    // Whether a web address may be opened.
    static bool isAllowed(std::string_view address);
    // Opens the address in the default browser when allowed; false when refused or it could not open.
    static bool openPage(const std::string& address);
    // Opens the site-links table's address under the key, when allowed.
    static bool openSiteLink(std::string_view key);

    // "mailto:?to=" + the privacy contact + the subject, the subject encoded with the characters a URL host allows.
    static std::string privacyMailAddress();
    // Opens the privacy mail; nothing when the text does not form a URL.
    static bool openPrivacyMail();

    // The support request with the build, version and device lines, to the edition's help address.
    static void openSupportRequest();
};
