#pragma once

#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"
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
class OrvoBackgroundFilePlayer : public OrvoPlayerBase<OrvoAudioPlayer>,
                                 public OrvoPlayerDelegate,
                                 public std::enable_shared_from_this<OrvoBackgroundFilePlayer> {
public:
    // The status a file that cannot be opened completes with.
    static constexpr int32_t kUnreadableFileStatus = -43;

    OrvoBackgroundFilePlayer();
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
    void reloadPlayer();
    double duration() const override;
    void seekToTime(double seconds) override;
    double currentTime() const override;
    bool playerWideEffectApplied() const override { return true; }

    void setSoftRendering(bool value) override;
    void setRequiresDistortionControl(bool value) override;
    void setCrossfadeDuration(float seconds) override;
    void setEnableCrossfade(bool value) override;

    // ---- OrvoPlayerDelegate, for the engine's player underneath.
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) override;
    void playbackDidCompleted() override;

    // The engine's player of the current chain; null before the first prepare. For tests.
    const std::shared_ptr<OrvoFilePlayer>& filePlayer() const { return filePlayer_; }

protected:
    // The engine's player of a prepared file.
    bool hasChain() const override { return filePlayer_ && isPrepared_; }
    // The mode is kept; the player's chains are stereo, so they need no rebuild.
    void updateChainSurroundMode(uint64_t mode, Completion completion) override;
    void reloadChainEffects(Completion completion) override;

private:
    void updatePlayerStatus(int64_t status);
    void dropFilePlayer();
    StatusCompletion finishing(StatusCompletion completion, const fnd::Url& url);

    fnd::Url playerURL_;
    std::vector<std::shared_ptr<OrvoEffect>> effects_;
    // The effects the current chain was built with.
    std::vector<std::shared_ptr<OrvoEffect>> chainEffects_;
    std::shared_ptr<OrvoFilePlayer> filePlayer_;
};
