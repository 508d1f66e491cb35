#pragma once

#include "app/director/OrvoMediaPlayer.h"
#include "engine/chain/OrvoAudioPlayer.h"

#include <memory>
#include <vector>

namespace directortest {

// An engine player for the music player that records what it is handed and prepares at once with `status`.
class FakeAudioPlayer : public OrvoAudioPlayer {
public:
    explicit FakeAudioPlayer(fnd::Url item) : item(std::move(item)) {}

    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override {
        chain = effects;
        prepared_ = status == 0;
        completion(status);
    }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    void stop() override {
        playing = false;
        stopped = true;
    }
    void muteAllEffects() override { ++muteAllCalls; }
    void unMuteAllEffects() override {}
    void muteEffect(const std::shared_ptr<OrvoEffect>&) override {}
    void unMuteEffect(const std::shared_ptr<OrvoEffect>&) override {}
    void reloadEffects() override { ++reloads; }
    void reloadEffectsWithCompletion(Completion completion) override {
        ++reloads;
        completion(true);
    }
    void updateSurroundMode(uint64_t mode, Completion completion) override {
        surround = mode;
        completion(true);
    }
    double preampGainFactor() const override { return preamp; }
    void setPreampGainFactor(double factor) override { preamp = factor; }
    uint64_t surroundMode() const override { return surround; }
    void setSurroundMode(uint64_t mode) override { surround = mode; }
    bool isPrepared() const override { return prepared_; }
    int64_t playerStatus() const override { return playing ? 4 : 1; }
    std::shared_ptr<OrvoPlayerDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OrvoPlayerDelegate>&) override {}
    bool softRendering() const override { return soft; }
    void setSoftRendering(bool value) override { soft = value; }
    bool requiresDistortionControl() const override { return distortionControl; }
    void setRequiresDistortionControl(bool value) override {
        distortionControl = value;
        ++distortionCalls;
    }
    float crossfadeDuration() const override { return 0.0f; }
    void setCrossfadeDuration(float) override {}
    bool enableCrossfade() const override { return false; }
    void setEnableCrossfade(bool) override {}
    void replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) override {
        item = url;
        completion(status);
    }
    double duration() const override { return 0.0; }
    void seekToTime(double) override {}
    double currentTime() const override { return 0.0; }
    bool playerWideEffectApplied() const override { return true; }

    fnd::Url item;
    int32_t status = 0;
    std::vector<std::shared_ptr<OrvoEffect>> chain;
    bool playing = false;
    bool stopped = false;
    int muteAllCalls = 0;
    int reloads = 0;
    int distortionCalls = 0;
    double preamp = 0.0;
    uint64_t surround = 0;
    bool soft = false;
    bool distortionControl = false;

private:
    bool prepared_ = false;
};

// Gives the music player FakeAudioPlayers and keeps every one it made.
struct FakeAudioPlayerFactory {
    std::vector<std::shared_ptr<FakeAudioPlayer>> made;

    OrvoMediaPlayer::EngineFactory factory() {
        return [this](const fnd::Url& item) {
            auto player = std::make_shared<FakeAudioPlayer>(item);
            made.push_back(player);
            return player;
        };
    }
};

} // namespace directortest
