/*
 * Answers the effects panel's questions from replaceable functions and falls back to the director,
 * the alerts or the hotkey defaults where an entry is empty. One process-wide set holds the
 * entries; setShared() overwrites it in place, so a reference obtained earlier from shared() sees
 * the new entries.
 */
#include "app/effectsui/OVEffectsUIServices.h"

#include "app/alerts/OVEffectInterruptNotificationHandler.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OrvoAudioSystem.h"

#if __has_include("app/remote/OVHotKeysDefaults.h")
#include "app/remote/OVHotKeysDefaults.h"
#define ORVO_EFFECTSUI_HAS_HOTKEY_DEFAULTS 1
#endif

#include <utility>

namespace {

// Built on first use, so it is ready whatever the order of static initialization.
OVEffectsUIServices& installed() {
    static OVEffectsUIServices services;
    return services;
}

} // namespace

const OVEffectsUIServices& OVEffectsUIServices::shared() {
    return installed();
}

void OVEffectsUIServices::setShared(OVEffectsUIServices services) {
    installed() = std::move(services);
}

bool OVEffectsUIServices::effectsInterrupted() const {
    return isEffectsInterrupted ? isEffectsInterrupted() : OrvoDirector::director().isEffectsInterrupted();
}

void OVEffectsUIServices::showEffectInterruptNotice() const {
    if (showInterruptNotice) {
        showInterruptNotice();
        return;
    }
    OVEffectInterruptNotificationHandler::shared()->showInterruptNotice();
}

bool OVEffectsUIServices::systemwidePlaybackPossible() const {
    return shouldEnableSystemwidePlayback ? shouldEnableSystemwidePlayback()
                                          : OrvoDirector::director().shouldEnableSystemwidePlayback();
}

bool OVEffectsUIServices::switchSurroundMode(int64_t mode) const {
    if (switchSystemPlayerSurroundMode) {
        return switchSystemPlayerSurroundMode(mode);
    }
    const std::shared_ptr<OVSystemPlayer>& player = OrvoDirector::director().systemPlayer();
    if (!player) {
        return false;
    }
    // Handed to the player as its callback and ignores the flag it gets; it captures nothing and
    // looks the director up when it runs.
    auto reload = [](bool) { OrvoDirector::director().audioSystem().reloadAutoEQ(); };
    // Any mode other than 0 takes the multi-channel branch.
    if (mode == 0) {
        player->setStereoSurroundMode(reload);
    } else {
        player->setMultichannelSurroundMode(reload);
    }
    return true;
}

fnd::Array OVEffectsUIServices::hotKeysList() const {
    if (defaultHotKeysList) {
        return defaultHotKeysList();
    }
#ifdef ORVO_EFFECTSUI_HAS_HOTKEY_DEFAULTS
    // Kept in a local because entries points into it until the array has been copied out.
    const fnd::Value list = OVHotKeysDefaults::sharedHotkeyDefaults()->defaultHotKeysList();
    if (const fnd::Array* entries = list["HotKeyList"].asArray()) {
        return *entries;
    }
#endif
    return {};
}
