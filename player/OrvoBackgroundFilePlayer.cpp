/*
 * Plays files through an inner OrvoFilePlayer, built when a file is first prepared and kept for
 * later files while the effects stay the same. prepareWithEffects chooses between reuse and a
 * rebuild, replacePlayerWithURL swaps the file, and both record success through the callback that
 * finishing makes. Transport calls are passed on and do nothing without an inner player, while
 * settings are remembered for the next one. The inner player's status comes back through the
 * delegate methods and is reported as this object's own. The object must be owned by a shared_ptr
 * before it prepares a file.
 */
#include "player/OrvoBackgroundFilePlayer.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/players/OrvoFilePlayer.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/Error.h"

OrvoBackgroundFilePlayer::OrvoBackgroundFilePlayer() {
    playerStatus_ = kOrvoPlayerStatusItemSet;
}

OrvoBackgroundFilePlayer::~OrvoBackgroundFilePlayer() {
    dropFilePlayer();
}

// A failure is reported with a general error attached; other statuses go out without info.
void OrvoBackgroundFilePlayer::updatePlayerStatus(int64_t status) {
    if (status == kOrvoPlayerStatusFailed) {
        reportPlayerStatus(status, OrvoPlayerInfo{{kOrvoPlayerErrorKey, fnd::Error("", 1)}});
    } else {
        reportPlayerStatus(status);
    }
}

// The delegate goes first, so nothing the stop sets off is reported as this player's status.
// chainEffects_ is cleared with the chain it describes.
void OrvoBackgroundFilePlayer::dropFilePlayer() {
    if (!filePlayer_) {
        return;
    }
    filePlayer_->setDelegate(nullptr);
    filePlayer_->stop();
    filePlayer_.reset();
    chainEffects_.clear();
}

// Holds the player weakly, so a pending request does not keep it alive, yet the caller's
// completion runs even when the player is gone. The URL and the prepared flag change only on
// status 0.
OrvoPlayer::StatusCompletion OrvoBackgroundFilePlayer::finishing(StatusCompletion completion, const fnd::Url& url) {
    std::weak_ptr<OrvoBackgroundFilePlayer> weak = weak_from_this();
    return [weak, completion = std::move(completion), url](int32_t status) {
        if (auto self = weak.lock()) {
            if (status == 0) {
                self->playerURL_ = url;
                self->isPrepared_ = true;
            }
        }
        if (completion) {
            completion(status);
        }
    };
}

void OrvoBackgroundFilePlayer::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                                  StatusCompletion completion) {
    // With no file set there is nothing to play, which counts as completed: the caller gets 0, and
    // effects_ and isPrepared_ stay as they were.
    if (playerURL_ == fnd::Url{}) {
        updatePlayerStatus(kOrvoPlayerStatusCompleted);
        playbackDidCompleted();
        if (completion) {
            completion(0);
        }
        return;
    }
    // Cleared up front, so it stays false until finishing sees a success. The effects are kept
    // even if the file proves unreadable, for a later replacePlayerWithURL to use.
    isPrepared_ = false;
    effects_ = effects;
    if (OrvoFilePlayer::getChannelsCount(playerURL_) == 0) {
        updatePlayerStatus(kOrvoPlayerStatusFailed);
        if (completion) {
            completion(kUnreadableFileStatus);
        }
        return;
    }
    const fnd::Url url = playerURL_;
    // The chain keeps its units for the next file only while it holds these very effects.
    if (filePlayer_ && filePlayer_->isPrepared() && effects == chainEffects_) {
        // The same file is prepared again on the existing chain; another file is swapped into it.
        if (filePlayer_->playerURL() == url) {
            filePlayer_->prepareWithEffects(effects, finishing(std::move(completion), url));
        } else {
            filePlayer_->replacePlayerWithURL(url, finishing(std::move(completion), url));
        }
        return;
    }
    // Reached with no inner player, with one not prepared, or with other effects. The vectors
    // compare pointers in order, so [B, A] after [A, B] also rebuilds.
    dropFilePlayer();
    filePlayer_ = OrvoFilePlayer::initWithPlayerItemURL(url);
    // The setters below pass a value on only when it changes, so a new inner player must be given
    // all remembered values here, before it prepares.
    filePlayer_->setEnableCrossfade(enableCrossfade_);
    filePlayer_->setCrossfadeDuration(crossfadeDuration_);
    filePlayer_->setRequiresDistortionControl(requiresDistortionControl_);
    filePlayer_->setSoftRendering(softRendering_);
    filePlayer_->setPreampGainFactor(preampGainFactor_);
    filePlayer_->setDelegate(shared_from_this());
    // Noted before the outcome is known; if preparing fails, the isPrepared check above still
    // forces a rebuild next time.
    chainEffects_ = effects;
    filePlayer_->prepareWithEffects(effects, finishing(std::move(completion), url));
}

void OrvoBackgroundFilePlayer::replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) {
    const fnd::Url file = fnd::Url::fileURLWithPath(url.path());
    if (OrvoFilePlayer::getChannelsCount(file) == 0) {
        // The current file stays the player's and plays on.
        updatePlayerStatus(kOrvoPlayerStatusFailed);
        if (completion) {
            completion(kUnreadableFileStatus);
        }
        return;
    }
    // Without a chain this goes through prepareWithEffects, which reads playerURL_. So the new
    // file is set first, and the previous one is put back if the status is not 0.
    if (!filePlayer_) {
        const fnd::Url previous = playerURL_;
        playerURL_ = file;
        prepareWithEffects(effects_, [weak = weak_from_this(), previous, completion](int32_t status) {
            auto self = weak.lock();
            if (self && status != 0) {
                self->playerURL_ = previous;
            }
            if (completion) {
                completion(status);
            }
        });
        return;
    }
    // playerURL_ keeps naming the old file until the swap succeeds.
    filePlayer_->replacePlayerWithURL(file, finishing(std::move(completion), file));
}

void OrvoBackgroundFilePlayer::play() {
    if (filePlayer_) {
        filePlayer_->play();
    }
}

void OrvoBackgroundFilePlayer::pause() {
    if (filePlayer_) {
        filePlayer_->pause();
    }
}

void OrvoBackgroundFilePlayer::stop() {
    if (filePlayer_) {
        filePlayer_->stop();
    }
}

// Without a chain the switch is kept on the effects, for the chain the next prepare builds.
void OrvoBackgroundFilePlayer::muteAllEffects() {
    if (filePlayer_) {
        filePlayer_->muteAllEffects();
        return;
    }
    for (const auto& effect : effects_) {
        effect->setMute(true);
    }
}

void OrvoBackgroundFilePlayer::unMuteAllEffects() {
    if (filePlayer_) {
        filePlayer_->unMuteAllEffects();
        return;
    }
    for (const auto& effect : effects_) {
        effect->setMute(false);
    }
}

// With a chain the effect is handed to it as it is; without one a null effect is ignored.
void OrvoBackgroundFilePlayer::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    if (filePlayer_) {
        filePlayer_->muteEffect(effect);
    } else if (effect) {
        effect->setMute(true);
    }
}

void OrvoBackgroundFilePlayer::unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    if (filePlayer_) {
        filePlayer_->unMuteEffect(effect);
    } else if (effect) {
        effect->setMute(false);
    }
}

// Skipped while a prepare is under way or after one failed, as isPrepared_ is false then.
void OrvoBackgroundFilePlayer::reloadEffects() {
    if (filePlayer_ && isPrepared_) {
        filePlayer_->reloadEffects();
    }
}

// Answers true even when reloadEffects had nothing to do.
void OrvoBackgroundFilePlayer::reloadChainEffects(Completion completion) {
    reloadEffects();
    if (completion) {
        completion(true);
    }
}

void OrvoBackgroundFilePlayer::reloadPlayer() {
    if (filePlayer_) {
        filePlayer_->reloadPlayer();
    }
}

// The mode is ignored and success is answered at once.
void OrvoBackgroundFilePlayer::updateChainSurroundMode(uint64_t, Completion completion) {
    if (completion) {
        completion(true);
    }
}

// 0 also stands for having no inner player.
double OrvoBackgroundFilePlayer::duration() const {
    return filePlayer_ ? filePlayer_->duration() : 0;
}

void OrvoBackgroundFilePlayer::seekToTime(double seconds) {
    if (filePlayer_) {
        filePlayer_->seekToTime(seconds);
    }
}

double OrvoBackgroundFilePlayer::currentTime() const {
    return filePlayer_ ? filePlayer_->currentTime() : 0;
}

// Like the three setters after it, stores the value even without an inner player, for
// prepareWithEffects to hand over later. An unchanged value is not passed on again.
void OrvoBackgroundFilePlayer::setSoftRendering(bool value) {
    if (value == softRendering_) {
        return;
    }
    softRendering_ = value;
    if (filePlayer_) {
        filePlayer_->setSoftRendering(value);
    }
}

void OrvoBackgroundFilePlayer::setRequiresDistortionControl(bool value) {
    if (value == requiresDistortionControl_) {
        return;
    }
    requiresDistortionControl_ = value;
    if (filePlayer_) {
        filePlayer_->setRequiresDistortionControl(value);
    }
}

void OrvoBackgroundFilePlayer::setCrossfadeDuration(float seconds) {
    if (seconds == crossfadeDuration_) {
        return;
    }
    crossfadeDuration_ = seconds;
    if (filePlayer_) {
        filePlayer_->setCrossfadeDuration(seconds);
    }
}

void OrvoBackgroundFilePlayer::setEnableCrossfade(bool value) {
    if (value == enableCrossfade_) {
        return;
    }
    enableCrossfade_ = value;
    if (filePlayer_) {
        filePlayer_->setEnableCrossfade(value);
    }
}

// The info that comes with the status is dropped; updatePlayerStatus attaches its own error to a
// failure.
void OrvoBackgroundFilePlayer::playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>&) {
    updatePlayerStatus(status);
}

void OrvoBackgroundFilePlayer::playbackDidCompleted() {
    updatePlayerStatus(kOrvoPlayerStatusCompleted);
}
