/*
 * Plays frames made by a provider through an effect chain and reports play, pause and stop as
 * statuses. Preparation builds a pull source, an output unit and a music system around them; on
 * the render thread the source calls pullData, which hands the buffers to the provider. That
 * thread reaches the provider only through renderProvider_, which holds a bare address, while
 * pinnedProvider_ keeps the object alive. Teardown therefore has a fixed order: detach the render
 * side, take down the chain, release the pin.
 */
#include "engine/capture/OrvoBufferPlayer.h"

#include "engine/capture/OrvoFormatConverter.h"
#include "engine/chain/LTMusicSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/MusicSystemForwarding.h"
#include "engine/chain/OrvoPlayerDelegate.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/units/LTUnitType.h"

std::shared_ptr<OrvoBufferPlayer>
OrvoBufferPlayer::initWithAudioProvider(const std::shared_ptr<OrvoAudioProvider>& provider) {
    return std::make_shared<OrvoBufferPlayer>(provider);
}

OrvoBufferPlayer::OrvoBufferPlayer(std::weak_ptr<OrvoAudioProvider> provider) : dataProvider_(std::move(provider)) {}

OrvoBufferPlayer::~OrvoBufferPlayer() {
    detachRenderSide();
    if (audioSystem_) {
        audioSystem_->setRenderDelegate(nullptr);
        audioSystem_->destroySystem();
    }
}

void OrvoBufferPlayer::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                          StatusCompletion completion) {
    if (isPrepared_) {
        if (completion) {
            completion(0);
        }
        return;
    }
    // Set before the chain is ready, so a second call cannot build another chain while the first
    // is still preparing; stop clears it again.
    isPrepared_ = true;
    sourceUnit_ = OrvoFormatConverter::initWithDataProvider(shared_from_this());
    destinationUnit_ = std::make_shared<LTOutputUnit>(kUnitTypeOutput);
    audioSystem_ = LTMusicSystem::initWithSourceUnit(sourceUnit_, destinationUnit_);
    audioSystem_->setRenderDelegate(shared_from_this());
    audioSystem_->setSurroundMode(surroundMode_);
    audioSystem_->setEnableDynamicGainHandling(true);
    audioSystem_->setSoftRendering(softRendering_);
    // The pin has to be taken before the render handle gets the address. If the owner has already
    // let the provider go, the handle gets null, the format is a default one and pullData writes
    // nothing.
    pinnedProvider_ = dataProvider_.lock();
    renderProvider_.replace(pinnedProvider_.get());
    const au::StreamDescription format = pinnedProvider_ ? pinnedProvider_->audiodataFormat() : au::StreamDescription{};
    audioSystem_->setInputFormatDescription(format);
    audioSystem_->setOutputFormatDescription(format);
    std::weak_ptr<OrvoBufferPlayer> weak = weak_from_this();
    // The completion gets 0 for success and 1 for failure, and is dropped when the player has gone
    // by then.
    audioSystem_->prepareSystemWithEffects(effects, [weak, completion](bool success) {
        if (completion && weak.lock()) {
            completion(success ? 0 : 1);
        }
    });
}

void OrvoBufferPlayer::play() {
    if (audioSystem_) {
        audioSystem_->start();
    }
    updatePlayerStatus(kOrvoPlayerStatusPlaying);
}

void OrvoBufferPlayer::pause() {
    if (audioSystem_) {
        audioSystem_->pause();
    }
    updatePlayerStatus(kOrvoPlayerStatusPaused);
}

void OrvoBufferPlayer::stop() {
    detachRenderSide();
    if (audioSystem_) {
        audioSystem_->pause();
        audioSystem_->destroySystem();
    }
    // Released here, on the main thread, once the render side has let go of it.
    pinnedProvider_.reset();
    isPrepared_ = false;
    updatePlayerStatus(kOrvoPlayerStatusCompleted);
}

// The source goes first, so that the chain stops asking this player, then the handle, so that
// pullData finds no provider. Both stop and the destructor call this, so it also runs with nothing
// attached.
void OrvoBufferPlayer::detachRenderSide() {
    if (sourceUnit_) {
        sourceUnit_->detachDataSource();
    }
    renderProvider_.withdraw();
}

void OrvoBufferPlayer::muteAllEffects() {
    MusicSystemForwarding::muteAllEffects(audioSystem_);
}

void OrvoBufferPlayer::unMuteAllEffects() {
    MusicSystemForwarding::unMuteAllEffects(audioSystem_);
}

void OrvoBufferPlayer::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    MusicSystemForwarding::muteEffect(audioSystem_, effect);
}

void OrvoBufferPlayer::unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    MusicSystemForwarding::unMuteEffect(audioSystem_, effect);
}

void OrvoBufferPlayer::reloadEffects() {
    MusicSystemForwarding::reloadEffects(audioSystem_);
}

void OrvoBufferPlayer::updateChainSurroundMode(uint64_t mode, Completion completion) {
    MusicSystemForwarding::updateSurroundMode(audioSystem_, mode, std::move(completion));
}

// The value is kept even without a chain; prepareWithEffects passes it on to the next one.
void OrvoBufferPlayer::setSoftRendering(bool value) {
    if (value == softRendering_) {
        return;
    }
    softRendering_ = value;
    if (audioSystem_) {
        audioSystem_->setSoftRendering(value);
    }
}

void OrvoBufferPlayer::updatePlayerStatus(int64_t status) {
    reportPlayerStatus(status);
}

// real-time
int32_t OrvoBufferPlayer::pullData(au::BufferList& buffers, uint32_t frames, const au::TimeStamp&) noexcept {
    RealTimeHandle<OrvoAudioProvider>::Scope provider(renderProvider_);
    if (!provider) {
        return 0;
    }
    return provider->fillAudioData(buffers, frames);
}
