#pragma once

#include "engine/chain/OrvoPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"
#include "platform/foundation/Url.h"

#include <memory>
#include <vector>

class OrvoAVAudioProcessor;
namespace media {
class MediaPlayer;
class PlayerItem;
} // namespace media

// Plays a media item with the media layer's player and routes its sound through the effects: once the item is
// ready, its audio mix gets the processor's tap, which renders every block through a chain before it is played.
// Effect switches are not offered. Main thread only; the item's readiness arrives there.
class OrvoAVPlayer : public OrvoPlayerBase<OrvoPlayer>, public std::enable_shared_from_this<OrvoAVPlayer> {
public:
    static std::shared_ptr<OrvoAVPlayer> initWithPlayerItemURL(const fnd::Url& url);
    ~OrvoAVPlayer() override;

    // A new item for the URL on the same player (status 1); the processor, once made, stays.
    void loadPlayerWithURL(const fnd::Url& url);

    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override;
    void play() override;
    void pause() override;
    void stop() override;
    void muteAllEffects() override {}
    void unMuteAllEffects() override {}
    void muteEffect(const std::shared_ptr<OrvoEffect>&) override {}
    void unMuteEffect(const std::shared_ptr<OrvoEffect>&) override {}
    void reloadEffects() override {}
    void reloadPlayer() {}
    double duration() const;
    void seekToTime(double seconds);
    double currentTime() const;

    const std::shared_ptr<OrvoAVAudioProcessor>& audioProcessor() const { return audioProcessor_; }
    const std::shared_ptr<media::PlayerItem>& playerItem() const { return playerItem_; }

protected:
    // The processor's tap holds the chain, from the item's readiness on. Its chain takes no switches: with it,
    // both calls keep the mode and answer true.
    bool hasChain() const override { return audioProcessor_ != nullptr; }
    void updateChainSurroundMode(uint64_t, Completion completion) override {
        if (completion) {
            completion(true);
        }
    }
    void reloadChainEffects(Completion completion) override {
        if (completion) {
            completion(true);
        }
    }

private:
    OrvoAVPlayer() = default;
    void updatePlayerStatus(int64_t status);
    void itemStatusChanged();

    std::unique_ptr<media::MediaPlayer> player_;
    std::shared_ptr<media::PlayerItem> playerItem_;
    std::shared_ptr<OrvoAVAudioProcessor> audioProcessor_;
    std::vector<std::shared_ptr<OrvoEffect>> effectsList_;
};
