#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class OrvoEffect;
class OrvoPlayerDelegate;

// What every player answers, so that its owners address them alike: playback, and the effects of its chain. All
// calls come from the main queue.
class OrvoPlayer {
public:
    using StatusCompletion = std::function<void(int32_t status)>;
    using Completion = std::function<void(bool success)>;

    virtual ~OrvoPlayer() = default;

    // Builds the chain with these effects in order; the block gets 0 when ready (the system-wide player reports
    // a non-zero status when it cannot play).
    virtual void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                    StatusCompletion completion) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

    virtual void muteAllEffects() = 0;
    virtual void unMuteAllEffects() = 0;
    virtual void muteEffect(const std::shared_ptr<OrvoEffect>& effect) = 0;
    virtual void unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) = 0;
    virtual void reloadEffects() = 0;
    virtual void reloadEffectsWithCompletion(Completion completion) = 0;
    // Stores the mode and rebuilds the chain for stereo or multichannel (1).
    virtual void updateSurroundMode(uint64_t mode, Completion completion) = 0;

    // The pre-amplifier factor of the chain's quality consultant.
    virtual double preampGainFactor() const = 0;
    virtual void setPreampGainFactor(double factor) = 0;
    virtual uint64_t surroundMode() const = 0;
    virtual void setSurroundMode(uint64_t mode) = 0;
    virtual bool isPrepared() const = 0;
    virtual int64_t playerStatus() const = 0;
    virtual std::shared_ptr<OrvoPlayerDelegate> delegate() const = 0;
    // Held weakly.
    virtual void setDelegate(const std::shared_ptr<OrvoPlayerDelegate>& delegate) = 0;
    virtual bool softRendering() const = 0;
    virtual void setSoftRendering(bool value) = 0;
    virtual bool requiresDistortionControl() const = 0;
    virtual void setRequiresDistortionControl(bool value) = 0;
    virtual float crossfadeDuration() const = 0;
    virtual void setCrossfadeDuration(float seconds) = 0;
    virtual bool enableCrossfade() const = 0;
    virtual void setEnableCrossfade(bool value) = 0;

    // Optional: passed to the quality consultant by the players that have one.
    virtual void setSystemAudioProfile(int64_t /*profile*/) {}
    virtual void setDeviceProfile(int64_t /*profile*/) {}
    // Optional: the kind of content the player carries.
    virtual uint64_t audioContentSourceType() const { return 0; }
};
