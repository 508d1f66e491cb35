/*
 * Plays one local file at a time by building a chain of a player unit, effects and an output,
 * driven by a music system. prepareWithEffects either loads the file into the existing chain or
 * goes through tearDownChain and buildChain, and replacePlayerWithURL makes the same choice for
 * the next file. What decides is mainly the width handed to a 3D effect: a change of file, effects
 * or device that alters it needs a new chain. The three chain pointers are set together and
 * cleared together, so a non-null playerUnit_ or musicSystem_ vouches for the others.
 * playerStatus_ steers play, pause and the restoring after a reload.
 */
#include "engine/players/OrvoFilePlayer.h"

#include "engine/chain/LTMusicSystem.h"
#include "engine/chain/LTPlayerOutput.h"
#include "engine/chain/MusicSystemForwarding.h"
#include "engine/chain/OrvoPlayerDelegate.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamChannels.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/media/ChannelFoldDown.h"
#include "platform/media/ProcessingFormatFile.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kSixChannels = 6;
// The status an unreadable next file completes with, when opening it gave none of its own.
constexpr int32_t kUnreadableFile = -43;
// The chain could not be connected or its engine not prepared (no output device, for one).
constexpr int32_t kChainNotPrepared = -1;
// The product's own virtual device, which the system-wide path plays on through its own chain.
constexpr const char* kVirtualDeviceUID = "LTAudioDevice_UID";

hal::PropertyAddress address(hal::PropertySelector selector,
                             hal::PropertyScope scope = hal::kAudioObjectPropertyScopeGlobal) {
    hal::PropertyAddress a;
    a.selector = selector;
    a.scope = scope;
    a.element = hal::kAudioObjectPropertyElementMain;
    return a;
}

// Channels of the file and the status of opening it.
uint32_t fileChannels(const fnd::Url& url, au::OSStatus* status) {
    std::shared_ptr<media::ProcessingFormatFile> file;
    const au::OSStatus opened = media::ProcessingFormatFile::openForReading(url, file);
    if (status) {
        *status = opened;
    }
    // A successful open that yields no file object still counts as 0 channels, so callers need to
    // test only the count to know whether the file is usable.
    return opened == au::kNoErr && file ? file->channelCount() : 0;
}

// The file's channel labels in the engine's terms; empty when it cannot be opened.
std::vector<uint32_t> fileLabels(const fnd::Url& url) {
    std::shared_ptr<media::ProcessingFormatFile> file;
    if (media::ProcessingFormatFile::openForReading(url, file) != au::kNoErr || !file) {
        return {};
    }
    return media::ChannelFoldDown::labelsOf(file->channelLayout(), file->channelCount());
}

} // namespace

std::shared_ptr<OrvoFilePlayer> OrvoFilePlayer::initWithPlayerItemURL(const fnd::Url& url) {
    if (url == fnd::Url{}) {
        return nullptr;
    }
    // The object has to be owned by a shared_ptr: buildChain, rebuildChain, reloadEffects and the
    // listener registration call shared_from_this, which throws std::bad_weak_ptr on an object
    // that no shared_ptr owns.
    return std::make_shared<OrvoFilePlayer>(url);
}

// Neither the file nor a device is touched here. Until prepareWithEffects has built a chain,
// duration and currentTime answer 0, and play and pause return without a report.
OrvoFilePlayer::OrvoFilePlayer(fnd::Url url) : playerURL_(std::move(url)) {
    playerStatus_ = kOrvoPlayerStatusItemSet;
}

// The listener goes first, then the render delegate is detached before the system is destroyed.
// Callbacks still queued hold only weak pointers, which no longer lock by now, so they end without
// touching the player.
OrvoFilePlayer::~OrvoFilePlayer() {
    removeSampleRateChangeListeners(listenerDevice_);
    if (musicSystem_) {
        musicSystem_->setRenderDelegate(nullptr);
        musicSystem_->destroySystem();
    }
}

// A failure carries an error with the fixed code 1, whatever caused it; the more specific code
// goes to the completion of the call that failed. Other statuses are reported without extra
// information.
void OrvoFilePlayer::updatePlayerStatus(int64_t status) {
    if (status == kOrvoPlayerStatusFailed) {
        reportPlayerStatus(status, OrvoPlayerInfo{{kOrvoPlayerErrorKey, fnd::Error("", 1)}});
    } else {
        reportPlayerStatus(status);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Preparation and the next file

void OrvoFilePlayer::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                        StatusCompletion completion) {
    if (playerURL_ == fnd::Url{}) {
        updatePlayerStatus(kOrvoPlayerStatusCompleted);
        if (completion) {
            completion(0);
        }
        return;
    }
    isPrepared_ = false;
    const uint32_t channels = getChannelsCount(playerURL_);
    // A six-channel file gets a new chain each time, and the sample rate listener moves to the
    // current default device before the old chain is dropped.
    if (channels == kSixChannels) {
        readOutputDeviceId();
        addDeviceSpecificCallbacks();
        tearDownChain();
    }
    // Stored before the next test, because channelsHandedTo3D reads effects_. When
    // replacePlayerWithURL passes effects_ itself, this is a self-assignment, which leaves a
    // std::vector as it was.
    effects_ = effects;
    // The chain's width is fixed when it is built. If it was built for a stereo file (handed 0)
    // and a four-channel file now meets an active 3D effect (4), the chain cannot be reused.
    if (playerUnit_ && channelsHandedTo3D(channels) != handedChannels_) {
        tearDownChain();
    }
    if (playerUnit_) {
        const int64_t status = playerStatus_;
        fileChannels_ = channels;
        playerUnit_->reloadPlayerWithURL(playerURL_);
        if (status == kOrvoPlayerStatusPaused) {
            musicSystem_->restartPlayback();
        }
        updatePlayerStatus(kOrvoPlayerStatusReady);
        isPrepared_ = true;
        if (completion) {
            completion(0);
        }
        return;
    }
    // With no chain to reuse, Ready or Failed is reported from buildChain's callback and
    // isPrepared_ stays false until then, so reloadEffects does nothing in the meantime.
    buildChain(channels, std::move(completion));
}

// Expects the old chain to be gone already: both callers come here with the pointers empty. The
// stored settings are applied again because the player unit, music system and quality consultant
// are new objects that know nothing of earlier setter calls.
void OrvoFilePlayer::buildChain(uint32_t channels, StatusCompletion completion) {
    fileChannels_ = channels;
    playerUnit_ = LTPlayerUnit::initWithFileURL(playerURL_);
    playerUnit_->setEnableCrossFade(enableCrossfade_);
    playerUnit_->setCrossfadeDuration(crossfadeDuration_);
    auto output = std::make_shared<LTPlayerOutput>();
    outputUnit_ = output;
    musicSystem_ = LTMusicSystem::initWithSourceUnit(playerUnit_, outputUnit_);
    // Layouts and formats are set before prepareSystemWithEffects is called further down, and
    // shapeChain needs all three chain objects to exist.
    shapeChain(channels);
    // Both conditions must hold: six channels in a "flac" file give true, six channels in a "wav"
    // file give false, and a stereo file gives false whatever its extension. The music system and
    // the player unit must be told the same value.
    const bool engineObject = channels == kSixChannels && playerURL_.pathExtension() != "wav";
    musicSystem_->setUseAVAudioEngine(engineObject);
    playerUnit_->setUsesAVAudioEngine(engineObject);
    musicSystem_->setSurroundMode(surroundMode_);
    const auto& consultant = musicSystem_->qualityConsultant();
    consultant->setRequiresDistortionControl(requiresDistortionControl_);
    consultant->setPreampGainFactor(static_cast<float>(preampGainFactor_));
    consultant->setSystemProfile(systemProfile_);
    consultant->setDeviceProfile(outputdeviceProfile_);
    musicSystem_->setEnableOutputDeviceFormatBasedOptimization(false);
    musicSystem_->setEnableDynamicGainHandling(true);
    auto self = shared_from_this();
    playerUnit_->setPlayerDelegate(self);
    musicSystem_->setRenderDelegate(self);
    // Remembered so that reloadEffects can tell whether the default output device has changed
    // since the chain was built.
    chainDevice_ = getOutputDevice();
    fnd::Log::writef(fnd::LogLevel::Debug, "LTAudioSystem", "filePlayer: chain on output device %u",
                     unsigned(chainDevice_));
    ++chainBuilds_;
    // The callback holds the player weakly, so a pending preparation does not keep it alive. The
    // caller's completion runs even if the player is gone, and after the status report if it is
    // not.
    std::weak_ptr<OrvoFilePlayer> weak = self;
    musicSystem_->prepareSystemWithEffects(effects_, [weak, completion](bool prepared) {
        // A chain that could not be connected is no player ready to play: the owner hears of the failure.
        if (auto self = weak.lock()) {
            self->updatePlayerStatus(prepared ? kOrvoPlayerStatusReady : kOrvoPlayerStatusFailed);
            self->isPrepared_ = prepared;
        }
        if (completion) {
            completion(prepared ? 0 : kChainNotPrepared);
        }
    });
}

// With an active 3D effect in effects_, 6 channels give 6 and 2 give 0; with that effect skipped,
// 6 also give 0. Null entries are passed over. Callers compare the result with handedChannels_ to
// find out whether the present chain still has the right width.
uint32_t OrvoFilePlayer::channelsHandedTo3D(uint32_t channels) const {
    const bool surround = std::any_of(effects_.begin(), effects_.end(), [](const std::shared_ptr<OrvoEffect>& effect) {
        return effect && effect->supports3D() && !effect->shouldSkipUnit();
    });
    return surround && channels > 2 ? channels : 0;
}

// Chooses between two shapes, the file's own width for a 3D effect or the device's width with a
// fold-down, and records the choice in handedChannels_. It reads effects_ and playerURL_, so both
// must be current before the call.
void OrvoFilePlayer::shapeChain(uint32_t channels) {
    handedChannels_ = channelsHandedTo3D(channels);
    const std::vector<uint32_t> labels = handedChannels_ ? fileLabels(playerURL_) : std::vector<uint32_t>{};
    // Each handed channel needs a label to be placed by. If the file cannot be opened again, the
    // label list is empty, 0 differs from 6 for example, and the chain falls back to the device's
    // width.
    if (handedChannels_ == 0 || labels.size() != handedChannels_) {
        // The chain runs at the device's width and the file units fold the file onto the device's channels, which
        // the output unit then keeps where they are rather than folding them once more.
        handedChannels_ = 0;
        // Into the virtual device the file goes as two channels on its front pair: the system-wide path places a
        // stereo source for its own output (and its 3D surround), while content on the device's other channels
        // would not reach the user as the fold-down means it.
        const std::map<std::string, int> device = isVirtualDevice(getOutputDevice())
                                                      ? std::map<std::string, int>{{"1", 0}, {"2", 1}}
                                                      : generateAudioChannelLayoutForDevice();
        playerUnit_->setOutputChannelLayout(device);
        const uint32_t width = getOutputDeviceChannelCount();
        // Without an output device the width is 0 and the layout stays null, which is then what
        // both units are given.
        auto layout = width == 0 ? nullptr
                                 : std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(
                                       LTFileUnit::labelsOfOutputLayout(device, width)));
        // The effect objects outlive a chain, so a file-width layout given to them for an earlier
        // 3D chain has to be taken back here.
        for (const auto& effect : effects_) {
            if (effect) {
                effect->configureInputChannelLayout(nullptr);
            }
        }
        playerUnit_->configureInputChannelLayout(layout);
        outputUnit_->configureInputChannelLayout(layout);
        outputUnit_->setEnable5_1OutptudevicePlayback(true);
        return;
    }
    // The 3D surround takes the file as it is, each channel a speaker at its place: the chain runs at the file's
    // width and layout up to the effect, which delivers two channels.
    std::map<std::string, int> byLabel;
    for (size_t i = 0; i < labels.size(); ++i) {
        // Maps each label to its index in the file: labels 1, 2, 3 become "1"→0, "2"→1, "3"→2.
        // Should a label occur twice, emplace keeps the first index.
        byLabel.emplace(std::to_string(labels[i]), static_cast<int>(i));
    }
    playerUnit_->setOutputChannelLayout(byLabel);
    // Input and output of the system get the same format, with the file's channel count, so that
    // the channels reach the 3D effect without being folded on the way.
    const au::StreamDescription format = au::StreamDescription::float32(LTPlayerOutput::kPlayerSampleRate, channels);
    musicSystem_->setInputFormatDescription(format);
    musicSystem_->setOutputFormatDescription(format);
    auto layout = std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(labels));
    playerUnit_->configureInputChannelLayout(layout);
    for (const auto& effect : effects_) {
        if (effect) {
            effect->configureInputChannelLayout(layout);
        }
    }
}

void OrvoFilePlayer::rebuildChain() {
    // Status and position are read before the teardown: currentTime answers 0 once the player unit
    // is gone.
    const int64_t status = playerStatus_;
    const double position = currentTime();
    tearDownChain();
    std::weak_ptr<OrvoFilePlayer> weak = shared_from_this();
    buildChain(fileChannels_, [weak, status, position](int32_t result) {
        auto self = weak.lock();
        if (!self || result != 0) {
            return;
        }
        // buildChain has reported Ready by the time this runs, so the status is no longer the old
        // one. The seek comes before play so that the new chain does not start from the beginning
        // of the file. After a failed build nothing is restored.
        self->seekToTime(position);
        if (status == kOrvoPlayerStatusPlaying) {
            self->play();
        } else if (status == kOrvoPlayerStatusPaused) {
            self->pause();
        }
    });
}

// Silences the source, then the system, and detaches the delegate before destroying it; only then
// are the pointers dropped. It copes with a missing chain. No status is reported and effects_ is
// left alone, so callers can build again from the same settings.
void OrvoFilePlayer::tearDownChain() {
    if (playerUnit_) {
        playerUnit_->pausePlayer();
    }
    if (musicSystem_) {
        musicSystem_->pause();
        musicSystem_->setRenderDelegate(nullptr);
        musicSystem_->destroySystem();
    }
    musicSystem_.reset();
    outputUnit_.reset();
    playerUnit_.reset();
}

void OrvoFilePlayer::replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) {
    au::OSStatus opened = au::kNoErr;
    // The file is opened as a test before any state changes, which is what allows the current file
    // to play on after a failure.
    const uint32_t channels = fileChannels(url, &opened);
    if (channels == 0) {
        // The current file plays on and stays the player's file; the owner hears of the failure.
        updatePlayerStatus(kOrvoPlayerStatusFailed);
        if (completion) {
            // Opening may succeed and still give no channels; kUnreadableFile then keeps the
            // completion from receiving 0, which would mean success.
            completion(opened != au::kNoErr ? opened : kUnreadableFile);
        }
        return;
    }
    // Set before prepareWithEffects is called below, since that method takes its file from
    // playerURL_ and not from an argument.
    playerURL_ = url;
    // Reuse needs an existing chain off the engine object, a next file without six channels, and
    // an unchanged handed width. Stereo after stereo gives 0 and 0 and reuses the chain; stereo
    // after a four-channel file that went to a 3D effect gives 0 against 4 and builds a new one.
    if (!playerUnit_ || channels == kSixChannels || useAVAudioEngine() ||
        channelsHandedTo3D(channels) != handedChannels_) {
        tearDownChain();
        prepareWithEffects(effects_, std::move(completion));
        return;
    }
    if (playerStatus_ == kOrvoPlayerStatusPaused) {
        musicSystem_->restartPlayback();
    }
    fileChannels_ = channels;
    updatePlayerStatus(kOrvoPlayerStatusReady);
    playerUnit_->reloadPlayerWithURL(url);
    if (completion) {
        completion(0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Playback

void OrvoFilePlayer::play() {
    if (playerStatus_ == kOrvoPlayerStatusPlaying || !musicSystem_) {
        return;
    }
    // Only a paused system is resumed; from other statuses, such as Ready or Completed, it is
    // started. The system runs before the player unit is resumed, and pause() goes the other way
    // round.
    if (playerStatus_ == kOrvoPlayerStatusPaused) {
        musicSystem_->resume();
    } else {
        musicSystem_->start();
    }
    playerUnit_->resumePlayer();
    fnd::Log::writef(fnd::LogLevel::Debug, "LTAudioSystem", "filePlayer: play on device %u (output device now %u)",
                     unsigned(chainDevice_), unsigned(getOutputDevice()));
    updatePlayerStatus(kOrvoPlayerStatusPlaying);
}

// A second call while paused does nothing, so the delegate hears of the pause once. An
// interruption of the audio also arrives here through audioPlaybackDidInterupted.
void OrvoFilePlayer::pause() {
    if (playerStatus_ == kOrvoPlayerStatusPaused || !musicSystem_) {
        return;
    }
    playerUnit_->pausePlayer();
    musicSystem_->pause();
    updatePlayerStatus(kOrvoPlayerStatusPaused);
}

// Halts the sound in the same order as pause() but keeps the chain, so duration, currentTime and
// seekToTime still reach the player unit.
void OrvoFilePlayer::stop() {
    if (!musicSystem_) {
        return;
    }
    playerUnit_->pausePlayer();
    musicSystem_->pause();
}

double OrvoFilePlayer::duration() const {
    return playerUnit_ ? playerUnit_->duration() : 0;
}

void OrvoFilePlayer::seekToTime(double seconds) {
    if (playerUnit_) {
        playerUnit_->seekToTime(seconds);
    }
}

double OrvoFilePlayer::currentTime() const {
    return playerUnit_ ? playerUnit_->currentTime() : 0;
}

bool OrvoFilePlayer::useAVAudioEngine() const {
    return musicSystem_ && musicSystem_->useAVAudioEngine();
}

// ---------------------------------------------------------------------------------------------------------------
// Effects

void OrvoFilePlayer::switchEffects(const std::function<void(LTMusicSystem&)>& operation) {
    if (!musicSystem_) {
        return;
    }
    // The unit is paused directly and not through pause(), so no Paused status goes to the
    // delegate and the value kept here still tells what to restore.
    const int64_t status = playerStatus_;
    if (status == kOrvoPlayerStatusPlaying) {
        playerUnit_->pausePlayer();
    }
    operation(*musicSystem_);
    // Tested after the operation, because muting or unmuting may change which effects are skipped.
    // Turning off the only 3D effect on a six-channel file takes the result from 6 to 0 while
    // handedChannels_ is still 6. rebuildChain restores position and status itself, hence the
    // return.
    if (channelsHandedTo3D(fileChannels_) != handedChannels_) {
        // The 3D surround came in or went out of the line: the chain takes the file's width or the device's.
        rebuildChain();
        return;
    }
    if (status == kOrvoPlayerStatusPaused) {
        musicSystem_->pause();
    } else if (status == kOrvoPlayerStatusPlaying) {
        if (useAVAudioEngine() && !musicSystem_->audioEngine()->isRunning()) {
            musicSystem_->resumeSystemPlay();
        }
        playerUnit_->resumePlayer();
    }
}

void OrvoFilePlayer::muteAllEffects() {
    switchEffects([](LTMusicSystem& system) { system.muteAllEffects(); });
}

void OrvoFilePlayer::unMuteAllEffects() {
    switchEffects([](LTMusicSystem& system) { system.unmuteAllEffects(); });
}

void OrvoFilePlayer::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    switchEffects([&](LTMusicSystem& system) { system.muteEffect(effect); });
}

void OrvoFilePlayer::unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    switchEffects([&](LTMusicSystem& system) { system.unmuteEffect(effect); });
}

// Runs when a reload has finished, with the status as it was before. A paused player is paused
// again, a playing one is resumed, and one in another status is left alone.
void OrvoFilePlayer::restoreAfterReload(bool wasPlaying, bool wasPaused, bool reloadAgain) {
    if (!musicSystem_) {
        return;
    }
    if (wasPaused) {
        musicSystem_->pause();
        return;
    }
    if (!wasPlaying) {
        return;
    }
    // Read before resumeSystemPlay, because the last test must know whether the engine had
    // stopped, not whether it runs after the restart. A null engine counts as not running.
    const bool running = musicSystem_->audioEngine() && musicSystem_->audioEngine()->isRunning();
    if (useAVAudioEngine() && !running) {
        musicSystem_->resumeSystemPlay();
    }
    playerUnit_->resumePlayer();
    if (useAVAudioEngine() && !running && reloadAgain) {
        reloadEffects();
    }
}

// Takes one of three ways: the same device reloads the system in place, a new device with a file
// of more than two channels gets a new chain, and a new device with a mono or stereo file keeps
// the chain and moves its output.
void OrvoFilePlayer::reloadEffects() {
    if (!isPrepared_ || !musicSystem_) {
        return;
    }
    const bool wasPlaying = playerStatus_ == kOrvoPlayerStatusPlaying;
    if (wasPlaying) {
        playerUnit_->pausePlayer();
    }
    const bool wasPaused = playerStatus_ == kOrvoPlayerStatusPaused;
    const hal::ObjectID device = getOutputDevice();
    // Both reload callbacks hold the player weakly and restore it whatever result the reload gives
    // them.
    std::weak_ptr<OrvoFilePlayer> weak = shared_from_this();
    if (device == chainDevice_ && getChannelCountForDevice(device) == getChannelCountForDevice(chainDevice_)) {
        musicSystem_->reloadSystemWithCompletion([weak, wasPlaying, wasPaused](bool) {
            if (auto self = weak.lock()) {
                self->restoreAfterReload(wasPlaying, wasPaused, true);
            }
        });
        return;
    }
    if (fileChannels_ > 2) {
        // The file's channels are placed for the old device's (or handed to the 3D surround at the file's width,
        // which a device reload would lose): a new chain places them for the new one.
        rebuildChain();
        return;
    }
    // The output device changed: the chain moves to the new default device.
    outputUnit_->setOutputDeviceId(0);
    // Updated here because this way does not pass through buildChain; otherwise the next call
    // would take the same device for a new one again.
    chainDevice_ = device;
    musicSystem_->reloadSystemWithNewOutputDevice([weak, wasPlaying, wasPaused](bool) {
        if (auto self = weak.lock()) {
            self->restoreAfterReload(wasPlaying, wasPaused, false);
        }
    });
}

void OrvoFilePlayer::reloadChainEffects(Completion completion) {
    reloadEffects();
    if (completion) {
        completion(true);
    }
}

void OrvoFilePlayer::reloadPlayer() {
    if (musicSystem_) {
        musicSystem_->reloadSystemWithCompletion();
    }
}

void OrvoFilePlayer::updateChainSurroundMode(uint64_t mode, Completion completion) {
    MusicSystemForwarding::updateSurroundMode(musicSystem_, mode, std::move(completion));
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

void OrvoFilePlayer::setPreampGainFactor(double factor) {
    // Kept even without a chain, because buildChain hands the stored value to the next quality
    // consultant. The field is a double and is narrowed to float only on its way there.
    preampGainFactor_ = factor;
    if (musicSystem_) {
        musicSystem_->qualityConsultant()->setPreampGainFactor(static_cast<float>(factor));
    }
}

void OrvoFilePlayer::setRequiresDistortionControl(bool value) {
    if (value == requiresDistortionControl_) {
        return;
    }
    requiresDistortionControl_ = value;
    if (musicSystem_) {
        musicSystem_->qualityConsultant()->setRequiresDistortionControl(value);
    }
}

void OrvoFilePlayer::setSoftRendering(bool value) {
    if (value == softRendering_) {
        return;
    }
    softRendering_ = value;
    if (musicSystem_) {
        musicSystem_->setSoftRendering(value);
    }
}

void OrvoFilePlayer::setEnableCrossfade(bool value) {
    if (value == enableCrossfade_) {
        return;
    }
    // Stored first, so that a value set before preparation is not lost: buildChain passes it to
    // the new player unit. The crossfade duration works the same way.
    enableCrossfade_ = value;
    if (playerUnit_) {
        playerUnit_->setEnableCrossFade(value);
    }
}

void OrvoFilePlayer::setCrossfadeDuration(float seconds) {
    if (seconds == crossfadeDuration_) {
        return;
    }
    crossfadeDuration_ = seconds;
    if (playerUnit_) {
        playerUnit_->setCrossfadeDuration(seconds);
    }
}

void OrvoFilePlayer::setSystemAudioProfile(int64_t profile) {
    systemProfile_ = profile;
    if (musicSystem_) {
        musicSystem_->qualityConsultant()->setSystemProfile(profile);
    }
}

void OrvoFilePlayer::setDeviceProfile(int64_t profile) {
    outputdeviceProfile_ = profile;
    if (musicSystem_) {
        musicSystem_->qualityConsultant()->setDeviceProfile(profile);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Reports

void OrvoFilePlayer::playbackDidCompleted() {
    updatePlayerStatus(kOrvoPlayerStatusCompleted);
}

// The unit's own status is dropped; the delegate receives Failed with the fixed error that
// updatePlayerStatus attaches.
void OrvoFilePlayer::playbackDidEndedWithError(int32_t /*status*/) {
    updatePlayerStatus(kOrvoPlayerStatusFailed);
}

// ---------------------------------------------------------------------------------------------------------------
// Files and devices

uint32_t OrvoFilePlayer::getChannelsCount(const fnd::Url& url) {
    return fileChannels(url, nullptr);
}

// A failed query gives 0, which the helpers below take as no device: it has 0 channels, is not the
// virtual device and gets no listener.
hal::ObjectID OrvoFilePlayer::getOutputDevice() {
    hal::ObjectID device = 0;
    if (hal::System::shared().getProperty(hal::kAudioObjectSystemObject,
                                          address(hal::kAudioHardwarePropertyDefaultOutputDevice), device) != 0) {
        return 0;
    }
    return device;
}

// Device 0 is ruled out before any property is read, and a device whose UID cannot be read counts
// as not virtual.
bool OrvoFilePlayer::isVirtualDevice(hal::ObjectID device) {
    std::string uid;
    return device != 0 &&
           hal::System::shared().getPropertyString(
               device, address(hal::kAudioDevicePropertyDeviceUID, hal::kAudioObjectPropertyScopeOutput), uid) == 0 &&
           uid == kVirtualDeviceUID;
}

uint32_t OrvoFilePlayer::getChannelCountForDevice(hal::ObjectID device) {
    return device == 0 ? 0 : hal::streamChannelCount(device, hal::kAudioObjectPropertyScopeOutput);
}

// The default device is looked up on each call, so two calls can differ if the user changes the
// output in between.
uint32_t OrvoFilePlayer::getOutputDeviceChannelCount() {
    return getChannelCountForDevice(getOutputDevice());
}

// Without a device, or with one that reports no channels, the map is empty. One channel gives
// "1"→0 without a further query; two channels are labelled from the device's preferred stereo
// pair, and wider devices from their preferred layout.
std::map<std::string, int> OrvoFilePlayer::generateAudioChannelLayoutForDevice() {
    const hal::ObjectID device = getOutputDevice();
    const uint32_t channels = getChannelCountForDevice(device);
    std::map<std::string, int> layout;
    if (channels == 0) {
        return layout;
    }
    if (channels == 1) {
        layout["1"] = 0;
        return layout;
    }
    auto& system = hal::System::shared();
    if (channels == 2) {
        uint32_t pair[2] = {0, 1};
        uint32_t size = sizeof pair;
        // A device that names the pair 1 and 2 gives "1"→0 and "2"→1. A failed or short read may
        // leave the array half written, so both entries are then set again.
        if (system.getPropertyData(
                device,
                address(hal::kAudioDevicePropertyPreferredChannelsForStereo, hal::kAudioObjectPropertyScopeOutput),
                size, pair) != 0 ||
            size != sizeof pair) {
            pair[0] = 0;
            pair[1] = 1;
        }
        layout[std::to_string(pair[0])] = 0;
        layout[std::to_string(pair[1])] = 1;
        return layout;
    }
    const auto where = address(hal::kAudioDevicePropertyPreferredChannelLayout, hal::kAudioObjectPropertyScopeOutput);
    uint32_t size = 0;
    if (system.getPropertyDataSize(device, where, size) != 0) {
        // If the size cannot be queried, the buffer is made large enough for a layout describing
        // each channel, and the read is still tried.
        size = au::ChannelLayout::byteSize(channels);
    }
    std::vector<uint8_t> bytes(size);
    std::optional<au::ChannelLayout> preferred;
    if (system.getPropertyData(device, where, size, bytes.data()) == 0) {
        preferred = au::ChannelLayout::fromBytes(bytes.data(), size);
    }
    for (uint32_t i = 0; i < channels; ++i) {
        // The label used when the device describes none for this channel. On a four-channel device
        // whose layout describes only the first two, channels 2 and 3 get labels 3 and 4.
        uint32_t label = i < 6 ? i + 1 : 1;
        if (preferred) {
            // Channels beyond what the layout describes keep the default labels.
            if (i < preferred->numberChannelDescriptions()) {
                label = preferred->descriptions()[i].label;
            }
        }
        layout[std::to_string(label)] = static_cast<int>(i);
    }
    return layout;
}

void OrvoFilePlayer::readOutputDeviceId() {
    outputDeviceId_ = getOutputDevice();
}

void OrvoFilePlayer::addDeviceSpecificCallbacks() {
    // Uses listenerDevice_, not outputDeviceId_: readOutputDeviceId has already overwritten the
    // latter, perhaps with another device, while the old listener is still registered on the
    // former. Removing first also keeps it to one listener at a time.
    removeSampleRateChangeListeners(listenerDevice_);
    addSampleRateChangeListeners(outputDeviceId_);
}

void OrvoFilePlayer::addSampleRateChangeListeners(hal::ObjectID device) {
    if (device == 0) {
        return;
    }
    std::weak_ptr<OrvoFilePlayer> weak = shared_from_this();
    // Each notification queues its own restart, so changes at 0 and 0.4 seconds restart playback
    // at 1.0 and 1.4.
    sampleRateListenerBlock_ = hal::PropertyListenerBlock([weak](const std::vector<hal::PropertyAddress>&) {
        // The device is given a second to settle before playback restarts on it.
        fnd::DispatchQueue::main()->after(kSampleRateRestartDelay, [weak] {
            auto self = weak.lock();
            // The status is tested after the delay, so a player paused meanwhile stays paused.
            // pause() has to come first, since play() returns at once while the status is Playing.
            if (self && self->playerStatus_ == kOrvoPlayerStatusPlaying) {
                self->pause();
                self->play();
            }
        });
    });
    listenerDevice_ = device;
    hal::System::shared().addPropertyListener(device, address(hal::kAudioDevicePropertyNominalSampleRate),
                                              fnd::DispatchQueue::main(), sampleRateListenerBlock_);
}

void OrvoFilePlayer::removeSampleRateChangeListeners(hal::ObjectID device) {
    if (!sampleRateListenerBlock_) {
        return;
    }
    // Address, queue and block are the same as in addSampleRateChangeListeners, and the device
    // must be the one it registered on; a change to one side has to be made to the other.
    const int32_t status =
        hal::System::shared().removePropertyListener(device, address(hal::kAudioDevicePropertyNominalSampleRate),
                                                     fnd::DispatchQueue::main(), sampleRateListenerBlock_);
    if (status != 0) {
        fnd::Log::writef(fnd::LogLevel::Error, "LTAudioSystem",
                         "filePlayer Error: removeSampleRateChangeListeners: %d %d", int(status), int(device));
    }
    // Cleared even when the removal failed, so that the empty block marks that nothing is
    // registered and a repeated call, such as the destructor's, returns early.
    sampleRateListenerBlock_ = {};
}
