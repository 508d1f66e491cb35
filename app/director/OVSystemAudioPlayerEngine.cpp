/*
 * Lets the system-wide player drive the engine's system audio player through the
 * OVPlaythroughEngine interface. The make function creates the engine's player, settles which
 * sample rate it runs at and wraps it; after that the calls go straight to that one player, which
 * holds the state, so nothing is cached or checked here. Two methods do more or less than forward:
 * getAudioProcessInfo turns a null value into none, and setChannelLayout leaves the player alone.
 * Callbacks and completions are moved on to the player with no change of thread.
 */
#include "app/director/OVSystemAudioPlayerEngine.h"

#include "engine/capture/OrvoSystemAudioPlayer.h"

std::shared_ptr<OVPlaythroughEngine> OVSystemAudioPlayerEngine::make(hal::ObjectID captureDevice,
                                                                     hal::ObjectID outputDevice, bool useTapInput,
                                                                     bool useSharedMemoryApproach) {
    // The two devices and the way of capturing are fixed here for the life of the object; no
    // method below changes them, so a different device takes another call to make.
    auto player =
        OrvoSystemAudioPlayer::initWithInputDevice(captureDevice, outputDevice, useTapInput, useSharedMemoryApproach);
    // Tested before the rate is set, since that call needs a player. The null result is how the
    // factory tells its caller that no engine could be made.
    if (!player) {
        return nullptr;
    }
    // The virtual device runs at its sink's rate, which the desktop start-up gives it. Asked for the output's rate,
    // the device would take it while its sink goes on pacing it at its own, and its frames would be played at the
    // wrong rate (and pitch). The chain runs at the capture rate instead; the output unit converts to the output's.
    player->setUseCaptureDeviceSampleRate(true);
    return std::make_shared<OVSystemAudioPlayerEngine>(std::move(player));
}

// Shares ownership of the player, which must not be null, because the forwarding methods
// dereference it without a test; make returns early to keep that rule. The capture-rate setting is
// made in make and not here, so a player wrapped directly keeps the rate setting it came with.
OVSystemAudioPlayerEngine::OVSystemAudioPlayerEngine(std::shared_ptr<OrvoSystemAudioPlayer> player)
    : player_(std::move(player)) {}

// Gives up this object's share and does not call stop. The player lives on while anyone still
// holds a copy of the pointer that player() hands out.
OVSystemAudioPlayerEngine::~OVSystemAudioPlayerEngine() = default;

void OVSystemAudioPlayerEngine::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                                   StatusCompletion completion) {
    // Returning from here does not mean that the chain is ready, since it prepares on threads of
    // its own. The outcome comes through the completion as the engine's own status number, not
    // translated on the way.
    player_->prepareWithEffects(effects, std::move(completion));
}
void OVSystemAudioPlayerEngine::play() {
    player_->play();
}
void OVSystemAudioPlayerEngine::stop() {
    player_->stop();
}
// The engine's number is returned unmapped, and callers compare it with kPlayingStatus. The
// engine's playing state must therefore stay 4, or a playing engine would never be recognised as
// such.
int64_t OVSystemAudioPlayerEngine::playerStatus() const {
    return player_->playerStatus();
}

uint64_t OVSystemAudioPlayerEngine::audioContentSourceType() const {
    return player_->audioContentSourceType();
}

double OVSystemAudioPlayerEngine::silenceDuration() const {
    return player_->silenceDuration();
}

std::optional<fnd::Value> OVSystemAudioPlayerEngine::getAudioProcessInfo() const {
    fnd::Value info = player_->getAudioProcessInfo();
    // The engine signals missing settings with a null value, while the interface promises an empty
    // optional. Without this step a caller testing the optional would find it filled and take the
    // null for real settings.
    if (info.isNull()) {
        return std::nullopt;
    }
    return info;
}

void OVSystemAudioPlayerEngine::updateAudioProcessInfo(const fnd::Value& info) {
    player_->updateAudioProcessInfo(info);
}

std::optional<std::vector<hal::ObjectID>> OVSystemAudioPlayerEngine::ordereredAudioProcessList() const {
    // Unlike the settings above, the list is returned without a test of its contents, so an empty
    // list is not turned into none here.
    return player_->ordereredAudioProcessList();
}

void OVSystemAudioPlayerEngine::muteAllEffects() {
    player_->muteAllEffects();
}
void OVSystemAudioPlayerEngine::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    player_->muteEffect(effect);
}
void OVSystemAudioPlayerEngine::unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    player_->unMuteEffect(effect);
}
void OVSystemAudioPlayerEngine::reloadEffects() {
    player_->reloadEffects();
}
void OVSystemAudioPlayerEngine::reloadEffectsWithCompletion(Completion completion) {
    // The completion is only handed over and is not called here, so the success flag, and the
    // thread it arrives on, are the engine's choice. The same holds for the next two methods.
    player_->reloadEffectsWithCompletion(std::move(completion));
}
void OVSystemAudioPlayerEngine::updateSurroundMode(uint64_t mode, Completion completion) {
    player_->updateSurroundMode(mode, std::move(completion));
}
void OVSystemAudioPlayerEngine::updateEffectStates(const LTEffectStateBatch& batch, Completion completion) {
    player_->updateEffectStates(batch, std::move(completion));
}
// Neither parameter is read, which is why they have no names: a call changes nothing, whatever
// effect or layout number it brings.
void OVSystemAudioPlayerEngine::setChannelLayout(const std::shared_ptr<OrvoEffect>&, float) {
    // The engine's effects take their channel layout from the format the chain negotiates when it prepares, so
    // there is nothing to hand them here.
}

void OVSystemAudioPlayerEngine::setTestConfigInfo(const fnd::Value& info) {
    player_->setTestConfigInfo(info);
}
void OVSystemAudioPlayerEngine::setPreampGainFactor(double factor) {
    player_->setPreampGainFactor(factor);
}
void OVSystemAudioPlayerEngine::setSurroundMode(uint64_t mode) {
    player_->setSurroundMode(mode);
}
void OVSystemAudioPlayerEngine::setEnableBluetoothSyncFix(bool value) {
    player_->setEnableBluetoothSyncFix(value);
}
void OVSystemAudioPlayerEngine::setMaxChannelsSupported(int32_t count) {
    player_->setMaxChannelsSupported(count);
}
void OVSystemAudioPlayerEngine::setSilenceDurationTolerance(float seconds) {
    player_->setSilenceDurationTolerance(seconds);
}
void OVSystemAudioPlayerEngine::setEnable5_1OutptudevicePlayback(bool value) {
    player_->setEnable5_1OutptudevicePlayback(value);
}
void OVSystemAudioPlayerEngine::setEnableStereoPlaybackAs5_1(bool value) {
    player_->setEnableStereoPlaybackAs5_1(value);
}
void OVSystemAudioPlayerEngine::setDeviceProfile(int64_t profile) {
    player_->setDeviceProfile(profile);
}
void OVSystemAudioPlayerEngine::setSystemAudioProfile(int64_t profile) {
    player_->setSystemAudioProfile(profile);
}
bool OVSystemAudioPlayerEngine::useSystemVolumeFactor() const {
    // Asks the engine each time instead of remembering the last value set, so the answer cannot
    // drift from what the player holds.
    return player_->useSystemVolumeFactor();
}
void OVSystemAudioPlayerEngine::setUseSystemVolumeFactor(bool value) {
    player_->setUseSystemVolumeFactor(value);
}
void OVSystemAudioPlayerEngine::setSystemVolumeFactor(double value) {
    player_->setSystemVolumeFactor(value);
}
void OVSystemAudioPlayerEngine::setRequiresDistortionControl(bool value) {
    player_->setRequiresDistortionControl(value);
}
void OVSystemAudioPlayerEngine::setUseOutputDeviceRate(bool value) {
    player_->setUseOutputDeviceRate(value);
}
void OVSystemAudioPlayerEngine::setEnableInterruptionCallback(bool value) {
    player_->setEnableInterruptionCallback(value);
}
void OVSystemAudioPlayerEngine::setSoftRendering(bool value) {
    player_->setSoftRendering(value);
}
void OVSystemAudioPlayerEngine::pauseTapInput() {
    player_->pauseTapInput();
}
void OVSystemAudioPlayerEngine::resumeTapInput() {
    player_->resumeTapInput();
}

void OVSystemAudioPlayerEngine::informSilentAudio(FlagCallback callback) {
    // As with the other registrations below, the callback goes to the player and no copy stays
    // here. It runs on whatever thread the engine calls it from, so moving the work to the main
    // queue is left to the code that registers it.
    player_->informSilentAudio(std::move(callback));
}
void OVSystemAudioPlayerEngine::informError(ErrorCallback callback) {
    player_->informError(std::move(callback));
}
void OVSystemAudioPlayerEngine::informPlaythroughInterruption(Callback callback) {
    player_->informPlaythroughInterruption(std::move(callback));
}
void OVSystemAudioPlayerEngine::informPlaythroughTermination(Callback callback) {
    player_->informPlaythroughTermination(std::move(callback));
}
void OVSystemAudioPlayerEngine::didPlayAudio(BuffersCallback callback) {
    player_->didPlayAudio(std::move(callback));
}
void OVSystemAudioPlayerEngine::registerAudioSourceChangeCallback(Callback callback) {
    player_->registerAudioSourceChangeCallback(std::move(callback));
}
void OVSystemAudioPlayerEngine::registerNonSilentAudioSampleCallback(Callback callback) {
    player_->registerNonSilentAudioSampleCallback(std::move(callback));
}
