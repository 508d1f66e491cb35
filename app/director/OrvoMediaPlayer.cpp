#include "app/director/OrvoMediaPlayer.h"

#include "app/devices/DeviceFunctions.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/director/RadioLineDisplayObject.h"
#include "app/effects/OVAudioFilter.h"
#include "app/settings/OVDefaults.h"
#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/players/OrvoFilePlayer.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace {

constexpr const char* kLogComponent = "OrvoMediaPlayer";
constexpr const char* kOrvoState = "kOrvoState";

} // namespace

OrvoMediaPlayer::OrvoMediaPlayer(EffectsSource effects) : effects_(std::move(effects)) {}

OrvoMediaPlayer::~OrvoMediaPlayer() {
    *alive_ = false;
    if (mediaPlayer_) {
        mediaPlayer_->stop();
    }
}

bool OrvoMediaPlayer::playItem(const fnd::Url& item, bool isRadio) {
    stopPlayback();
    std::shared_ptr<OrvoAudioPlayer> player =
        engineFactory_ ? engineFactory_(item)
                       : std::shared_ptr<OrvoAudioPlayer>(OrvoFilePlayer::initWithPlayerItemURL(item));
    if (!player) {
        fnd::Log::error(kLogComponent, "no player for " + item.absoluteString());
        return false;
    }
    mediaPlayer_ = player;
    activePlayerType_ = isRadio ? PlayerType::stream : PlayerType::file;
    playsRadio_ = isRadio;
    player->setPreampGainFactor(preampGainFactor_);
    player->setSoftRendering(sofRenderingState_);
    player->setRequiresDistortionControl(requiresDistortionControl_);
    player->setSurroundMode(playerSurroundMode_);
    std::vector<std::shared_ptr<OrvoEffect>> chain;
    if (effects_) {
        for (OVAudioFilter* filter : effects_()) {
            chain.push_back(filter->effect());
        }
    }
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<OrvoAudioPlayer> weakPlayer = player;
    player->prepareWithEffects(chain, [this, alive, weakPlayer](int32_t status) {
        fnd::DispatchQueue::main()->async([this, alive, weakPlayer, status] {
            auto still = alive.lock();
            auto prepared = weakPlayer.lock();
            // A later item or a stop replaced the player that reports.
            if (!still || !*still || !prepared || prepared != mediaPlayer_) {
                return;
            }
            if (status != 0) {
                fnd::Log::error(kLogComponent, "the player did not prepare: " + std::to_string(status));
                return;
            }
            // While the system-wide player carries the effects, the music player's own stay silent.
            if (systemwidePlaybackState_) {
                prepared->muteAllEffects();
            }
            prepared->play();
            status_ = kStatusPlaying;
            setPlayerStatus(PlayerStatus::playing);
        });
    });
    return true;
}

bool OrvoMediaPlayer::playRadioStation(std::shared_ptr<RadioLineDisplayObject> station) {
    if (!station || station->streamURL.empty()) {
        return false;
    }
    const std::optional<fnd::Url> stream = fnd::Url::parse(station->streamURL);
    if (!stream || !playItem(*stream, true)) {
        return false;
    }
    activeRadioStation_ = std::move(station);
    return true;
}

void OrvoMediaPlayer::pausePlayback() {
    if (mediaPlayer_) {
        mediaPlayer_->pause();
        setPlayerStatus(PlayerStatus::pause);
    }
}

void OrvoMediaPlayer::setPlayerStatus(PlayerStatus status) {
    const PlayerStatus previous = playerStatus_;
    playerStatus_ = status;
    auto& center = fnd::NotificationCenter::defaultCenter();
    const bool buffering = status == PlayerStatus::buffering;
    if (buffering != (previous == PlayerStatus::buffering)) {
        center.post(kBufferingStateNotification, nullptr, fnd::Dictionary{{kStateKey, fnd::Value(buffering)}});
    }
    if (status == previous) {
        return;
    }
    if (status == PlayerStatus::playing || status == PlayerStatus::pause) {
        const int64_t state = status == PlayerStatus::playing ? 0 : 1;
        center.post(kPlaybackStateChangeNotification, nullptr, fnd::Dictionary{{kStateKey, fnd::Value(state)}});
    }
}

void OrvoMediaPlayer::stopPlayback() {
    activePlayerType_.reset();
    playsRadio_ = false;
    activeRadioStation_.reset();
    playerStatus_ = mediaPlayer_ ? PlayerStatus::stop : playerStatus_;
    if (mediaPlayer_) {
        mediaPlayer_->pause();
        mediaPlayer_->stop();
        mediaPlayer_.reset();
    }
    status_ = kStatusUninitialized;
}

bool OrvoMediaPlayer::wantsDistortionControl() {
    return OVDefaults::sharedDefaults()->hasDistortionMode() &&
           playerfacts::wantsDistortionControl(transportTypeOfDevice(defaultOutputDevice()));
}

void OrvoMediaPlayer::refreshDistortionControl() {
    if (!systemwidePlaybackState_ && playerfacts::setting(kOrvoState, false)) {
        setRequiresDistortionControl(wantsDistortionControl());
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
    if (mediaPlayer_) {
        mediaPlayer_->reloadEffects();
    }
}

void OrvoMediaPlayer::reloadEffectsWithCompletion(std::function<void(bool)> completion) {
    if (mediaPlayer_) {
        mediaPlayer_->reloadEffectsWithCompletion(std::move(completion));
    } else if (completion) {
        // Nothing plays, so nothing needs reloading: the caller's next steps (the profile's announcement among
        // them) must still run.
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

void OrvoMediaPlayer::updateEffectStates(const std::map<std::string, EffectState>& states,
                                         std::function<void()> completion) {
    // The music player's chain switches effect by effect; the batch only saves the system-wide player restarts.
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
