#pragma once

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/units/OVUnitRenderDelegate.h"

#include <atomic>
#include <memory>

class LTMusicRenderDelegate;
class LTSourceUnit;

// The chain every player uses: a processing chain that forwards its destination unit's render reports and its
// units' notices to a render delegate, and gives the chain simple start, pause and resume operations.
class LTMusicSystem : public LTDefaultAudioSystem, public OVUnitRenderDelegate {
public:
    using LTDefaultAudioSystem::LTDefaultAudioSystem;
    static std::shared_ptr<LTMusicSystem> initWithSourceUnit(std::shared_ptr<OrvoEffect> sourceUnit,
                                                             std::shared_ptr<OrvoEffect> destinationUnit);
    // The player unit as source and a new output unit as destination, the engine made and dynamic gain handling on;
    // null without a unit.
    static std::shared_ptr<LTMusicSystem> initWithPlayerUnit(std::shared_ptr<LTSourceUnit> playerUnit);
    ~LTMusicSystem() override;

    std::shared_ptr<LTMusicRenderDelegate> renderDelegate() const { return renderDelegate_.lock(); }
    // With a delegate the system becomes the destination unit's delegate; with none it detaches from it, and the
    // render reports stop. Clear it before the delegate goes away.
    void setRenderDelegate(const std::shared_ptr<LTMusicRenderDelegate>& delegate);
    void setSourceUnitDelegate(const std::shared_ptr<OVUnitRenderDelegate>& delegate);
    // Gives the delegate to the first effect of the chain that supports 3D.
    void set3DEffectDelegate(const std::shared_ptr<OVUnitRenderDelegate>& delegate);

    // True when the engine runs (already, or once prepared and started).
    bool start();
    void pause();
    void resume();

    // Called by whatever observes interruptions of playback.
    void lt_playbackInterupted();
    void lt_playbackInteruptionResumed();

    bool isHeadphoneConnected() const { return isHeadphoneConnected_; }
    void setIsHeadphoneConnected(bool value) { isHeadphoneConnected_ = value; }

    // OVUnitRenderDelegate: the units' notices, forwarded.
    void didRenderAudio(const au::BufferList& buffers, int64_t numberOfFrames) override;
    void didPlaybackInteruptedDueToError() override;
    void didUpdateSourceMode() override;

private:
    std::weak_ptr<LTMusicRenderDelegate> renderDelegate_;
    // The delegate as the render thread sees it.
    std::atomic<LTMusicRenderDelegate*> renderThreadDelegate_{nullptr};
    bool isHeadphoneConnected_ = false;
};
