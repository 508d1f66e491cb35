/*
 * Connects a processing chain to the player that owns it. Reports travel from the destination unit
 * to this system, which is set as that unit's delegate, and from here to the render delegate.
 * Calls on the render thread reach that delegate through an atomic raw pointer, while the other
 * notices lock a weak one, so both copies must change together. Starting, pausing and resuming are
 * handed to the engine and the base chain.
 */
#include "engine/chain/LTMusicSystem.h"

#include "engine/chain/LTMusicRenderDelegate.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/units/LTUnitType.h"

std::shared_ptr<LTMusicSystem> LTMusicSystem::initWithSourceUnit(std::shared_ptr<OrvoEffect> sourceUnit,
                                                                 std::shared_ptr<OrvoEffect> destinationUnit) {
    return std::make_shared<LTMusicSystem>(std::move(sourceUnit), std::move(destinationUnit));
}

std::shared_ptr<LTMusicSystem> LTMusicSystem::initWithPlayerUnit(std::shared_ptr<LTSourceUnit> playerUnit) {
    if (!playerUnit) {
        return nullptr;
    }
    auto system = std::make_shared<LTMusicSystem>();
    system->setSourceUnit(std::move(playerUnit));
    system->setDestinationUnit(std::make_shared<LTOutputUnit>(kUnitTypeOutput));
    system->createAudioEngine();
    system->setEnableDynamicGainHandling(true);
    return system;
}

LTMusicSystem::~LTMusicSystem() {
    // The destination may outlive the system and must not report to it any more. Our own reference has expired by
    // now; a delegate that is still alive is somebody else's and stays.
    if (destinationUnit() && destinationUnit()->delegate().get() == nullptr) {
        destinationUnit()->setDelegate(nullptr);
    }
}

void LTMusicSystem::setRenderDelegate(const std::shared_ptr<LTMusicRenderDelegate>& delegate) {
    renderDelegate_ = delegate;
    // Stored before the system attaches itself to the destination, so the first forwarded report
    // already finds the new delegate.
    renderThreadDelegate_.store(delegate.get(), std::memory_order_release);
    // With no destination unit the delegate is remembered but not attached, so it has to be set
    // again once there is one.
    if (!destinationUnit()) {
        return;
    }
    if (delegate) {
        // shared_from_this needs the system to be owned by a shared_ptr already, as it is when
        // made by the two init functions.
        auto self = std::static_pointer_cast<LTMusicSystem>(shared_from_this());
        destinationUnit()->setDelegate(std::static_pointer_cast<OVUnitRenderDelegate>(self));
    } else {
        destinationUnit()->setDelegate(nullptr);
    }
}

void LTMusicSystem::setSourceUnitDelegate(const std::shared_ptr<OVUnitRenderDelegate>& delegate) {
    if (sourceUnit()) {
        sourceUnit()->setDelegate(delegate);
    }
}

void LTMusicSystem::set3DEffectDelegate(const std::shared_ptr<OVUnitRenderDelegate>& delegate) {
    for (const auto& effect : effectUnits()) {
        if (effect->supports3D()) {
            effect->setDelegate(delegate);
            return;
        }
    }
}

bool LTMusicSystem::start() {
    if (!audioEngine()) {
        return false;
    }
    // A running engine is not prepared a second time, so repeated calls to start simply return
    // true.
    if (audioEngine()->isRunning()) {
        return true;
    }
    if (audioEngine()->prepare() != au::kNoErr) {
        return false;
    }
    return audioEngine()->startEngine() == au::kNoErr;
}

void LTMusicSystem::pause() {
    pausePlayback();
}

void LTMusicSystem::resume() {
    resumePlayback();
}

void LTMusicSystem::lt_playbackInterupted() {
    // The chain is paused first, so the delegate hears of the interruption with the pause already
    // requested.
    pause();
    if (auto delegate = renderDelegate()) {
        delegate->audioPlaybackDidInterupted();
    }
}

void LTMusicSystem::lt_playbackInteruptionResumed() {
    if (auto delegate = renderDelegate()) {
        delegate->audioPlaybackDidInteruptionResumed();
    }
}

// real-time
void LTMusicSystem::didRenderAudio(const au::BufferList& buffers, int64_t numberOfFrames) {
    if (LTMusicRenderDelegate* delegate = renderThreadDelegate_.load(std::memory_order_acquire)) {
        delegate->didPlayAudioData(buffers, numberOfFrames);
    }
}

// real-time
void LTMusicSystem::didPlaybackInteruptedDueToError() {
    // This is where a report from the destination's clip check arrives; with no delegate set it is
    // dropped.
    if (LTMusicRenderDelegate* delegate = renderThreadDelegate_.load(std::memory_order_acquire)) {
        delegate->audioPlaybackDidInteruptedDuetoError();
    }
}

void LTMusicSystem::didUpdateSourceMode() {
    if (auto delegate = renderDelegate()) {
        delegate->didUpdateSourceMode();
    }
}
