#pragma once

#include "engine/chain/OrvoPlayer.h"
#include "engine/chain/OrvoPlayerDelegate.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// What every player keeps alike: the settings of OrvoPlayer as plain fields, the status and the delegate, and one
// rule for the calls that answer through a completion. Until the player has a chain, updateSurroundMode and
// reloadEffectsWithCompletion complete at once with false and build, rebuild or report nothing (the surround mode
// is still kept, as a setting, for the chain the next preparation builds); an owner waiting on the answer never
// waits for ever, and no player claims a success it did not have. Once a chain exists, the player's own hooks
// answer.
//
// Interface is OrvoPlayer or one of its interfaces (OrvoAudioPlayer). Header only, so that the high-resolution
// plug-in, which links nothing of the program, can build on it too. Main thread, except playerStatus(), which the
// system-wide player also reads on its audio threads.
template <class Interface> class OrvoPlayerBase : public Interface {
    static_assert(std::is_base_of_v<OrvoPlayer, Interface>, "a player base answers OrvoPlayer");

public:
    using Completion = typename Interface::Completion;

    void updateSurroundMode(uint64_t mode, Completion completion) final {
        surroundMode_ = mode;
        if (!hasChain()) {
            completeWithoutChain(completion);
            return;
        }
        updateChainSurroundMode(mode, std::move(completion));
    }
    void reloadEffectsWithCompletion(Completion completion) final {
        if (!hasChain()) {
            completeWithoutChain(completion);
            return;
        }
        reloadChainEffects(std::move(completion));
    }

    // Plain settings; a player whose chain takes one overrides its setter to pass it on.
    double preampGainFactor() const override { return preampGainFactor_; }
    void setPreampGainFactor(double factor) override { preampGainFactor_ = factor; }
    uint64_t surroundMode() const override { return surroundMode_; }
    void setSurroundMode(uint64_t mode) override { surroundMode_ = mode; }
    bool isPrepared() const override { return isPrepared_; }
    int64_t playerStatus() const override { return playerStatus_.load(); }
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

protected:
    // Whether a chain exists that the calls with a completion can act on.
    virtual bool hasChain() const = 0;
    // With a chain: the mode (already kept) for the chain; the completion is called once.
    virtual void updateChainSurroundMode(uint64_t mode, Completion completion) = 0;
    // With a chain: the reload; the completion is called once.
    virtual void reloadChainEffects(Completion completion) = 0;

    static void completeWithoutChain(const Completion& completion) {
        if (completion) {
            completion(false);
        }
    }

    // Keeps the status and tells the delegate, if there is one still.
    void reportPlayerStatus(int64_t status, const std::optional<OrvoPlayerInfo>& info = std::nullopt) {
        playerStatus_.store(status);
        if (auto delegate = delegate_.lock()) {
            delegate->playerStatusDidChange(status, info);
        }
    }

    std::atomic<int64_t> playerStatus_{0};
    bool isPrepared_ = false;
    bool softRendering_ = false;
    bool requiresDistortionControl_ = false;
    bool enableCrossfade_ = false;
    float crossfadeDuration_ = 0;
    double preampGainFactor_ = 1.0;
    uint64_t surroundMode_ = 0;
    std::weak_ptr<OrvoPlayerDelegate> delegate_;
};
