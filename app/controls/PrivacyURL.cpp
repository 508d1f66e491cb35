/*
 * Sends the privacy policy address to the application and audio-access requests to an installed
 * callback. The callback and the log-once flag live in one function-local state shared by all
 * callers.
 */
#include "app/controls/PrivacyURL.h"

#include "app/settings/OVConfig.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

namespace {

struct AudioAccessOpener {
    std::function<void()> opener;
    // Installing or removing an opener does not clear this, so the message appears at most once
    // per process.
    bool logged = false;
};

AudioAccessOpener& audioAccessOpener() {
    static AudioAccessOpener state;
    return state;
}

} // namespace

void PrivacyURL::openPrivacyPolicyURL() {
    (void)ui::Application::shared().openURL(OVConfig::privacyPolicyURL());
}

void PrivacyURL::openSystemPreferences_SecurityPrivacy_Privacy() {
    AudioAccessOpener& state = audioAccessOpener();
    if (state.opener) {
        state.opener();
        return;
    }
    if (!state.logged) {
        state.logged = true;
        fnd::Log::info("controls", "no opener of the audio-access setting is installed; the request is ignored");
    }
}

void PrivacyURL::setAudioAccessSettingOpener(std::function<void()> opener) {
    audioAccessOpener().opener = std::move(opener);
}
