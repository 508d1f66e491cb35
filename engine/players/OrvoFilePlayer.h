#pragma once

#include "engine/chain/LTMusicRenderDelegate.h"
#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"
#include "engine/players/LTPlayerUnit.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LTMusicSystem;
class LTOutputUnit;

// Plays one local file at a time through the effect chain: a player unit as source, the effects, and a player
// output (44.1 kHz) as destination, held by a music system. The next file reuses the chain and loads into the
// player unit; a six-channel file rebuilds the chain (on the engine object unless it is a "wav") and follows the
// output device's nominal sample rate. Every channel of a file is heard: with a 3D surround in the line a file of
// more than two channels is handed to it at its own width and layout; otherwise the chain runs at the device's
// width and the file units fold the file down onto it (onto the front pair of the virtual device, whose system-wide
// path takes a stereo source). Reports of the units become player statuses for the
// delegate.
//
// Threads: main queue only; the reports of the units and the device listener arrive there.
class OrvoFilePlayer : public OrvoPlayerBase<OrvoAudioPlayer>,
                       public LTPlayerUnitDelegate,
                       public LTMusicRenderDelegate,
                       public std::enable_shared_from_this<OrvoFilePlayer> {
public:
    // Seconds a nominal-rate change is given to settle before playback restarts.
    static constexpr double kSampleRateRestartDelay = 1.0;

    // Null for an empty URL.
    static std::shared_ptr<OrvoFilePlayer> initWithPlayerItemURL(const fnd::Url& url);
    explicit OrvoFilePlayer(fnd::Url url);
    ~OrvoFilePlayer() override;

    // ---- OrvoAudioPlayer.
    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override;
    // An unreadable file completes with a non-zero status and reports status 7; the current file plays on.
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

    void setPreampGainFactor(double factor) override;
    void setSoftRendering(bool value) override;
    void setRequiresDistortionControl(bool value) override;
    void setCrossfadeDuration(float seconds) override;
    void setEnableCrossfade(bool value) override;
    void setSystemAudioProfile(int64_t profile) override;
    void setDeviceProfile(int64_t profile) override;

    // ---- LTPlayerUnitDelegate.
    void playbackDidCompleted() override;
    void playbackDidEndedWithError(int32_t status) override;
    bool shouldCrossfadeForNextItem() override { return true; }

    // ---- LTMusicRenderDelegate.
    void didPlayAudioData(const au::BufferList&, int64_t) override {}
    void audioPlaybackDidInterupted() override { pause(); }
    void audioPlaybackDidInteruptionResumed() override { play(); }
    void didUpdateSourceMode() override {}

    // ---- Files and devices.
    // Channels of the file's processing format; 0 when it cannot be opened.
    static uint32_t getChannelsCount(const fnd::Url& url);
    static hal::ObjectID getOutputDevice();
    // Output channels of the device; 0 for device 0 or when it cannot say.
    static uint32_t getChannelCountForDevice(hal::ObjectID device);
    static uint32_t getOutputDeviceChannelCount();
    // The product's virtual device, on which the system-wide path takes the player's sound in.
    static bool isVirtualDevice(hal::ObjectID device);
    // Channel label (as a decimal string) → the default output device's channel that carries it.
    static std::map<std::string, int> generateAudioChannelLayoutForDevice();
    void readOutputDeviceId();
    void addDeviceSpecificCallbacks();
    void addSampleRateChangeListeners(hal::ObjectID device);
    void removeSampleRateChangeListeners(hal::ObjectID device);

    bool useAVAudioEngine() const;
    const fnd::Url& playerURL() const { return playerURL_; }
    const std::shared_ptr<LTPlayerUnit>& playerUnit() const { return playerUnit_; }
    const std::shared_ptr<LTMusicSystem>& musicSystem() const { return musicSystem_; }
    const std::shared_ptr<LTOutputUnit>& outputUnit() const { return outputUnit_; }
    hal::ObjectID outputDeviceId() const { return outputDeviceId_; }
    // How many times a chain has been built; a test sees a reuse as no change.
    int chainBuilds() const { return chainBuilds_; }

protected:
    bool hasChain() const override { return musicSystem_ != nullptr; }
    // The chain rebuilds for the mode; a later rebuild of the chain uses it too.
    void updateChainSurroundMode(uint64_t mode, Completion completion) override;
    // Answers true once the reload is under way; a chain not (yet) prepared is left as it is.
    void reloadChainEffects(Completion completion) override;

private:
    void updatePlayerStatus(int64_t status);
    void tearDownChain();
    void buildChain(uint32_t channels, StatusCompletion completion);
    // The file's channel count when the chain hands the file to a 3D surround in its line (a file of more than two
    // channels), else 0: the chain then runs at the device's width and the file is folded down onto it.
    uint32_t channelsHandedTo3D(uint32_t channels) const;
    // The chain's width and layout, and the channel labels of the file units' output, for the current file.
    void shapeChain(uint32_t channels);
    // A new chain for the current file, playing on from where the old one was, in the status it had.
    void rebuildChain();
    // The pause-and-restore steps around an effect switch.
    void switchEffects(const std::function<void(LTMusicSystem&)>& operation);
    void restoreAfterReload(bool wasPlaying, bool wasPaused, bool reloadAgain);

    fnd::Url playerURL_;
    hal::ObjectID outputDeviceId_ = 0;
    // The device the chain's output unit was bound to when the chain was built.
    hal::ObjectID chainDevice_ = 0;
    std::vector<std::shared_ptr<OrvoEffect>> effects_;
    hal::PropertyListenerBlock sampleRateListenerBlock_;
    // The device the listener is registered on.
    hal::ObjectID listenerDevice_ = 0;
    int64_t systemProfile_ = 0;
    int64_t outputdeviceProfile_ = 0;
    std::shared_ptr<LTPlayerUnit> playerUnit_;
    std::shared_ptr<LTOutputUnit> outputUnit_;
    std::shared_ptr<LTMusicSystem> musicSystem_;
    int chainBuilds_ = 0;
    // Channels of the file the chain was built for, and the width it hands the 3D surround (0: the device's).
    uint32_t fileChannels_ = 0;
    uint32_t handedChannels_ = 0;
};
