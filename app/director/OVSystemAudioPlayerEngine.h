/*
 * Declares the OVPlaythroughEngine that plays real sound, as opposed to the scripted ones that
 * tests use. An object normally comes from make, which fits the factory type that the system-wide
 * player takes, and it is then driven purely through the interface: callbacks and settings go in,
 * prepareWithEffects and play start it, and stop ends its single use. Its only state is the shared
 * pointer to the engine's player.
 */
#pragma once

#include "app/director/OVPlaythroughEngine.h"

#include <memory>

// A forward declaration is enough because the header only holds and returns shared pointers to
// this type. Code that calls methods on the result of player() has to include the engine's header
// itself.
class OrvoSystemAudioPlayer;

// The system-wide player's engine object over the engine's system audio player.
class OVSystemAudioPlayerEngine : public OVPlaythroughEngine {
public:
    // The factory the player uses unless given another; none when the engine cannot be made.
    static std::shared_ptr<OVPlaythroughEngine> make(hal::ObjectID captureDevice, hal::ObjectID outputDevice,
                                                     bool useTapInput, bool useSharedMemoryApproach);

    // For a player that already exists and is not null. Being explicit, it keeps a player pointer
    // from turning into an engine object unnoticed.
    explicit OVSystemAudioPlayerEngine(std::shared_ptr<OrvoSystemAudioPlayer> player);
    ~OVSystemAudioPlayerEngine() override;

    // The reference points at this object's own member and is valid only as long as the object is.
    // Copy the pointer to keep the player longer; calls made through it act on the same player as
    // the methods below.
    const std::shared_ptr<OrvoSystemAudioPlayer>& player() const { return player_; }

    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override;
    void play() override;
    void stop() override;
    int64_t playerStatus() const override;
    // The base class has a default for this one that returns 0, so removing the override would
    // still compile, but the layout would then read as unknown even for stereo, which should give
    // 2.
    uint64_t audioContentSourceType() const override;
    double silenceDuration() const override;
    std::optional<fnd::Value> getAudioProcessInfo() const override;
    void updateAudioProcessInfo(const fnd::Value& info) override;
    std::optional<std::vector<hal::ObjectID>> ordereredAudioProcessList() const override;

    void muteAllEffects() override;
    void muteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void reloadEffects() override;
    void reloadEffectsWithCompletion(Completion completion) override;
    void updateSurroundMode(uint64_t mode, Completion completion) override;
    void updateEffectStates(const LTEffectStateBatch& batch, Completion completion) override;
    void setChannelLayout(const std::shared_ptr<OrvoEffect>& effect, float layout) override;

    void setTestConfigInfo(const fnd::Value& info) override;
    void setPreampGainFactor(double factor) override;
    void setSurroundMode(uint64_t mode) override;
    void setEnableBluetoothSyncFix(bool value) override;
    void setMaxChannelsSupported(int32_t count) override;
    void setSilenceDurationTolerance(float seconds) override;
    void setEnable5_1OutptudevicePlayback(bool value) override;
    void setEnableStereoPlaybackAs5_1(bool value) override;
    void setDeviceProfile(int64_t profile) override;
    void setSystemAudioProfile(int64_t profile) override;
    bool useSystemVolumeFactor() const override;
    void setUseSystemVolumeFactor(bool value) override;
    void setSystemVolumeFactor(double value) override;
    void setRequiresDistortionControl(bool value) override;
    void setUseOutputDeviceRate(bool value) override;
    void setEnableInterruptionCallback(bool value) override;
    void setSoftRendering(bool value) override;
    void pauseTapInput() override;
    void resumeTapInput() override;

    void informSilentAudio(FlagCallback callback) override;
    void informError(ErrorCallback callback) override;
    void informPlaythroughInterruption(Callback callback) override;
    void informPlaythroughTermination(Callback callback) override;
    void didPlayAudio(BuffersCallback callback) override;
    void registerAudioSourceChangeCallback(Callback callback) override;
    void registerNonSilentAudioSampleCallback(Callback callback) override;

private:
    // Set by the constructor and not replaced by any method, so one object stays with one player,
    // in line with the interface's rule of one engine object per start.
    std::shared_ptr<OrvoSystemAudioPlayer> player_;
};
