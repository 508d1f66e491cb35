/*
 * Plays a media URL and tracks it by status: a new item reports item set, readiness leads to ready
 * and then playing, and pause and play switch between paused and playing. prepareWithEffects has
 * to be called to get past item set, since it installs the observer that leads to
 * itemStatusChanged. That method builds the processor from the item's audio tracks and the stored
 * effects, attaches its mix and starts playback in a later main-queue block.
 */
#include "engine/players/OrvoAVPlayer.h"

#include "engine/chain/OrvoPlayerDelegate.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/players/OrvoAVAudioProcessor.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/AudioMix.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/PlayerItem.h"

std::shared_ptr<OrvoAVPlayer> OrvoAVPlayer::initWithPlayerItemURL(const fnd::Url& url) {
    std::shared_ptr<OrvoAVPlayer> player(new OrvoAVPlayer());
    player->loadPlayerWithURL(url);
    return player;
}

// The item can outlive this object through playerItem(), so its observer is removed. The media
// player is reset by hand because members are destroyed in reverse order of declaration, which
// would release the processor before it.
OrvoAVPlayer::~OrvoAVPlayer() {
    if (playerItem_) {
        playerItem_->setStatusObserver(nullptr);
    }
    player_.reset();
}

void OrvoAVPlayer::updatePlayerStatus(int64_t status) {
    reportPlayerStatus(status);
}

void OrvoAVPlayer::loadPlayerWithURL(const fnd::Url& url) {
    if (playerItem_) {
        playerItem_->setStatusObserver(nullptr);
    }
    playerItem_ = media::PlayerItem::playerItemWithURL(url);
    updatePlayerStatus(kOrvoPlayerStatusItemSet);
    if (player_) {
        player_->replaceCurrentItemWithPlayerItem(playerItem_);
    } else {
        player_ = media::MediaPlayer::playerWithPlayerItem(playerItem_);
    }
}

void OrvoAVPlayer::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                      StatusCompletion completion) {
    effectsList_ = effects;
    std::weak_ptr<OrvoAVPlayer> weak = shared_from_this();
    if (playerItem_) {
        playerItem_->setStatusObserver([weak](media::PlayerItemStatus) {
            if (auto self = weak.lock()) {
                self->itemStatusChanged();
            }
        });
        // An item that was ready before anyone observed it is taken as it is.
        if (playerItem_->status() == media::PlayerItemStatus::ReadyToPlay) {
            fnd::DispatchQueue::main()->async([weak] {
                if (auto self = weak.lock()) {
                    self->itemStatusChanged();
                }
            });
        }
    }
    // Zero says only that the effects were taken; the item may not be ready yet, and its readiness
    // shows up as a status change.
    if (completion) {
        completion(0);
    }
}

void OrvoAVPlayer::itemStatusChanged() {
    // An existing processor stops a second run, as when both the observer and the queued call from
    // prepareWithEffects arrive.
    if (!playerItem_ || playerItem_->status() != media::PlayerItemStatus::ReadyToPlay || audioProcessor_) {
        return; // a failed item is not reported
    }
    std::vector<media::AssetTrack> tracks;
    for (const auto& track : playerItem_->audioTracks()) {
        if (track.mediaType == media::MediaType::Audio) {
            tracks.push_back(track);
        }
    }
    audioProcessor_ = OrvoAVAudioProcessor::initWithAudioAssetTracks(std::move(tracks), effectsList_);
    playerItem_->setAudioMix(audioProcessor_->audioMix());
    isPrepared_ = true;
    std::weak_ptr<OrvoAVPlayer> weak = shared_from_this();
    fnd::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            // Ready has to be set before play(), which ignores calls in any state but ready and
            // paused.
            self->updatePlayerStatus(kOrvoPlayerStatusReady);
            self->play();
        }
    });
}

void OrvoAVPlayer::play() {
    if (playerStatus_ != kOrvoPlayerStatusReady && playerStatus_ != kOrvoPlayerStatusPaused) {
        return;
    }
    if (player_) {
        player_->play();
    }
    updatePlayerStatus(kOrvoPlayerStatusPlaying);
}

void OrvoAVPlayer::pause() {
    if (playerStatus_ != kOrvoPlayerStatusPlaying) {
        return;
    }
    if (player_) {
        player_->pause();
    }
    updatePlayerStatus(kOrvoPlayerStatusPaused);
}

void OrvoAVPlayer::stop() {
    if (player_) {
        player_->pause();
    }
}

double OrvoAVPlayer::duration() const {
    return player_ ? player_->duration().seconds() : 0;
}

void OrvoAVPlayer::seekToTime(double seconds) {
    if (!player_) {
        return;
    }
    const media::MediaTime length = player_->duration();
    // The item's own timescale is used when its length is valid: 2 seconds at a timescale of 600
    // are 1200 units.
    player_->seekToTime(media::MediaTime::withSeconds(seconds, length.isValid() ? length.timescale : 44100));
}

double OrvoAVPlayer::currentTime() const {
    return player_ ? player_->currentTime().seconds() : 0;
}
