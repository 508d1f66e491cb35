// The system-wide player's surround mode, stereo upmix and effect-state batches.
#include "app/director/OVSystemPlayer.h"

#include "app/devices/OrvoDeviceManager.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/settings/OVDefaults.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "platform/foundation/DispatchQueue.h"

#include <array>

using namespace hal;

namespace {

// A stereo source may be spread over the speakers of a device with this many channels or more.
constexpr uint32_t kSurroundChannels = 3;

} // namespace

// Turns a stored headphone type into the engine's profile number by table: 1 gives 4 and 3 gives
// 2. Anything outside 0 to 9, such as -1 or 12, is moved to index 10, whose entry is 0.
int64_t OVSystemPlayer::systemAudioProfileForType(int64_t storedType) {
    static constexpr std::array<int64_t, 11> kProfiles = {1, 4, 3, 2, 5, 0, 6, 7, 8, 9, 0};
    if (storedType < 0 || storedType >= 10) {
        storedType = 10;
    }
    return kProfiles[static_cast<size_t>(storedType)];
}

void OVSystemPlayer::applySystemAudioProfile() {
    if (systemPlayer_) {
        systemPlayer_->setSystemAudioProfile(
            systemAudioProfileForType(OVDefaults::sharedDefaults()->activeHeadphoneType()));
    }
}

// Sets the upmix either way, so calling this again after a change can also switch it off. With 6
// channels, mode 0 and the setting on, it is enabled; with 2 channels or mode 1 it is not.
void OVSystemPlayer::applyStereoAs5_1Rule() {
    if (!systemPlayer_) {
        return;
    }
    const uint32_t channels = OrvoDeviceManager::channelsCountOfActiveDevice(activeDevice());
    systemPlayer_->setEnableStereoPlaybackAs5_1(channels >= kSurroundChannels && playerSurroundMode_ == 0 &&
                                                playerfacts::setting(kPlayStereoAs5_1In5_1Device, true));
}

void OVSystemPlayer::apply3DProcessingRule(const std::shared_ptr<OrvoEffect>& effect) {
    auto surround = std::dynamic_pointer_cast<OrvoMac3DEffect>(effect);
    if (!surround) {
        return;
    }
    // A multichannel device gets its channels from the upmix, not from the 3D processing.
    surround->setEnable3DProcessing(OrvoDeviceManager::channelsCountOfActiveDevice(activeDevice()) < kSurroundChannels);
    // A muted effect leaves the upmix as it stands.
    if (!surround->isMute()) {
        applyStereoAs5_1Rule();
    }
}

void OVSystemPlayer::surroundEffectSwitched(const std::string& identifier, bool enabled) {
    if (identifier != oveffects::kSurroundSoundIdentifier) {
        return;
    }
    // Switching off clears the upmix whatever the rule would say; switching on only asks the rule,
    // so a two-channel device still gets none.
    if (!enabled) {
        if (systemPlayer_) {
            systemPlayer_->setEnableStereoPlaybackAs5_1(false);
        }
        return;
    }
    applyStereoAs5_1Rule();
}

void OVSystemPlayer::setStereoSurroundMode(std::function<void(bool)> completion) {
    updateSurroundMode(0, std::move(completion));
}

void OVSystemPlayer::setMultichannelSurroundMode(std::function<void(bool)> completion) {
    updateSurroundMode(1, std::move(completion));
}

void OVSystemPlayer::updateSurroundMode(uint64_t mode, std::function<void(bool)> completion) {
    // Stored first because applyStereoAs5_1Rule below reads it. It is kept even with no engine
    // object, in which case the completion is not called.
    playerSurroundMode_ = mode;
    if (systemPlayer_) {
        std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
        systemPlayer_->updateSurroundMode(mode, [weak, completion = std::move(completion)](bool success) {
            // The caller hears back on the main queue, and not at all if the player has gone by
            // then.
            fnd::DispatchQueue::main()->async([weak, completion, success] {
                if (weak.lock() && completion) {
                    completion(success);
                }
            });
        });
    }
    applyStereoAs5_1Rule();
}

void OVSystemPlayer::updateEffectStates(const std::map<std::string, EffectState>& states,
                                        std::function<void()> completion) {
    LTEffectStateBatch batch;
    for (const auto& [identifier, entry] : states) {
        // An entry without an effect is skipped whole, so it does not touch the upmix either.
        if (!entry.effect) {
            continue;
        }
        batch[identifier] = LTEffectStateChange{entry.effect->effect(), entry.state};
        surroundEffectSwitched(identifier, entry.state);
    }
    if (!systemPlayer_) {
        return;
    }
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    // The batch's result is dropped: the completion runs on success and failure alike. With no
    // engine object this point is not reached and the completion stays uncalled.
    systemPlayer_->updateEffectStates(batch, [weak, completion = std::move(completion)](bool) {
        fnd::DispatchQueue::main()->async([weak, completion] {
            if (weak.lock() && completion) {
                completion();
            }
        });
    });
}
