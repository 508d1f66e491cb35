#pragma once

#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerDelegate.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <memory>
#include <vector>

class OrvoFilePlayer;

// The player program's file player: one local file at a time through the owner's effects, on the engine's file
// player, which builds the chain (player unit, effects, player output on the default device), keeps it for the
// next file of the same effects and follows the device's rate for six-channel files.
//
// Unlike the engine's player it is made once without a file and told each file before it is prepared; an effect
// list other than the one the chain holds builds a new chain. The pre-amplifier factor takes effect when a chain
// is next built. Prepare and replace complete with the real status: a file that cannot be opened gives a non-zero
// status and status 7, and a replace that fails keeps the current file.
//
// Threads: main thread only; the engine's reports arrive there.
class OrvoBackgroundFilePlayer : public OrvoAudioPlayer,
                                 public OrvoPlayerDelegate,
                                 public std::enable_shared_from_this<OrvoBackgroundFilePlayer> {
public:
    // The status a file that cannot be opened completes with.
    static constexpr int32_t kUnreadableFileStatus = -43;

    OrvoBackgroundFilePlayer() = default;
    ~OrvoBackgroundFilePlayer() override;

    // Records the file the next prepare plays; nothing else.
    void loadPlayerItemURL(const fnd::Url& url) { playerURL_ = url; }
    const fnd::Url& playerURL() const { return playerURL_; }

    // ---- OrvoAudioPlayer.
    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override;
    void replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) override;
    void play() override;
    void pause() override;
    void stop() override;
    void muteAllEffects() override;
    void unMuteAllEffects() override;
    void muteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void reloadEffects() override;
    void reloadEffectsWithCompletion(Completion completion) override;
    void reloadPlayer();
    // The mode is kept; the player's chains are stereo.
    void updateSurroundMode(uint64_t mode, Completion completion) override;
    double duration() const override;
    void seekToTime(double seconds) override;
    double currentTime() const override;
    bool playerWideEffectApplied() const override { return true; }

    double preampGainFactor() const override { return preampGainFactor_; }
    void setPreampGainFactor(double factor) override { preampGainFactor_ = factor; }
    uint64_t surroundMode() const override { return surroundMode_; }
    void setSurroundMode(uint64_t mode) override { surroundMode_ = mode; }
    bool isPrepared() const override { return isPrepared_; }
    int64_t playerStatus() const override { return playerStatus_; }
    std::shared_ptr<OrvoPlayerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<OrvoPlayerDelegate>& delegate) override { delegate_ = delegate; }
    bool softRendering() const override { return softRendering_; }
    void setSoftRendering(bool value) override;
    bool requiresDistortionControl() const override { return requiresDistortionControl_; }
    void setRequiresDistortionControl(bool value) override;
    float crossfadeDuration() const override { return crossfadeDuration_; }
    void setCrossfadeDuration(float seconds) override;
    bool enableCrossfade() const override { return enableCrossfade_; }
    void setEnableCrossfade(bool value) override;

    // ---- OrvoPlayerDelegate, for the engine's player underneath.
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) override;
    void playbackDidCompleted() override;

    // The engine's player of the current chain; null before the first prepare. For tests.
    const std::shared_ptr<OrvoFilePlayer>& filePlayer() const { return filePlayer_; }

private:
    void updatePlayerStatus(int64_t status);
    void dropFilePlayer();
    StatusCompletion finishing(StatusCompletion completion, const fnd::Url& url);

    fnd::Url playerURL_;
    int64_t playerStatus_ = 1;
    bool isPrepared_ = false;
    bool softRendering_ = false;
    bool requiresDistortionControl_ = false;
    bool enableCrossfade_ = false;
    float crossfadeDuration_ = 0;
    double preampGainFactor_ = 1.0;
    uint64_t surroundMode_ = 0;
    std::weak_ptr<OrvoPlayerDelegate> delegate_;
    std::vector<std::shared_ptr<OrvoEffect>> effects_;
    // The effects the current chain was built with.
    std::vector<std::shared_ptr<OrvoEffect>> chainEffects_;
    std::shared_ptr<OrvoFilePlayer> filePlayer_;
};
