#pragma once

#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"
#include "engine/chain/OrvoStreamPlayerDelegate.h"
#include "engine/streaming/LTAudioStreamingFilterProcessor.h"
#include "engine/streaming/LTAudioStreamingPlayer.h"
#include "engine/streaming/LTAudioStreamingPlayerDelegate.h"
#include "platform/foundation/Url.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LTAudioEngine;
class LTAudioEngineNode;
class LTDefaultAudioSystem;
class LTSourceUnit;

// The common player interface for network streams (internet radio): a streaming player whose graph carries the
// effect chain between its converter and its output, with the streaming states mapped to player statuses, the
// owner's progress indicator shown while buffering, and stream failures turned into errors. Everything the delegate
// hears comes on the main queue.
class OrvoStreamPlayer : public OrvoPlayerBase<OrvoAudioPlayer>,
                         public LTAudioStreamingPlayerDelegate,
                         public LTAudioStreamingFilterProcessor,
                         public std::enable_shared_from_this<OrvoStreamPlayer> {
public:
    static constexpr const char* kNetworkFailureDomain = "OVNetworkFailure";
    static constexpr const char* kStreamFailureDomain = "Stream";

    // Null without a URL; reports status 1 otherwise (to a delegate set later: none yet).
    static std::shared_ptr<OrvoStreamPlayer> initWithPlayerItemURL(const std::optional<fnd::Url>& url);
    OrvoStreamPlayer();
    ~OrvoStreamPlayer() override;

    // OrvoPlayer / OrvoAudioPlayer.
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
    void setPreampGainFactor(double factor) override;
    void setSoftRendering(bool value) override;
    void setRequiresDistortionControl(bool value) override;
    double duration() const override;
    void seekToTime(double seconds) override;
    double currentTime() const override;
    bool playerWideEffectApplied() const override { return true; }

    void playbackDidCompleted();
    void playbackDidEndedWithError(const fnd::Error& error);
    bool shouldCrossfadeForNextItem() const { return false; }
    void audioPlaybackDidInterupted() { pause(); }
    void audioPlaybackDidInteruptionResumed() { play(); }
    void reloadPlayer() { prepareToPlay(); }
    void updatePlayerStatus(int64_t status, const std::optional<OrvoPlayerInfo>& info = std::nullopt);

    const std::string& failureMessage() const { return failureMessage_; }
    int64_t status() const { return status_; }
    const std::optional<fnd::Url>& playerURL() const { return playerURL_; }
    const std::shared_ptr<LTDefaultAudioSystem>& musicSystem() const { return musicSystem_; }
    // The streaming player, made on first use.
    std::shared_ptr<LTAudioStreamingPlayer> streamingPlayer();
    // Extra TLS anchors for the streams (a test authority).
    void setAdditionalTrustAnchorsPem(std::vector<std::string> anchors) { trustAnchors_ = std::move(anchors); }

    // LTAudioStreamingPlayerDelegate.
    void playerStateDidChanged(int64_t status) override;
    void networkActivityDidBegin() override {}
    void networkActivityDidEnd() override {}

    // LTAudioStreamingFilterProcessor.
    void prepareProcessor() override {}
    void connectNode(au::NodeId sourceNode, au::AudioUnit* sourceUnit, const au::StreamDescription& sourceDescription,
                     uint32_t sourceBus, au::NodeId destinationNode, au::AudioUnit* destinationUnit,
                     const au::StreamDescription& destinationDescription, uint32_t destinationBus,
                     const std::shared_ptr<au::Graph>& graph, std::function<void()> completion) override;
    void connectUnit(const std::shared_ptr<au::EngineNode>& source, const au::StreamDescription& sourceDescription,
                     uint32_t sourceBus, const std::shared_ptr<au::EngineNode>& destination,
                     const au::StreamDescription& destinationDescription, uint32_t destinationBus,
                     const std::shared_ptr<au::Engine>& engine, std::function<void()> completion) override;
    void destroyProcessor() override;

protected:
    bool hasChain() const override { return musicSystem_ != nullptr; }
    // A new streaming player, whose graph gets a new chain in the kept mode; true once that chain exists.
    void updateChainSurroundMode(uint64_t mode, Completion completion) override;
    // Prepares again with the graph, which builds the chain anew; answers true once that is done.
    void reloadChainEffects(Completion completion) override;

private:
    void connectAudioNode(std::shared_ptr<LTAudioEngineNode> source, const au::StreamDescription& sourceDescription,
                          uint32_t sourceBus, std::shared_ptr<LTAudioEngineNode> destination,
                          const au::StreamDescription& destinationDescription, uint32_t destinationBus,
                          std::shared_ptr<LTAudioEngine> engine, std::function<void()> completion);
    void prepareToPlayWithCompletion(std::function<void()> completion);
    void prepareToPlay();
    void setAllEffectsMuted(bool mute);
    std::shared_ptr<OrvoStreamPlayerDelegate> streamDelegate() const;

    std::shared_ptr<LTAudioStreamingPlayer> streamingPlayer_;
    std::vector<std::shared_ptr<OrvoEffect>> effectsList_;
    std::string failureMessage_;
    int64_t status_ = 0;
    bool isPlayRequested_ = false;
    std::shared_ptr<LTSourceUnit> sourceUnit_;
    std::shared_ptr<LTDefaultAudioSystem> musicSystem_;
    std::optional<fnd::Url> playerURL_;
    std::vector<std::string> trustAnchors_;
};
