#pragma once

#include <string>
#include <string_view>

// The only way the install-flow screens open an outside page: the address must be https on one of the hosts the
// build configures for the product's site and blog. Anything else (another scheme, another host, credentials in the
// address, a malformed one) is refused and logged, never handed to the desktop. Main thread only.
class OVConfiguredPage {
public:
    OVConfiguredPage() = delete;

    // Whether the address may be opened.
    static bool isAllowed(std::string_view address);
    // Opens the address in the user's browser when it is allowed; false when refused or when it could not open.
    static bool open(const std::string& address);
    // The article behind the stereo window's "click here": the configured troubleshooting article of the audio
    // component (it covers the vocals-too-low case that the stereo component answers).
    static std::string stereoComponentArticle();
    // The upgrade screen's troubleshooting article (one for each processor family).
    static std::string audioComponentTroubleshootingArticle();
};
