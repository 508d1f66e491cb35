#pragma once

#include "engine/capture/OrvoAudioDataSource.h"
#include "engine/capture/OrvoAudioProvider.h"
#include "engine/capture/RealTimeHandle.h"
#include "engine/chain/LTMusicRenderDelegate.h"
#include "engine/chain/OrvoPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"

#include <atomic>
#include <memory>

class LTMusicSystem;
class LTOutputUnit;
class OrvoFormatConverter;

// Plays audio its owner computes in memory through the effect chain: the chain's source pulls from this player,
// which asks the provider to fill the buffers.
class OrvoBufferPlayer : public OrvoPlayerBase<OrvoPlayer>,
                         public OrvoAudioDataSource,
                         public LTMusicRenderDelegate,
                         public std::enable_shared_from_this<OrvoBufferPlayer> {
public:
    // The provider is held weakly, except from preparation to stop: the render thread then uses it, and only the
    // main thread may release it.
    static std::shared_ptr<OrvoBufferPlayer> initWithAudioProvider(const std::shared_ptr<OrvoAudioProvider>& provider);
    explicit OrvoBufferPlayer(std::weak_ptr<OrvoAudioProvider> provider);
    ~OrvoBufferPlayer() override;

    // OrvoPlayer. A second preparation while prepared builds nothing and answers 0.
    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override;
    void play() override;
    void pause() override;
    void stop() override;
    void muteAllEffects() override;
    void unMuteAllEffects() override;
    void muteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void reloadEffects() override;

    // This player has no pre-amplifier or distortion control: these keep 1 and false.
    void setPreampGainFactor(double) override {}
    void setRequiresDistortionControl(bool) override {}
    void setSoftRendering(bool value) override;

    void updatePlayerStatus(int64_t status);

    // OrvoAudioDataSource: the provider fills the buffers; without a provider (gone before preparation, or after
    // stop) nothing is written. // real-time
    int32_t pullData(au::BufferList& buffers, uint32_t frames, const au::TimeStamp& timeStamp) noexcept override;

    // LTMusicRenderDelegate.
    void didPlayAudioData(const au::BufferList&, int64_t) override {}
    void audioPlaybackDidInterupted() override { pause(); }
    void audioPlaybackDidInteruptionResumed() override { play(); }
    void didUpdateSourceMode() override {}

    const std::shared_ptr<LTMusicSystem>& audioSystem() const { return audioSystem_; }
    const std::shared_ptr<OrvoFormatConverter>& sourceUnit() const { return sourceUnit_; }
    const std::shared_ptr<LTOutputUnit>& destinationUnit() const { return destinationUnit_; }

protected:
    // Stop destroys the chain and clears isPrepared: from then on there is none until the next preparation.
    bool hasChain() const override { return audioSystem_ && isPrepared_; }
    void updateChainSurroundMode(uint64_t mode, Completion completion) override;
    // Not offered by this player, chain or no chain: answers false at once.
    void reloadChainEffects(Completion completion) override { completeWithoutChain(completion); }

private:
    // Stops the render side's use of this player and of the provider; main thread.
    void detachRenderSide();

    std::weak_ptr<OrvoAudioProvider> dataProvider_;
    std::shared_ptr<OrvoAudioProvider> pinnedProvider_;
    RealTimeHandle<OrvoAudioProvider> renderProvider_;
    std::shared_ptr<LTMusicSystem> audioSystem_;
    std::shared_ptr<OrvoFormatConverter> sourceUnit_;
    std::shared_ptr<LTOutputUnit> destinationUnit_;
};
