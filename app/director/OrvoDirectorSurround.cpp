// The director's surround support, mono output and effect interruption, and the application of a new profile.
#include "app/director/OrvoDirector.h"

#include "app/director/OrvoMediaPlayer.h"

#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/settings/OVDefaults.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>

using hal::ObjectID;
using playerfacts::setting;

namespace {

constexpr const char* kLogComponent = "OrvoDirector";

bool contains(const std::vector<std::string>& list, const std::string& identifier) {
    return std::find(list.begin(), list.end(), identifier) != list.end();
}

fnd::Value identifiersValue(const std::vector<std::string>& identifiers) {
    fnd::Array array;
    for (const auto& identifier : identifiers) {
        array.emplace_back(identifier);
    }
    return fnd::Value(std::move(array));
}

} // namespace

bool OrvoDirector::isSurroundTypeFX(std::string_view identifier) {
    return identifier == oveffects::kSpatialIdentifier || identifier == oveffects::kSurroundSoundIdentifier ||
           identifier == oveffects::kAmbienceIdentifier;
}

// Device 0 and a read that returns a nonzero status both give no value. Callers take that
// differently: value_or(0) makes it fail a test for stereo or multichannel, while the mono
// interruption treats it as no information and does nothing.
std::optional<uint32_t> OrvoDirector::outputChannels(ObjectID device) {
    au::StreamDescription format{};
    if (device == 0 ||
        hal::System::shared().getProperty(
            device, {hal::kAudioDevicePropertyStreamFormat, hal::kAudioObjectPropertyScopeOutput, 0}, format) != 0) {
        return std::nullopt;
    }
    return format.channelsPerFrame;
}

// Null when the audio system has no effect under this identifier or has one of another type, so
// callers check before use.
OVSurroundEffect* OrvoDirector::activeSurroundEffect() {
    return dynamic_cast<OVSurroundEffect*>(audioSystem().audioEffectFor(oveffects::kSurroundSoundIdentifier));
}

int64_t OrvoDirector::storedSurroundMode(const OVSurroundEffect& surround) {
    const auto& stored = surround.effectSetting();
    if (!stored) {
        return 0;
    }
    return stored->settingValueForKey(std::to_string(OVSurroundEffect::kSurroundModeKey)).intValue();
}

// Sets the mode on both players directly. With spatial surround disabled they get 0 while the
// stored mode stays as it is, ready for when spatial surround is enabled again.
void OrvoDirector::applyCurrentSurroundMode() {
    OVSurroundEffect* surround = activeSurroundEffect();
    if (!surround) {
        return;
    }
    const uint64_t mode = surround->enableSpatialSurround() ? static_cast<uint64_t>(storedSurroundMode(*surround)) : 0;
    if (systemPlayer_) {
        systemPlayer_->setPlayerSurroundMode(mode);
    }
    mediaPlayer().setPlayerSurroundMode(mode);
}

// Calls switchTo only when the player disagrees with the stored mode, and the two directions use
// different tests. A player at 0 goes to 1 only for a stored 1, while a player at 1 stays there
// for any nonzero stored mode. With spatial surround on and a stored 2, neither player is
// switched. Player modes above 1 are left alone.
void OrvoDirector::reconcileSurroundMode(uint64_t playerMode, const std::function<void(uint64_t mode)>& switchTo) {
    OVSurroundEffect* surround = activeSurroundEffect();
    if (!surround) {
        return;
    }
    const int64_t stored = storedSurroundMode(*surround);
    if (playerMode == 0) {
        if (surround->enableSpatialSurround() && stored == 1) {
            switchTo(1);
        }
    } else if (playerMode == 1) {
        if (!(surround->enableSpatialSurround() && stored != 0)) {
            switchTo(0);
        }
    }
}

// Zero selects stereo and every other value multichannel, so a mode of 2 is handled like 1.
void OrvoDirector::switchSystemPlayerSurroundMode(uint64_t mode) {
    if (!systemPlayer_) {
        return;
    }
    // The callback can outlive this call, so it holds only a weak reference to the liveness flag
    // and tests it before touching the director.
    std::weak_ptr<bool> alive = alive_;
    auto reload = [this, alive](bool) {
        if (auto living = alive.lock(); living && *living) {
            audioSystem().reloadAutoEQ();
        }
    };
    if (mode == 0) {
        systemPlayer_->setStereoSurroundMode(reload);
    } else {
        systemPlayer_->setMultichannelSurroundMode(reload);
    }
}

void OrvoDirector::restartForRegainedSurround(ObjectID device) {
    // The refresh has to stay first in the condition: it marks effects supported and posts notices
    // even when no restart follows.
    if (refreshSurroundTypeFXSupport() && outputChannels(device).value_or(0) > 2 && systemPlayer_) {
        systemPlayer_->stopPlaythrough();
        systemPlayer_->startPlaythrough();
    }
}

// Without an identifier the action is not tied to one effect; the mono interruption relies on that
// form to switch its effects off in a single action.
void OrvoDirector::executeEffectsState(bool state, std::optional<std::string> identifier) {
    OVEffectsStateAction action(state, std::move(identifier));
    action.setWithExecutor(this);
    action.execute();
}

// Marks each unsupported surround-type effect in both lists as supported, and switches off those
// that had been left on meanwhile. The result is true only when 3D surround itself was
// unsupported: an unsupported ambience effect alone gives false, though the change is still
// announced.
bool OrvoDirector::refreshSurroundTypeFXSupport() {
    OrvoAudioSystem& system = audioSystem();
    bool surroundWasUnsupported = false;
    bool changed = false;
    std::vector<std::string> switchedOff;
    std::vector<std::string> selected;
    auto walk = [&](OrvoEffectslist& list, bool skipSelectedTwice) {
        for (OVAudioFilter* effect : list.allEffects()) {
            const std::string identifier = effect->identifier();
            if (!isSurroundTypeFX(identifier)) {
                continue;
            }
            if (effect->isSupported()) {
                // An effect can be enabled in both lists, so the second walk skips an identifier
                // that the first has already selected.
                if (effect->isEnabled() && !(skipSelectedTwice && contains(selected, identifier))) {
                    selected.push_back(identifier);
                }
                continue;
            }
            if (identifier == oveffects::kSurroundSoundIdentifier) {
                surroundWasUnsupported = true;
            }
            if (effect->isEnabled()) {
                selected.push_back(identifier);
                switchedOff.push_back(identifier);
            }
            system.markEffectSupported(identifier);
            // The audio system marks the model of the active list; the other list's model would otherwise stay
            // unsupported and be announced again at every refresh.
            if (!effect->isSupported()) {
                effect->setSupportedWithState(true);
            }
            changed = true;
        }
    };
    walk(system.systemAudioEffectslist(), false);
    walk(system.mediaPlayerEffectslist(), true);
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Posted even when switchedOff is empty, because an effect that was off has changed its
    // support state too.
    if (changed) {
        center.post(kSurroundTypeFXSupportStateChangedNotification, nullptr,
                    fnd::Value{{kEffectIdentifiersKey, identifiersValue(switchedOff)}});
    }
    // Done after both walks, so no effect is switched while the lists are still being read.
    for (const std::string& identifier : switchedOff) {
        executeEffectsState(false, identifier);
    }
    // The selection was collected before the switch-off, so it still names the effects that were
    // just switched off. It is posted on every refresh, changed or not.
    center.post(kFXSelectionNotification, nullptr, fnd::Value{{kEffectIdentifiersKey, identifiersValue(selected)}});
    return surroundWasUnsupported;
}

bool OrvoDirector::areSurroundTypeFXTurnedOn() {
    const auto effects = audioSystem().systemAudioEffectslist().allEffects();
    return std::any_of(effects.begin(), effects.end(), [](OVAudioFilter* effect) {
        return effect->isEnabled() && isSurroundTypeFX(effect->identifier());
    });
}

// The output is queried only if the list holds a surround-type identifier, so an empty list gives
// false without reading a device.
bool OrvoDirector::shouldShowSurroundTypeFXnotificationFor5_1(const std::vector<std::string>& identifiers) {
    return std::any_of(identifiers.begin(), identifiers.end(),
                       [](const std::string& identifier) { return isSurroundTypeFX(identifier); }) &&
           isMultichannelOutput();
}

bool OrvoDirector::shouldWeDisable3D() const {
    if (OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() != DeviceProfile::internalSpeaker) {
        return false;
    }
    const auto device = OVDeviceDetecter().currentDevice();
    return device && oveffects::isLegacyMacModel(device->modelName());
}

// With system-wide playback the capture device counts as well as the active one: a 6-channel
// receiver behind a 2-channel capture device is not multichannel. An unreadable format counts as 0
// channels.
bool OrvoDirector::isMultichannelOutput() {
    const uint32_t active = outputChannels(manager().activeDeviceId()).value_or(0);
    if (!shouldEnableSystemwidePlayback()) {
        return active > 2;
    }
    if (active < 3) {
        return false;
    }
    return outputChannels(manager().audioCaptureDevice()).value_or(0) > 2;
}

void OrvoDirector::monoChannelStateDidChange(const fnd::Value& userInfo) {
    // The sender always supplies the state; a notice without a Boolean there is taken as mono.
    const fnd::Value state = userInfo.isDictionary() ? userInfo[kMonoChannelStateKey] : fnd::Value();
    // True means stereo here, despite the key's name. Both paths read the channel count again, so
    // a notice that disagrees with the device changes nothing.
    if (state.isBool() && state.boolValue()) {
        restoreInterruptedEffects(manager().activeDeviceId());
    } else {
        interruptEffectsForMonoOutput();
    }
}

void OrvoDirector::interruptEffectsForMonoOutput() {
    const ObjectID active = manager().activeDeviceId();
    // A format that does not read says nothing about the output: switching every effect off for it would be
    // a guess that costs the user the effects.
    const std::optional<uint32_t> channels = outputChannels(active);
    if (!channels || *channels > 1) {
        return;
    }
    // Set even when no effect is on. The identifier list then stays unset, and the later restore
    // announces the clearance without switching anything on.
    isEffectsInterrupted_ = true;
    // In a second interruption the effects are already off, so the loop adds nothing and the
    // identifiers from the first are kept for the restore. An effect switched on in between is
    // added, and the check for duplicates keeps each identifier single.
    for (std::string_view identifier : OVEffectsStateAction::kEffectsIdentifiers) {
        OVAudioFilter* effect = audioSystem().audioEffectFor(identifier);
        if (!effect || !effect->isEnabled()) {
            continue;
        }
        if (!interruptedEffectIds_) {
            interruptedEffectIds_.emplace();
        }
        if (!contains(*interruptedEffectIds_, std::string(identifier))) {
            interruptedEffectIds_->emplace_back(identifier);
        }
    }
    if (interruptedEffectIds_ && !interruptedEffectIds_->empty()) {
        executeEffectsState(false, std::nullopt);
    }
    startFXInterruptionClearanceListener(active);
    fnd::Log::info(kLogComponent, "mono output: effects interrupted");
    fnd::NotificationCenter::defaultCenter().post(kAudioEngineEffectInterruptedNotification);
}

// Needs at least two output channels on the given device to end the interruption. Device 0, the
// virtual device, a mono output and an unreadable format all return early and leave the listener
// in place.
void OrvoDirector::restoreInterruptedEffects(ObjectID device) {
    if (device == 0 || device == manager().orvoDeviceId()) {
        return;
    }
    if (outputChannels(device).value_or(0) < 2) {
        return;
    }
    stopFXInterruptionClearanceListener();
    if (!isEffectsInterrupted_) {
        return;
    }
    fnd::Value userInfo = fnd::Value::dictionary();
    if (interruptedEffectIds_ && !interruptedEffectIds_->empty()) {
        // The loop walks a copy, so a change to the member while the actions run cannot invalidate
        // it.
        const std::vector<std::string> identifiers = *interruptedEffectIds_;
        for (const std::string& identifier : identifiers) {
            executeEffectsState(true, identifier);
        }
        userInfo.set(kAudioEngineInterruptedEffectId, identifiersValue(identifiers));
    }
    // Cleared before the post, so an observer that asks the director finds the interruption over.
    interruptedEffectIds_.reset();
    isEffectsInterrupted_ = false;
    fnd::Log::info(kLogComponent, "stereo output again: interrupted effects restored");
    fnd::NotificationCenter::defaultCenter().post(kAudioEngineEffectInterruptionClearedNotification, this,
                                                  std::move(userInfo));
}

void OrvoDirector::startFXInterruptionClearanceListener(ObjectID device) {
    // One listener at a time: a second interruption replaces the first instead of leaving it registered.
    stopFXInterruptionClearanceListener();
    std::weak_ptr<bool> alive = alive_;
    // The device is captured by value: a format change is judged on the output that was
    // interrupted, even if another one has become active since.
    hal::PropertyListenerBlock block([this, alive, device](const std::vector<hal::PropertyAddress>&) {
        if (auto living = alive.lock(); living && *living) {
            restoreInterruptedEffects(device);
        }
    });
    fxInterruptionClearance_.emplace(
        device, hal::PropertyAddress{hal::kAudioDevicePropertyStreamFormat, hal::kAudioObjectPropertyScopeOutput, 0},
        fnd::DispatchQueue::main(), std::move(block));
    fxInterruptionClearanceDevice_ = device;
}

void OrvoDirector::stopFXInterruptionClearanceListener() {
    if (!fxInterruptionClearance_) {
        return;
    }
    fxInterruptionClearance_.reset();
    fxInterruptionClearanceDevice_ = 0;
}

// No value, rather than device 0, tells the caller that nothing is being watched.
std::optional<ObjectID> OrvoDirector::fxInterruptionClearanceDevice() const {
    if (!fxInterruptionClearance_) {
        return std::nullopt;
    }
    return fxInterruptionClearanceDevice_;
}

// The restart comes first because the mode switch below must act on the player that results from
// it. Without a player the surround settings are left alone.
void OrvoDirector::playthroughApproachDidChange() {
    tearDownForRestart();
    restartPlaythrough();
    OVSurroundEffect* surround = activeSurroundEffect();
    if (!systemPlayer_ || !surround) {
        return;
    }
    const bool tap = setting(OVSystemPlayer::kShouldUseTapPlaythrough, false);
    surround->setEnableSpatialSurround(!tap);
    // Spatial surround is already enabled or disabled at this point; these conditions skip only
    // the switch of the player's mode.
    if (!surround->effectSetting() || !surround->effectSetting()->state() || shouldWeDisable3D()) {
        return;
    }
    // A tap captures stereo, the virtual device the full channel set; the stored spatial mode follows the source.
    if (storedSurroundMode(*surround) == 1) {
        switchSystemPlayerSurroundMode(tap ? 0 : 1);
    }
}

// The settings are reloaded before the change is posted, so observers see the new profile.
// System-wide playback is started, where wanted, before the effects are muted or unmuted.
void OrvoDirector::applyProfileChange() {
    audioSystem().reloadProfileSettings();
    fnd::NotificationCenter::defaultCenter().post(kAudioProfileChangeNotification, this);
    if (!isSystemWideEnabled_ && shouldEnableSystemwidePlayback()) {
        enableSystemWidePlayback();
    }
    std::weak_ptr<bool> alive = alive_;
    // Called at once in two of the branches below and handed to unmuteEffects as a callback in the
    // other, hence the liveness check.
    auto applied = [this, alive](bool) {
        if (auto living = alive.lock(); living && *living) {
            applyPreampGain();
            updateMediaPlayerPreamp();
            announceProfileApplied();
        }
    };
    if (!OVDefaults::sharedDefaults()->orvoState()) {
        // The product is switched off: a new profile changes the settings, not whether they are heard.
        audioSystem().muteEffects();
        applied(true);
    } else if (audioSystem().activePlayer()) {
        audioSystem().unmuteEffects(applied);
    } else {
        // Without a player nothing un-mutes asynchronously, and the profile must still be announced.
        audioSystem().unmuteAllEffects();
        applied(true);
    }
}

// The announcement goes out even without a system player; only the mode switch needs one. With
// spatial surround on, any nonzero stored mode selects multichannel, so a stored 2 is passed on as
// 1.
void OrvoDirector::announceProfileApplied() {
    fnd::Value userInfo{{OVActionEvents::kActionEventTypeKey, kProfileAppliedActionEvent},
                        {OVActionEvents::kActionEventExecutorKey, OVActionEvents::executorValue(this)}};
    fnd::NotificationCenter::defaultCenter().post(OVActionEvents::kActionExecutedNotification, this,
                                                  std::move(userInfo));
    OVSurroundEffect* surround = activeSurroundEffect();
    if (!systemPlayer_ || !surround) {
        return;
    }
    switchSystemPlayerSurroundMode(surround->enableSpatialSurround() && storedSurroundMode(*surround) != 0 ? 1 : 0);
}
