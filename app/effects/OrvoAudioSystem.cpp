/*
 * Turns requests to switch effects into changes on the models of the active list, then on the
 * player if there is one, and usually ends in a refresh of the automatic correction. Two states
 * are kept apart: what the profile stores for an effect, and whether its engine unit is muted.
 * That lets effects be muted for a while and return to their stored choice. Batch switches take a
 * longer path, where the player's completion first reconciles the surround mode and then
 * refreshes.
 */
#include "app/effects/OrvoAudioSystem.h"

#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OVPreampGain.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoEffectsPlayer.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// Built anew at each call, so callers see the profile active at that moment; empty without a
// settings store or an active profile.
std::optional<OVOrvoProfile> activeProfile() {
    if (auto store = OVEffectsEnvironment::currentSettingsStore()) {
        if (auto record = store->activeProfile()) {
            return OVOrvoProfile(record);
        }
    }
    return std::nullopt;
}

bool isEqualizer(std::string_view identifier) {
    return identifier == oveffects::kEqualizerIdentifier;
}

} // namespace

OrvoAudioSystem::OrvoAudioSystem() {
    // The callback captures this, so the destructor must remove the observer before the object
    // goes away.
    fnd::NotificationCenter::defaultCenter().addObserver(this, oveffects::kDeviceProfileUpdatedNotification, nullptr,
                                                         [this](const auto&) { deviceProfileChange(); });
    if (auto profile = activeProfile()) {
        if (auto setting = profile->settingWithIdentifier(oveffects::kPreampGainIdentifier)) {
            preampGainConfig_ = std::make_shared<OVPreampGain>(std::move(setting));
        }
    }
    // Taken from the system-wide list, and kept as the one correction consulted even while the
    // music player's list is active.
    autoEQSetting_ = systemAudioEffectslist().autoEQFX();
}

OrvoAudioSystem::~OrvoAudioSystem() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

OrvoEffectslist& OrvoAudioSystem::systemAudioEffectslist() {
    if (!systemAudioEffectslist_) {
        systemAudioEffectslist_ = OrvoEffectslist::create();
    }
    return *systemAudioEffectslist_;
}

OrvoEffectslist& OrvoAudioSystem::mediaPlayerEffectslist() {
    if (!mediaPlayerEffectslist_) {
        mediaPlayerEffectslist_ = OrvoEffectslist::create();
    }
    return *mediaPlayerEffectslist_;
}

// The choice is made at each call, so an effect pointer obtained before the system-wide switch
// changes still belongs to the other list.
OrvoEffectslist& OrvoAudioSystem::activeList() {
    return isSystemWideEnabled_ ? systemAudioEffectslist() : mediaPlayerEffectslist();
}

OVAudioFilter* OrvoAudioSystem::audioEffectFor(std::string_view identifier) {
    return activeList().effectForIdentifier(identifier);
}

bool OrvoAudioSystem::autoEQApplies() const {
    return autoEQSetting_ && autoEQSetting_->shouldApplyAutoEQ();
}

void OrvoAudioSystem::deviceProfileChange() {
    auto* surround = activeList().surroundUnit().get();
    if (!surround || !surround->effect()) {
        return;
    }
    const auto device = OVDeviceDetecter().currentDevice();
    const bool legacySpeaker =
        OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() == DeviceProfile::internalSpeaker && device &&
        oveffects::isLegacyMacModel(device->modelName());
    if (legacySpeaker) {
        // Already muted means nothing to do, which avoids a needless refresh on repeated
        // notifications.
        if (!surround->effect()->isMute()) {
            disableEffect(oveffects::kSurroundSoundIdentifier);
        }
        return;
    }
    // isEnabled reflects the stored choice and isMute the engine. Surround that was muted only for
    // the legacy speaker therefore returns on another output, while surround switched off in the
    // profile stays off.
    if (surround->isEnabled() && surround->effect()->isMute()) {
        enableEffect(oveffects::kSurroundSoundIdentifier);
    }
}

// The correction is regenerated before the director's hook and the reloads, so both run after the
// new values exist. Runs with or without an active player.
void OrvoAudioSystem::reloadAutoEQ() {
    if (autoEQSetting_) {
        autoEQSetting_->generateAutoEqValues();
    }
    OVEffectsEnvironment::runApplyPreampGainAndEffectStates();
    for (auto* effect : activeList().allEffects()) {
        effect->reloadSettings();
    }
}

// A setting the profile lacks leaves that model with the one it had. Only the active list is
// walked, while the correction and the pre-amplifier are updated whichever list is active.
void OrvoAudioSystem::reloadProfileSettings() {
    auto profile = activeProfile();
    if (!profile) {
        return;
    }
    if (auto setting = profile->settingWithIdentifier(oveffects::kAutoEQIdentifier); setting && autoEQSetting_) {
        autoEQSetting_->setEffectSetting(std::move(setting));
    }
    if (auto setting = profile->settingWithIdentifier(oveffects::kPreampGainIdentifier); setting && preampGainConfig_) {
        preampGainConfig_->setEffectSetting(std::move(setting));
    }
    for (auto* effect : activeList().allEffects()) {
        if (auto setting = profile->settingWithIdentifier(effect->identifier())) {
            effect->updateWithSetting(std::move(setting));
        }
    }
}

void OrvoAudioSystem::markEffectSupported(std::string_view identifier) {
    auto* effect = audioEffectFor(identifier);
    if (!effect) {
        return;
    }
    effect->setSupportedWithState(true);
    // Becoming supported does not switch an effect on: the player unmutes it only if its stored
    // state is on.
    if (effect->isEnabled() && activePlayer_) {
        activePlayer_->unMuteEffect(*effect);
    }
    reloadAutoEQ();
}

void OrvoAudioSystem::disableEffect(std::string_view identifier) {
    // Refused before the model or the player is touched, so there is no refresh either.
    if (isEqualizer(identifier) && autoEQApplies()) {
        return;
    }
    auto* effect = audioEffectFor(identifier);
    if (!effect) {
        return;
    }
    effect->setEnableWithState(false);
    if (activePlayer_) {
        activePlayer_->muteEffect(*effect);
    }
    reloadAutoEQ();
}

void OrvoAudioSystem::enableEffect(std::string_view identifier) {
    auto* effect = audioEffectFor(identifier);
    if (!effect) {
        return;
    }
    effect->setEnableWithState(true);
    if (activePlayer_) {
        activePlayer_->unMuteEffect(*effect);
    }
    reloadAutoEQ();
}

void OrvoAudioSystem::setEffectStates(const std::map<std::string, bool>& states) {
    std::map<std::string, OrvoEffectsPlayer::EffectState> result;
    for (const auto& [identifier, state] : states) {
        auto* effect = audioEffectFor(identifier);
        // Skipped entries never reach the player. With the correction applying, equalizer off and
        // compressor on leaves only the compressor in the result.
        if (!effect || (isEqualizer(identifier) && !state && autoEQApplies())) {
            continue;
        }
        effect->setEnableWithState(state);
        result[identifier] = {effect, state};
    }
    if (activePlayer_) {
        // An empty result is passed on too, so the surround mode is still reconciled when no
        // effect changed.
        activePlayer_->updateEffectStates(result, [this] { reconcileSurroundMode(); });
    }
}

// Each path ends in one refresh, either directly or as the completion of a mode switch, so the
// effects are not reloaded before the player has changed mode.
void OrvoAudioSystem::reconcileSurroundMode() {
    auto* surround = activeList().surroundUnit().get();
    if (!surround || !surround->effectSetting() || !surround->effectSetting()->state()) {
        reloadAutoEQ();
        return;
    }
    const auto device = OVDeviceDetecter().currentDevice();
    if (OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() == DeviceProfile::internalSpeaker && device &&
        oveffects::isLegacyMacModel(device->modelName())) {
        reloadAutoEQ();
        return;
    }
    const int64_t storedMode =
        surround->effectSetting()->settingValueForKey(std::to_string(OVSurroundEffect::kSurroundModeKey)).intValue();
    const auto playerMode = OVEffectsEnvironment::currentSystemPlayerSurroundMode();
    const auto refresh = [this] { reloadAutoEQ(); };
    // Spatial mode is wanted only when it is offered and the stored mode is not 0. Stored 1 with
    // the player in 0 switches to 1; stored 0, or spatial not offered, with the player in 1
    // switches to 0. A player that reports no mode equals neither value and is left alone.
    if (!(surround->enableSpatialSurround() && storedMode != 0)) {
        if (playerMode == 1) {
            OVEffectsEnvironment::runSwitchSystemPlayerSurroundMode(0, refresh);
            return;
        }
    } else if (storedMode == 1 && playerMode == 0) {
        OVEffectsEnvironment::runSwitchSystemPlayerSurroundMode(1, refresh);
        return;
    }
    reloadAutoEQ();
}

void OrvoAudioSystem::setEnabledStatesFromSettings() {
    const bool keepEqualizer = autoEQApplies();
    for (auto* effect : activeList().allEffects()) {
        if (effect->isEnabled()) {
            effect->setEnableWithState(true);
        } else if (!(keepEqualizer && isEqualizer(effect->identifier()))) {
            effect->setEnableWithState(false);
        }
    }
}

void OrvoAudioSystem::unmuteAllEffects() {
    setEnabledStatesFromSettings();
    if (activePlayer_) {
        activePlayer_->reloadEffects();
    }
    reloadAutoEQ();
}

void OrvoAudioSystem::unmuteEffects(std::function<void(bool)> completion) {
    setEnabledStatesFromSettings();
    if (activePlayer_) {
        // The refresh runs before the caller's completion, which therefore sees the finished
        // state. The callback captures this, so the audio system must outlive a pending reload.
        activePlayer_->reloadEffectsWithCompletion([this, completion = std::move(completion)](bool status) {
            reloadAutoEQ();
            if (completion) {
                completion(status);
            }
        });
    }
}

void OrvoAudioSystem::muteEffects() {
    // Only engine states change below, so a later unmute can restore each effect from its setting.
    const bool keepEqualizer = autoEQApplies();
    for (auto* effect : activeList().allEffects()) {
        if (!(keepEqualizer && isEqualizer(effect->identifier()))) {
            effect->setEnableWithState(false);
        }
    }
    if (activePlayer_) {
        activePlayer_->muteAllEffects();
    }
    reloadAutoEQ();
}

std::set<std::string> OrvoAudioSystem::unsupported51filters() {
    return {oveffects::kSpatialIdentifier, oveffects::kSurroundSoundIdentifier, oveffects::kAmbienceIdentifier};
}

std::optional<std::string> OrvoAudioSystem::activeEffectIdentifier() const {
    auto profile = activeProfile();
    if (!profile) {
        return std::nullopt;
    }
    using namespace oveffects;
    // The order of this list is the priority: with surround and pitch both on, surround is
    // returned. The equalizer and the booster are not in it, so neither is ever reported as the
    // active effect.
    for (const char* identifier :
         {kSurroundSoundIdentifier, kAmbienceIdentifier, kFidelityIdentifier, kPitchIdentifier, kDrcIdentifier,
          kSpatialIdentifier, kBandAdjustmentIdentifier, kTranscendIdentifier, kBassBoostIdentifier}) {
        if (auto setting = profile->settingWithIdentifier(identifier); setting && setting->state()) {
            return std::string(identifier);
        }
    }
    return std::nullopt;
}
