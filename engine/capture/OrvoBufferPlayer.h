#pragma once

#include "engine/capture/OrvoAudioDataSource.h"
#include "engine/capture/OrvoAudioProvider.h"
#include "engine/capture/RealTimeHandle.h"
#include "engine/chain/LTMusicRenderDelegate.h"
#include "engine/chain/OrvoPlayer.h"

#include <atomic>
#include <memory>

class LTMusicSystem;
class LTOutputUnit;
class OrvoFormatConverter;

// Plays audio its owner computes in memory through the effect chain: the chain's source pulls from this player,
// which asks the provider to fill the buffers.
class OrvoBufferPlayer : public OrvoPlayer,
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
    // Not offered by this player: answers false at once.
    void reloadEffectsWithCompletion(Completion completion) override;
    void updateSurroundMode(uint64_t mode, Completion completion) override;

    // This player has no pre-amplifier or distortion control: these keep 1 and false.
    double preampGainFactor() const override { return 1.0; }
    void setPreampGainFactor(double) override {}
    bool requiresDistortionControl() const override { return false; }
    void setRequiresDistortionControl(bool) override {}

    uint64_t surroundMode() const override { return surroundMode_; }
    void setSurroundMode(uint64_t mode) override { surroundMode_ = mode; }
    bool isPrepared() const override { return isPrepared_; }
    int64_t playerStatus() const override { return playerStatus_; }
    std::shared_ptr<OrvoPlayerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<OrvoPlayerDelegate>& delegate) override { delegate_ = delegate; }
    bool softRendering() const override { return softRendering_; }
    void setSoftRendering(bool value) override;
    float crossfadeDuration() const override { return crossfadeDuration_; }
    void setCrossfadeDuration(float seconds) override { crossfadeDuration_ = seconds; }
    bool enableCrossfade() const override { return enableCrossfade_; }
    void setEnableCrossfade(bool value) override { enableCrossfade_ = value; }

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

private:
    // Stops the render side's use of this player and of the provider; main thread.
    void detachRenderSide();

    std::weak_ptr<OrvoAudioProvider> dataProvider_;
    std::shared_ptr<OrvoAudioProvider> pinnedProvider_;
    RealTimeHandle<OrvoAudioProvider> renderProvider_;
    std::weak_ptr<OrvoPlayerDelegate> delegate_;
    std::shared_ptr<LTMusicSystem> audioSystem_;
    std::shared_ptr<OrvoFormatConverter> sourceUnit_;
    std::shared_ptr<LTOutputUnit> destinationUnit_;
    bool isPrepared_ = false;
    bool softRendering_ = false;
    bool enableCrossfade_ = false;
    float crossfadeDuration_ = 0;
    int64_t playerStatus_ = 0;
    uint64_t surroundMode_ = 0;
};
