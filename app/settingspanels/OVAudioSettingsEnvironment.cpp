/*
 * Answers what the settings panels ask about the audio side, from an installed entry or else from
 * the running program. All panels share the one instance that current() creates at its first use.
 */
#include "app/settingspanels/OVAudioSettingsEnvironment.h"

#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"

OVAudioSettingsEnvironment& OVAudioSettingsEnvironment::current() {
    static OVAudioSettingsEnvironment environment;
    return environment;
}

void OVAudioSettingsEnvironment::reset() {
    // Assigns in place, so references from current() stay valid.
    current() = OVAudioSettingsEnvironment{};
}

LTVolumeLeveller* OVAudioSettingsEnvironment::leveller() const {
    // An installed entry has the last word, even when it returns null.
    if (volumeLeveller) {
        return volumeLeveller();
    }
    const auto& player = OrvoDirector::director().systemPlayer();
    return player ? player->volumeControl() : nullptr;
}

bool OVAudioSettingsEnvironment::isSoftRendering() const {
    return softRendering ? softRendering() : OrvoDirector::director().softRenderingValue();
}

OVDeviceAccessState OVAudioSettingsEnvironment::systemwideAccess() const {
    return accessState ? accessState() : OrvoDeviceManager::shared()->isSystemwideEnabled();
}
