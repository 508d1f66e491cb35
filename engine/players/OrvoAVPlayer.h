#pragma once

#include "engine/chain/OrvoPlayer.h"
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
class OrvoAVPlayer : public OrvoPlayer, public std::enable_shared_from_this<OrvoAVPlayer> {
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
    void reloadEffectsWithCompletion(Completion completion) override {
        if (completion) {
            completion(true);
        }
    }
    void reloadPlayer() {}
    void updateSurroundMode(uint64_t mode, Completion completion) override {
        surroundMode_ = mode;
        if (completion) {
            completion(true);
        }
    }
    double duration() const;
    void seekToTime(double seconds);
    double currentTime() const;

    double preampGainFactor() const override { return preampGainFactor_; }
    void setPreampGainFactor(double factor) override { preampGainFactor_ = factor; }
    uint64_t surroundMode() const override { return surroundMode_; }
    void setSurroundMode(uint64_t mode) override { surroundMode_ = mode; }
    bool isPrepared() const override { return isPrepared_; }
    int64_t playerStatus() const override { return playerStatus_; }
    std::shared_ptr<OrvoPlayerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<OrvoPlayerDelegate>& delegate) override { delegate_ = delegate; }
    bool softRendering() const override { return softRendering_; }
    void setSoftRendering(bool value) override { softRendering_ = value; }
    bool requiresDistortionControl() const override { return requiresDistortionControl_; }
    void setRequiresDistortionControl(bool value) override { requiresDistortionControl_ = value; }
    float crossfadeDuration() const override { return crossfadeDuration_; }
    void setCrossfadeDuration(float seconds) override { crossfadeDuration_ = seconds; }
    bool enableCrossfade() const override { return enableCrossfade_; }
    void setEnableCrossfade(bool value) override { enableCrossfade_ = value; }

    const std::shared_ptr<OrvoAVAudioProcessor>& audioProcessor() const { return audioProcessor_; }
    const std::shared_ptr<media::PlayerItem>& playerItem() const { return playerItem_; }

private:
    OrvoAVPlayer() = default;
    void updatePlayerStatus(int64_t status);
    void itemStatusChanged();

    std::unique_ptr<media::MediaPlayer> player_;
    std::shared_ptr<media::PlayerItem> playerItem_;
    std::shared_ptr<OrvoAVAudioProcessor> audioProcessor_;
    std::vector<std::shared_ptr<OrvoEffect>> effectsList_;
    int64_t playerStatus_ = 1;
    bool isPrepared_ = false;
    bool softRendering_ = false;
    bool requiresDistortionControl_ = false;
    bool enableCrossfade_ = false;
    float crossfadeDuration_ = 0;
    double preampGainFactor_ = 1.0;
    uint64_t surroundMode_ = 0;
    std::weak_ptr<OrvoPlayerDelegate> delegate_;
};
