/*
 * Plays a network stream through an effect chain. The streaming player downloads and decodes, and
 * holds this object both as its processor and as its delegate. As processor it calls connectNode
 * or connectUnit once its audio nodes exist, and both lead to connectAudioNode, which builds the
 * chain between them. As delegate it reports its states to playerStateDidChanged, which turns them
 * into the owner's statuses. Settings are kept in members and applied again to each new chain. The
 * streaming player has to go before the chain, because its graph plays through the chain's nodes.
 */
#include "engine/streaming/OrvoStreamPlayer.h"

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/units/LTAVAudioEngine.h"
#include "engine/units/LTAVAudioEngineNode.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/LTAudioGraphEngineNode.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Engine.h"
#include "platform/audio/units/EngineNode.h"

// Gives null without an address. The player must be owned by a shared_ptr, as here, because its
// asynchronous callbacks use weak_from_this.
std::shared_ptr<OrvoStreamPlayer> OrvoStreamPlayer::initWithPlayerItemURL(const std::optional<fnd::Url>& url) {
    if (!url)
        return nullptr;
    auto player = std::make_shared<OrvoStreamPlayer>();
    player->preampGainFactor_ = 1.0;
    player->playerURL_ = url;
    player->updatePlayerStatus(kOrvoPlayerStatusItemSet);
    return player;
}

OrvoStreamPlayer::OrvoStreamPlayer() = default;

OrvoStreamPlayer::~OrvoStreamPlayer() {
    // The streaming player tells its processor (this) to let go of the chain as it goes.
    streamingPlayer_.reset();
    // Takes down a chain that is still there; if the streaming player has already had it removed,
    // this does nothing.
    destroyProcessor();
}

// Created on first use, and again after stop has dropped the previous one. Callers that must not
// bring one into being, such as pause or duration, test streamingPlayer_ directly instead.
std::shared_ptr<LTAudioStreamingPlayer> OrvoStreamPlayer::streamingPlayer() {
    if (!streamingPlayer_) {
        streamingPlayer_ = std::make_shared<LTAudioStreamingPlayer>(this);
        streamingPlayer_->setUseGraphEngine(true);
        streamingPlayer_->setAdditionalTrustAnchorsPem(trustAnchors_);
    }
    return streamingPlayer_;
}

// Null when the owner is gone or doesn't implement the stream delegate's extra calls, so callers
// test the result before using it.
std::shared_ptr<OrvoStreamPlayerDelegate> OrvoStreamPlayer::streamDelegate() const {
    return std::dynamic_pointer_cast<OrvoStreamPlayerDelegate>(delegate_.lock());
}

// Every status report from this class goes through here. isPrepared_ is set at the first Ready and
// isn't cleared by later statuses.
void OrvoStreamPlayer::updatePlayerStatus(int64_t status, const std::optional<OrvoPlayerInfo>& info) {
    if (status == kOrvoPlayerStatusReady)
        isPrepared_ = true;
    reportPlayerStatus(status, info);
}

void OrvoStreamPlayer::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                          StatusCompletion completion) {
    // Stored before the preparation starts, because connectAudioNode reads the list when the chain
    // is built.
    effectsList_ = effects;
    if (!playerURL_) {
        updatePlayerStatus(kOrvoPlayerStatusCompleted);
        playbackDidCompleted();
        if (completion)
            completion(0);
        return;
    }
    prepareToPlayWithCompletion([completion] {
        if (completion)
            completion(0);
    });
}

// Keeps the current effects list and changes only the address. The completion runs as soon as the
// preparation has been started, not when it has finished.
void OrvoStreamPlayer::replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) {
    playerURL_ = url;
    updatePlayerStatus(kOrvoPlayerStatusReady);
    prepareToPlay();
    if (completion)
        completion(0);
}

// Stops the current stream, prepares the address and calls back when that is done. The effect and
// surround methods use it to resume playback at the right moment.
void OrvoStreamPlayer::prepareToPlayWithCompletion(std::function<void()> completion) {
    auto player = streamingPlayer();
    player->stop();
    if (!playerURL_)
        return;
    // The callback may come after this player has gone, so it holds no strong reference to it.
    std::weak_ptr<OrvoStreamPlayer> weak = weak_from_this();
    // The streaming player holds this one as its processor by plain pointer: nothing but this player may keep it.
    std::weak_ptr<LTAudioStreamingPlayer> weakPlayer = player;
    player->preparePlayerWithURL(playerURL_, [weak, weakPlayer, completion](std::optional<fnd::Error>) {
        // Both must still exist. If stop dropped the streaming player in the meantime, this is the
        // answer of an abandoned preparation, and acting on it would disturb the one that replaced
        // it.
        auto self = weak.lock();
        auto prepared = weakPlayer.lock();
        if (!self || !prepared)
            return;
        prepared->setDelegate(self.get());
        if (self->isPlayRequested_)
            prepared->play();
        if (completion)
            completion();
    });
}

// The variant without a callback: the delegate is set, and play is called if requested, right
// after the preparation has been started. The streaming player is therefore asked to play before
// it may be ready.
void OrvoStreamPlayer::prepareToPlay() {
    auto player = streamingPlayer();
    player->stop();
    if (!playerURL_)
        return;
    player->preparePlayerWithURL(playerURL_);
    player->setDelegate(this);
    if (isPlayRequested_)
        player->play();
}

// Prepares the address again and doesn't resume a paused stream; the effect methods resume by
// calling play on the streaming player itself. The flag is up only during this call, so that a
// later reload doesn't start playback on its own.
void OrvoStreamPlayer::play() {
    isPlayRequested_ = true;
    prepareToPlay();
    isPlayRequested_ = false;
}

// Tells the owner about the pause once. If the streaming player reports Paused from inside its own
// pause, playerStateDidChanged has already set status_ and informed the owner, and the second
// check returns. With no streaming player, the last two lines do the reporting.
void OrvoStreamPlayer::pause() {
    isPlayRequested_ = false;
    if (status_ == kOrvoPlayerStatusPaused)
        return;
    if (streamingPlayer_)
        streamingPlayer_->pause();
    // The streaming player's own pause report may have said it already.
    if (status_ == kOrvoPlayerStatusPaused)
        return;
    status_ = kOrvoPlayerStatusPaused;
    updatePlayerStatus(kOrvoPlayerStatusPaused);
}

// The streaming player goes first and the chain after it, since the graph still plays through the
// chain's nodes. Calling it twice does no harm. status_ isn't set here, so callers that want to
// resume must read it beforehand.
void OrvoStreamPlayer::stop() {
    if (streamingPlayer_) {
        streamingPlayer_->stop();
        streamingPlayer_->destroy();
        streamingPlayer_.reset();
    }
    destroyProcessor();
}

void OrvoStreamPlayer::setAllEffectsMuted(bool mute) {
    // Read before the pause, whose report changes status_ to Paused; read afterwards it would be
    // false and playback would not resume.
    const bool wasPlaying = status_ == kOrvoPlayerStatusPlaying;
    if (wasPlaying && streamingPlayer_)
        streamingPlayer_->pause();
    // The mute state is set on the effects themselves, so a chain built later from the same list
    // carries it too.
    for (const auto& effect : effectsList_)
        effect->setMute(mute);
    if (!musicSystem_)
        return;
    std::weak_ptr<OrvoStreamPlayer> weak = weak_from_this();
    // The light way is tried first: the existing chain reloads with its formats unchanged, and
    // playback resumes where it was. If that fails, the callback drops both the streaming player
    // and the chain and prepares the stream anew.
    musicSystem_->reloadSystemWithoutFormatChangeWithCompletion([weak, wasPlaying](bool success) {
        auto self = weak.lock();
        if (!self)
            return;
        if (success) {
            if (wasPlaying && self->streamingPlayer_)
                self->streamingPlayer_->play();
            return;
        }
        self->stop();
        // After stop this creates a new streaming player, so the resume below looks up the member
        // again instead of keeping the old pointer.
        self->prepareToPlayWithCompletion([weak, wasPlaying] {
            if (auto again = weak.lock(); again && wasPlaying && again->streamingPlayer_)
                again->streamingPlayer_->play();
        });
    });
}

void OrvoStreamPlayer::muteAllEffects() {
    setAllEffectsMuted(true);
}

void OrvoStreamPlayer::unMuteAllEffects() {
    setAllEffectsMuted(false);
}

// Mutes a single effect through the running chain, with the stream paused around the change.
// Without a chain nothing is muted, unlike in setAllEffectsMuted, which marks the effects
// directly.
void OrvoStreamPlayer::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    const bool playing = status_ == kOrvoPlayerStatusPlaying && streamingPlayer_;
    if (playing)
        streamingPlayer_->pause();
    if (musicSystem_)
        musicSystem_->muteEffect(effect);
    // Resumes the streaming player directly. This class's own play would stop the stream and
    // prepare it again.
    if (playing)
        streamingPlayer_->play();
}

// The counterpart of muteEffect, with the same pause and resume around the change.
void OrvoStreamPlayer::unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    const bool playing = status_ == kOrvoPlayerStatusPlaying && streamingPlayer_;
    if (playing)
        streamingPlayer_->pause();
    if (musicSystem_)
        musicSystem_->unmuteEffect(effect);
    if (playing)
        streamingPlayer_->play();
}

// The chain is rebuilt with the effects as they are: a reload leaves each effect's mute state alone. Without a
// chain this prepares the stream with the graph, which builds one.
void OrvoStreamPlayer::reloadEffects() {
    reloadChainEffects({});
}

// Prepares the stream again and restores playback if it was running. The resume has to be
// explicit, because outside play the request flag is down and the preparation won't start the
// sound.
void OrvoStreamPlayer::reloadChainEffects(Completion completion) {
    const bool wasPlaying = status_ == kOrvoPlayerStatusPlaying;
    if (wasPlaying && streamingPlayer_)
        streamingPlayer_->pause();
    std::weak_ptr<OrvoStreamPlayer> weak = weak_from_this();
    prepareToPlayWithCompletion([weak, wasPlaying, completion] {
        auto self = weak.lock();
        if (self && wasPlaying && self->streamingPlayer_)
            self->streamingPlayer_->play();
        if (completion)
            completion(true);
    });
}

// The chain's own rebuild would take down the streaming player's converter and output nodes with it, which the
// streaming player's graph still plays through, and a preparation of the same streaming player keeps its graph and
// chain. So the streaming player goes, and a new one builds its graph and a chain in the mode now kept.
void OrvoStreamPlayer::updateChainSurroundMode(uint64_t, Completion completion) {
    // Taken before stop, which removes the streaming player. The mode argument isn't read here:
    // connectAudioNode takes surroundMode_ when it builds the new chain.
    const bool wasPlaying = status_ == kOrvoPlayerStatusPlaying;
    stop();
    std::weak_ptr<OrvoStreamPlayer> weak = weak_from_this();
    prepareToPlayWithCompletion([weak, wasPlaying, completion] {
        auto self = weak.lock();
        if (self && wasPlaying && self->streamingPlayer_)
            self->streamingPlayer_->play();
        // True only if this player still exists and the preparation has left it with a chain.
        if (completion)
            completion(self && self->musicSystem_);
    });
}

// The member keeps the value for chains to come, and a chain that already exists gets it at once.
// The setters below follow the same pattern, but return early when nothing changes.
void OrvoStreamPlayer::setPreampGainFactor(double factor) {
    preampGainFactor_ = factor;
    if (musicSystem_)
        musicSystem_->qualityConsultant()->setPreampGainFactor(static_cast<float>(factor));
}

void OrvoStreamPlayer::setRequiresDistortionControl(bool value) {
    if (value == requiresDistortionControl_)
        return;
    requiresDistortionControl_ = value;
    if (musicSystem_)
        musicSystem_->qualityConsultant()->setRequiresDistortionControl(value);
}

void OrvoStreamPlayer::setSoftRendering(bool value) {
    if (value == softRendering_)
        return;
    softRendering_ = value;
    if (musicSystem_)
        musicSystem_->setSoftRendering(value);
}

// Without a streaming player, before the first preparation or after stop, the duration and the
// current time are 0 and a seek is ignored.
double OrvoStreamPlayer::duration() const {
    return streamingPlayer_ ? streamingPlayer_->duration() : 0;
}

void OrvoStreamPlayer::seekToTime(double seconds) {
    if (streamingPlayer_)
        streamingPlayer_->seekToTime(seconds);
}

double OrvoStreamPlayer::currentTime() const {
    return streamingPlayer_ ? streamingPlayer_->currentPlaybackTime() : 0;
}

void OrvoStreamPlayer::playbackDidCompleted() {
    updatePlayerStatus(kOrvoPlayerStatusCompleted);
}

void OrvoStreamPlayer::playbackDidEndedWithError(const fnd::Error& error) {
    updatePlayerStatus(kOrvoPlayerStatusFailed, OrvoPlayerInfo{{kOrvoPlayerErrorKey, error}});
}

// Turns the streaming player's states into this player's own. status_ is set before the owner is
// told, so an owner that asks from inside the report sees the new state.
void OrvoStreamPlayer::playerStateDidChanged(int64_t status) {
    // Locked once for the whole call, so the owner stays alive until the last call made on it
    // here.
    auto delegate = streamDelegate();
    switch (status) {
    case LTAudioStreamingPlayer::Prepared:
        // Only the member changes. The owner hears Ready when the chain has been prepared, in
        // connectAudioNode's callback.
        status_ = kOrvoPlayerStatusReady;
        break;
    case LTAudioStreamingPlayer::Buffering:
        status_ = kOrvoPlayerStatusBuffering;
        updatePlayerStatus(kOrvoPlayerStatusBuffering);
        if (delegate)
            delegate->showProgress();
        break;
    case LTAudioStreamingPlayer::Playing:
        status_ = kOrvoPlayerStatusPlaying;
        updatePlayerStatus(kOrvoPlayerStatusPlaying);
        if (delegate)
            delegate->stopProgress();
        break;
    case LTAudioStreamingPlayer::Paused:
        status_ = kOrvoPlayerStatusPaused;
        updatePlayerStatus(kOrvoPlayerStatusPaused);
        if (delegate)
            delegate->stopProgress();
        break;
    case LTAudioStreamingPlayer::Ended:
        // No report here either: Completed is sent by playbackDidCompleted. This case only records
        // the state and ends the progress display.
        status_ = kOrvoPlayerStatusCompleted;
        if (delegate)
            delegate->stopProgress();
        break;
    default: {
        status_ = kOrvoPlayerStatusFailed;
        // A network error gets its own domain and message, and other codes count as playback
        // failures. Without a streaming player the code is 0.
        const int64_t code = streamingPlayer_ ? streamingPlayer_->streamErrorCode() : 0;
        const bool network = code == LTAudioStreamingPlayer::NetworkError;
        failureMessage_ = network ? "Network" : "Playback";
        fnd::Error error(network ? kNetworkFailureDomain : kStreamFailureDomain, code);
        if (delegate)
            delegate->handlePlaybackError(error);
        // The owner's status follows the failure too, with the error where every player puts it.
        playbackDidEndedWithError(error);
        break;
    }
    }
}

// Entry for the graph engine. The raw nodes and units are wrapped so that connectAudioNode can
// treat both engines alike. A null unit gets an empty component description instead of being
// dereferenced.
void OrvoStreamPlayer::connectNode(au::NodeId sourceNode, au::AudioUnit* sourceUnit,
                                   const au::StreamDescription& sourceDescription, uint32_t sourceBus,
                                   au::NodeId destinationNode, au::AudioUnit* destinationUnit,
                                   const au::StreamDescription& destinationDescription, uint32_t destinationBus,
                                   const std::shared_ptr<au::Graph>& graph, std::function<void()> completion) {
    auto wrap = [](au::NodeId node, au::AudioUnit* unit) {
        auto wrapped =
            std::make_shared<LTAudioGraphEngineNode>(unit ? unit->componentDescription() : au::ComponentDescription{});
        wrapped->setGraphNode(node);
        wrapped->setGraphUnit(unit);
        return wrapped;
    };
    connectAudioNode(wrap(sourceNode, sourceUnit), sourceDescription, sourceBus, wrap(destinationNode, destinationUnit),
                     destinationDescription, destinationBus, LTAudioGraphEngine::initWithAUGraph(graph),
                     std::move(completion));
}

// The same step for the AVAudioEngine side, with engine nodes wrapped instead of graph nodes.
void OrvoStreamPlayer::connectUnit(const std::shared_ptr<au::EngineNode>& source,
                                   const au::StreamDescription& sourceDescription, uint32_t sourceBus,
                                   const std::shared_ptr<au::EngineNode>& destination,
                                   const au::StreamDescription& destinationDescription, uint32_t destinationBus,
                                   const std::shared_ptr<au::Engine>& engine, std::function<void()> completion) {
    connectAudioNode(std::make_shared<LTAVAudioEngineNode>(source, true), sourceDescription, sourceBus,
                     std::make_shared<LTAVAudioEngineNode>(destination, true), destinationDescription, destinationBus,
                     LTAVAudioEngine::initWithAUGraph(engine), std::move(completion));
}

// Builds the chain between the two nodes the streaming player hands over: the source by its output
// bus, the destination by its input bus. An earlier chain is destroyed first, so there is one at a
// time. Mode, engine, gain settings and formats are all set before prepareSystemWithEffects, which
// builds from them.
void OrvoStreamPlayer::connectAudioNode(std::shared_ptr<LTAudioEngineNode> source,
                                        const au::StreamDescription& sourceDescription, uint32_t sourceBus,
                                        std::shared_ptr<LTAudioEngineNode> destinationNode,
                                        const au::StreamDescription& destinationDescription, uint32_t destinationBus,
                                        std::shared_ptr<LTAudioEngine> engine, std::function<void()> completion) {
    sourceUnit_ = OrvoEffect::initWithAudioNodeOutputBusNumber<LTSourceUnit>(std::move(source), sourceBus);
    auto destination =
        OrvoEffect::initWithAudioNodeInputBusNumber<LTOutputUnit>(std::move(destinationNode), destinationBus);
    if (musicSystem_)
        musicSystem_->destroySystem();
    musicSystem_ = std::make_shared<LTDefaultAudioSystem>(sourceUnit_, destination);
    musicSystem_->setSurroundMode(surroundMode_);
    // The flag is derived from the engine's actual type, so it can't disagree with the engine set
    // on the next line.
    musicSystem_->setUseAVAudioEngine(std::dynamic_pointer_cast<LTAVAudioEngine>(engine) != nullptr);
    musicSystem_->setAudioEngine(engine);
    const auto& consultant = musicSystem_->qualityConsultant();
    consultant->setRequiresDistortionControl(requiresDistortionControl_);
    consultant->setPreampGainFactor(static_cast<float>(preampGainFactor_));
    consultant->setSupports3D(false);
    consultant->setUseGlobal(true);
    musicSystem_->setEnableDynamicGainHandling(true);
    musicSystem_->setInputFormatDescription(sourceDescription);
    musicSystem_->setOutputFormatDescription(destinationDescription);
    // The completion stands outside the check on self, so the streaming player that waits for it
    // is released even if this player has gone.
    std::weak_ptr<OrvoStreamPlayer> weak = weak_from_this();
    musicSystem_->prepareSystemWithEffects(effectsList_, [weak, completion](bool) {
        if (auto self = weak.lock())
            self->updatePlayerStatus(kOrvoPlayerStatusReady);
        if (completion)
            completion();
    });
}

// Safe to repeat: stop and the destructor both call it, and the second call finds no chain. The
// chain is told to shut down before the pointer is dropped, since others may still share it.
void OrvoStreamPlayer::destroyProcessor() {
    if (musicSystem_) {
        musicSystem_->destroySystem();
        musicSystem_.reset();
    }
}
