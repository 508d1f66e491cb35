#pragma once

#include <functional>

// Opens the product's privacy policy, and the place where the user grants the product audio input after the system
// refused it. The system-settings address the product used for the latter is not a place this system can open, so
// that request goes to a replaceable opener of the product's own audio-access setting; until one is installed the
// request is logged once and nothing else happens. Main thread only.
class PrivacyURL {
public:
    // The product's address of the microphone privacy page, kept for reference; never opened.
    static constexpr const char* kSystemPreferencesMicrophonePrivacyURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

    // OVConfig's privacy policy address, through the application's URL opener. The result is not reported.
    static void openPrivacyPolicyURL();
    static void openSystemPreferences_SecurityPrivacy_Privacy();
    // nullptr goes back to logging the request.
    static void setAudioAccessSettingOpener(std::function<void()> opener);
};
