#pragma once

#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"
#include "engine/chain/OrvoPlayerDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ipc {
class Connection;
}

// One item (a file or a radio stream) the music player plays in the player program: it forwards the requests over
// the link to the player and hands the player's reports, which arrive through the player service, to its delegate.
//
// The effects cross by value: the list given to prepare goes with it, and again after every mute, un-mute and
// reload. Completions are answered by the player's didPrepareWithStatus:. Once the player has prepared the item,
// the surround mode is kept here and its completion called with success, since the player's chains are stereo.
//
// Once the link has died (a request failed or timed out, or the service saw the connection end) the item reports
// status 7 once and drops every later request; a prepare or replace then completes at once with a non-zero status,
// as one the player refused does.
//
// Threads: main thread only.
class OVFilePlayerProcess : public OrvoPlayerBase<OrvoAudioPlayer>,
                            public std::enable_shared_from_this<OVFilePlayerProcess> {
public:
    static constexpr uint64_t kFileType = 0;
    static constexpr uint64_t kRadioType = 1;
    // The status a prepare or replace completes with when the link is gone, or when the player refused it.
    static constexpr int32_t kLinkLostStatus = -1;
    static constexpr int32_t kRefusedStatus = -50;

    // Null for an empty URL; status 1 otherwise (no delegate hears it yet).
    static std::shared_ptr<OVFilePlayerProcess> initWithPlayerItemURL(const fnd::Url& url);
    static std::shared_ptr<OVFilePlayerProcess> initWithRadioPlayerItemURL(const fnd::Url& url);
    OVFilePlayerProcess(fnd::Url url, uint64_t type);

    const std::shared_ptr<ipc::Connection>& daemonProxy() const { return daemonProxy_; }
    void setDaemonProxy(std::shared_ptr<ipc::Connection> proxy) { daemonProxy_ = std::move(proxy); }
    void setRequestTimeout(double seconds) { requestTimeout_ = seconds; }
    uint64_t type() const { return type_; }
    const fnd::Url& playerURL() const { return playerURL_; }
    bool isLinkLost() const { return linkLost_; }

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
    double duration() const override;
    void seekToTime(double seconds) override;
    double currentTime() const override;
    bool playerWideEffectApplied() const override { return true; }

    // ---- The player's reports.
    void didPrepareWithStatus(int32_t status);
    void playerStatusDidChange(int32_t status);
    void handlePlaybackError(const fnd::Error& error);
    void showProgress();
    void stopProgress();
    // The link to the player ended.
    void daemonDidDie();

    void updatePlayerStatus(int64_t status);

protected:
    // The player's chain for this item: from its prepare on, while the link stands.
    bool hasChain() const override { return isPrepared_ && !linkLost_; }
    void updateChainSurroundMode(uint64_t mode, Completion completion) override;
    void reloadChainEffects(Completion completion) override;

private:
    // A round trip to the player; nullopt once the link is lost (and the failure that loses it).
    std::optional<fnd::Value> send(const char* selector, fnd::Array arguments = {}) const;
    void sendEffects();
    void linkLost() const;
    void failPending(StatusCompletion completion);

    fnd::Url playerURL_;
    // The URL a replace asked for, the item's own once the player prepared it.
    std::optional<fnd::Url> pendingURL_;
    uint64_t type_;
    double requestTimeout_ = 2.0;
    std::shared_ptr<ipc::Connection> daemonProxy_;
    StatusCompletion prepareCompletion_;
    std::vector<std::shared_ptr<OrvoEffect>> effects_;
    mutable bool linkLost_ = false;
};
