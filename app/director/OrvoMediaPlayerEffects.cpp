/*
 * Hands the director's effect, gain and rendering settings to the engine player in mediaPlayer_
 * and decides when distortion control goes with them. The setters here store their value before
 * they look for an engine player, so the value is kept when there is none. Reloading and
 * distortion control are tied together by systemwidePlaybackState_ and orvoState(): the two flags
 * decide whether a reload also applies distortion control again.
 */
#include "app/director/OrvoMediaPlayer.h"

#include "app/devices/DeviceFunctions.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/effects/OVAudioFilter.h"
#include "app/settings/OVDefaults.h"
#include "engine/chain/OrvoAudioPlayer.h"

// The audio system's effect calls, distortion control and the settings the engine player takes.

bool OrvoMediaPlayer::orvoState() const {
    return OVDefaults::sharedDefaults()->orvoState();
}

bool OrvoMediaPlayer::crossfadeState() const {
    return playerfacts::setting(kCrossfadeStateKey, false);
}

void OrvoMediaPlayer::applyDistortionControl() {
    if (!mediaPlayer_) {
        return;
    }
    // Two things must agree: the stored need and the transport type of the current default output.
    // The result goes to the engine player alone, so requiresDistortionControl_ survives a spell
    // on a device that doesn't want it.
    const bool wanted =
        requiresDistortionControl_ && playerfacts::wantsDistortionControl(transportTypeOfDevice(defaultOutputDevice()));
    mediaPlayer_->setRequiresDistortionControl(wanted);
}

void OrvoMediaPlayer::deviceProfileChanged() {
    // This test is the exact opposite of the one in reloadEffects(), which calls
    // applyDistortionControl() itself in the other case. Distortion control is thus applied once
    // on either branch; change one condition and the other must follow.
    if (!systemwidePlaybackState_ && orvoState()) {
        applyDistortionControl();
    } else {
        reloadEffects();
    }
}

void OrvoMediaPlayer::setPreampGainFactor(double factor) {
    preampGainFactor_ = factor;
    if (mediaPlayer_) {
        mediaPlayer_->setPreampGainFactor(factor);
    }
}

void OrvoMediaPlayer::updateSurroundMode(uint64_t mode, std::function<void(bool)> completion) {
    playerSurroundMode_ = mode;
    if (mediaPlayer_) {
        mediaPlayer_->updateSurroundMode(mode, std::move(completion));
    }
}

void OrvoMediaPlayer::muteAllEffects() {
    if (mediaPlayer_) {
        mediaPlayer_->muteAllEffects();
    }
}

void OrvoMediaPlayer::muteEffect(OVAudioFilter& effect) {
    if (mediaPlayer_) {
        mediaPlayer_->muteEffect(effect.effect());
    }
}

void OrvoMediaPlayer::unMuteEffect(OVAudioFilter& effect) {
    if (mediaPlayer_) {
        mediaPlayer_->unMuteEffect(effect.effect());
    }
}

void OrvoMediaPlayer::reloadEffects() {
    if (!mediaPlayer_) {
        return;
    }
    mediaPlayer_->reloadEffects();
    if (systemwidePlaybackState_ || !orvoState()) {
        applyDistortionControl();
    }
}

void OrvoMediaPlayer::reloadEffectsWithCompletion(std::function<void(bool)> completion) {
    if (mediaPlayer_) {
        mediaPlayer_->reloadEffects();
        if (systemwidePlaybackState_ || !orvoState()) {
            applyDistortionControl();
        }
    }
    // Nothing plays without an engine player, so nothing needs reloading: the caller's next steps (the profile's
    // announcement among them) must still run.
    if (completion) {
        completion(true);
    }
}

void OrvoMediaPlayer::setSoftRendering(bool on) {
    sofRenderingState_ = on;
    if (mediaPlayer_) {
        mediaPlayer_->setSoftRendering(on);
    }
}

void OrvoMediaPlayer::setRequiresDistortionControl(bool on) {
    requiresDistortionControl_ = on;
    if (mediaPlayer_) {
        mediaPlayer_->setRequiresDistortionControl(on);
    }
}

// An entry without an effect is skipped. The completion runs once, after the loop and before this
// returns, also for an empty map or when no engine player exists and the mute calls do nothing.
void OrvoMediaPlayer::updateEffectStates(const std::map<std::string, EffectState>& states,
                                         std::function<void()> completion) {
    for (const auto& [identifier, entry] : states) {
        if (!entry.effect) {
            continue;
        }
        if (entry.state) {
            unMuteEffect(*entry.effect);
        } else {
            muteEffect(*entry.effect);
        }
    }
    if (completion) {
        completion();
    }
}
