#include "app/director/OrvoDirector.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVDeviceProfileHdphTypeHandler.h"
#include "app/effects/OVPreampGain.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/settings/OVDefaults.h"
#include "app/volume/OVAppwideVolumeController.h"
#include "app/volume/OVBalanceMonitorService.h"
#include "engine/units/OrvoEffect.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/WorkspaceNotifications.h"

#include <algorithm>

using hal::ObjectID;
using playerfacts::setting;

namespace {

constexpr const char* kLogComponent = "OrvoDirector";

bool isExternalTransport(uint32_t transport) {
    return transport == hal::kAudioDeviceTransportTypeUSB || transport == hal::kAudioDeviceTransportTypeBluetooth ||
           transport == hal::kAudioDeviceTransportTypeBluetoothLE || transport == hal::kAudioDeviceTransportTypeHDMI ||
           transport == hal::kAudioDeviceTransportTypeDisplayPort;
}

void removeDefault(const char* key) {
    fnd::UserDefaults::standardUserDefaults()->removeObject(key);
}

// 'sdbl' on the virtual device: the driver learns that the program has started and the device may be shown.
void markVirtualDeviceStarted(ObjectID virtualDevice) {
    const hal::PropertyAddress address{au::fourcc("sdbl"), hal::kAudioObjectPropertyScopeGlobal,
                                       hal::kAudioObjectPropertyElementMain};
    if (virtualDevice != 0 && hal::System::shared().hasProperty(virtualDevice, address)) {
        hal::System::shared().setPropertyValue(virtualDevice, address, fnd::Value("1"));
    }
}

} // namespace

OrvoDirector& OrvoDirector::director() {
    static OrvoDirector* shared = new OrvoDirector();
    return *shared;
}

OrvoDirector::OrvoDirector() = default;

OrvoDirector::~OrvoDirector() {
    *alive_ = false;
    observations_.clear();
}

void OrvoDirector::setLinks(Links links) {
    links_ = std::move(links);
    if (mediaPlayer_) {
        mediaPlayer_->setSessionTracker(links_.player.sessions);
    }
}

OrvoDeviceManager& OrvoDirector::manager() {
    if (!links_.manager) {
        links_.manager = OrvoDeviceManager::shared();
    }
    return *links_.manager;
}

OrvoAudioSystem& OrvoDirector::audioSystem() {
    if (!audioSystem_) {
        audioSystem_ = std::make_unique<OrvoAudioSystem>();
    }
    return *audioSystem_;
}

// ---- Observers. Each name is held once, however often begin, resume, a restart or a granted access runs.

void OrvoDirector::observe(fnd::NotificationCenter& center, const char* name, void (OrvoDirector::*handler)()) {
    if (observations_.count(name) != 0) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    observations_[name] = center.addObserver(name, nullptr, nullptr, [this, alive, handler](const auto&) {
        if (auto living = alive.lock(); living && *living) {
            (this->*handler)();
        }
    });
}

void OrvoDirector::observe(fnd::NotificationCenter& center, const char* name,
                           void (OrvoDirector::*handler)(const fnd::Value& userInfo)) {
    if (observations_.count(name) != 0) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    observations_[name] = center.addObserver(name, nullptr, nullptr,
                                             [this, alive, handler](const fnd::NotificationCenter::Notification& n) {
                                                 if (auto living = alive.lock(); living && *living) {
                                                     (this->*handler)(n.userInfo);
                                                 }
                                             });
}

void OrvoDirector::stopObserving(const char* name) {
    observations_.erase(name);
}

void OrvoDirector::addRunningObservers(bool withPowerOff) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto& workspace = fnd::NotificationCenter::workspaceCenter();
    observe(workspace, kWorkspaceMonoChannelStateChangeNotification, &OrvoDirector::monoChannelStateDidChange);
    if (withPowerOff) {
        observe(workspace, sys::kWorkspaceWillPowerOffNotification, &OrvoDirector::applicationIsShutdownOrRebooted);
    }
    observe(center, OVSystemPlayer::kPlaythroughInterruptedNotification, &OrvoDirector::didInterruptPlaythrough);
    observe(center, kPlaythroughApproachDidChangeNotification, &OrvoDirector::playthroughApproachDidChange);
    observe(center, kDriverVolumeUpdateNotification, &OrvoDirector::updateDriverVolume);
}

void OrvoDirector::removeRunningObservers() {
    for (const char* name :
         {kWorkspaceMonoChannelStateChangeNotification, OVSystemPlayer::kPlaythroughInterruptedNotification,
          kPlaythroughApproachDidChangeNotification, kDriverVolumeUpdateNotification, kActiveAccountSetNotification}) {
        stopObserving(name);
    }
}

// ---- Life cycle.

void OrvoDirector::setUpSystemPlayer() {
    // The previous player leaves the device manager before the new one becomes its judge of devices.
    systemPlayer_.reset();
    OVSystemPlayer::Links links = links_.player;
    links.director = this;
    systemPlayer_ = OVSystemPlayer::create(links_.manager ? links_.manager : OrvoDeviceManager::shared(), links);
    systemPlayer_->setUseSharedMemoryApproach(false);
}

void OrvoDirector::applyComponentSteps() {
    if (links_.installComponents && !links_.installComponents()) {
        fnd::Log::info(kLogComponent, "components not installed: system-wide processing stays off");
        return;
    }
    if (links_.startSpeaker) {
        links_.startSpeaker();
    }
    if (links_.loadDriverServerInfo) {
        links_.loadDriverServerInfo();
    }
    const OVDeviceAccessState access = manager().isSystemwideEnabled();
    // Why the whole desktop's sound is or is not processed is the first question when it is not.
    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "system-wide access %d, output state %lld",
                     static_cast<int>(access), static_cast<long long>(systemwideOutputDeviceSupportState()));
    applyDeviceAccess(access == OVDeviceAccessState::enabled);
    if (!OVDefaults::sharedDefaults()->orvoState()) {
        audioSystem().muteEffects();
        applyPreampGain();
        updateMediaPlayerPreamp();
    }
}

void OrvoDirector::registerDeviceMonitor() {
    std::weak_ptr<bool> alive = alive_;
    manager().startOutputDeviceMonitoring([this, alive](int64_t state, ObjectID device) {
        if (auto living = alive.lock(); living && *living && state >= 0) {
            handleDeviceMonitorState(static_cast<uint64_t>(state), device);
        }
    });
}

void OrvoDirector::begin() {
    if (begun_) {
        return;
    }
    begun_ = true;
    fnd::Log::info(kLogComponent, "begin");
    restoreCachedOutputDevice();
    addRunningObservers(true);
    setUpSystemPlayer();
    applyCurrentSurroundMode();
    manager().setOutputDeviceId(defaultOutputDevice());
    rememberUserOutput(manager().activeDeviceId());
    applyComponentSteps();
    if (setting(kRemoteEnabled, true) && links_.startRemoteService) {
        links_.startRemoteService();
    }
    resetBalanceAfterUpdate();
    postDeviceProfileChange();
    scheduleNonSwitchableDeviceCheck(manager().activeDeviceId());
    registerDeviceMonitor();
    restorePlayerQueues();
    if (setting(kAutoSwitchState, false)) {
        fnd::UserDefaults::standardUserDefaults()->setBool(kAutoSwitchState, false);
    }
    observe(fnd::NotificationCenter::defaultCenter(), kActiveAccountSetNotification, &OrvoDirector::accountUpdated);
    restoreAutoEQState();
}

void OrvoDirector::resume() {
    begun_ = true;
    addRunningObservers(false);
    setUpSystemPlayer();
    applyCurrentSurroundMode();
    manager().setOutputDeviceId(defaultOutputDevice());
    rememberUserOutput(manager().activeDeviceId());
    applyComponentSteps();
    if (setting(kRemoteEnabled, true) && links_.startRemoteService) {
        links_.startRemoteService();
    }
    postDeviceProfileChange();
    scheduleNonSwitchableDeviceCheck(manager().activeDeviceId());
    registerDeviceMonitor();
    if (setting(kAutoSwitchState, false)) {
        fnd::UserDefaults::standardUserDefaults()->setBool(kAutoSwitchState, false);
    }
    observe(fnd::NotificationCenter::defaultCenter(), kActiveAccountSetNotification, &OrvoDirector::accountUpdated);
}

void OrvoDirector::restartPlaythrough() {
    addRunningObservers(false);
    setUpSystemPlayer();
    applyDeviceAccess(manager().isSystemwideEnabled() == OVDeviceAccessState::enabled);
    if (!OVDefaults::sharedDefaults()->orvoState()) {
        audioSystem().muteEffects();
        applyPreampGain();
        updateMediaPlayerPreamp();
    }
    postDeviceProfileChange();
    scheduleNonSwitchableDeviceCheck(manager().activeDeviceId());
    registerDeviceMonitor();
    observe(fnd::NotificationCenter::defaultCenter(), kActiveAccountSetNotification, &OrvoDirector::accountUpdated);
}

void OrvoDirector::didInterruptPlaythrough() {
    tearDownForRestart();
    restartPlaythrough();
}

void OrvoDirector::tearDownForRestart() {
    removeRunningObservers();
    if (links_.concludeEndSessions) {
        links_.concludeEndSessions();
    }
    if (systemPlayer_) {
        systemPlayer_->ov_systemPowerOff();
        if (audioSystem_ && audioSystem_->activePlayer() == systemPlayer_.get()) {
            audioSystem_->setActivePlayer(nullptr);
        }
        systemPlayer_.reset();
    }
    stopDeviceMonitoring();
}

void OrvoDirector::tearDown() {
    removeRunningObservers();
    if (setting(kShouldHideDriverOnAppQuit, true)) {
        manager().setOrvoDeviceHidden(true);
    }
    if (appwideVolumeController_) {
        appwideVolumeController_->stopService();
        appwideVolumeController_.reset();
    }
    hdphTypeHandler_.reset();
    if (links_.saveQueue) {
        links_.saveQueue();
    } else {
        OVMusicPlayerQueue::sharedQueue()->save();
    }
    observations_.clear();
    tearDownForRestart();
}

void OrvoDirector::end() {
    if (!begun_) {
        return;
    }
    begun_ = false;
    fnd::Log::info(kLogComponent, "end");
    tearDown();
    if (!setting(kShouldHideDriverOnAppQuit, true) && !setting(kKeepHelperRunningState, true)) {
        handBackOutputDevice();
    }
    if (links_.endHelperCommunication) {
        links_.endHelperCommunication();
    }
}

void OrvoDirector::handBackOutputDevice() {
    OrvoDeviceManager& devices = manager();
    const ObjectID active = devices.activeDeviceId();
    const uint32_t transport = transportTypeOfDevice(active);
    auto internalSpeaker = [&]() -> ObjectID {
        for (const Device& device : devices.devicelist().devices()) {
            if (transportTypeOfDevice(device.id()) == hal::kAudioDeviceTransportTypeBuiltIn &&
                outputDataSourceOfDevice(device.id()) == au::fourcc("ispk")) {
                return device.id();
            }
        }
        return 0;
    };
    auto switchThrough = [&](ObjectID other) {
        if (other != 0) {
            setDefaultOutputDevice(other);
            setDefaultOutputDevice(active);
        }
    };
    if (transport == hal::kAudioDeviceTransportTypeBuiltIn) {
        if (outputDataSourceOfDevice(active) != au::fourcc("hdpn")) {
            return;
        }
        const ObjectID speaker = internalSpeaker();
        if (speaker == 0) {
            return;
        }
        switchThrough(speaker != active ? speaker : devices.firstNonBuiltInOutputDevice());
        return;
    }
    if (const ObjectID speaker = internalSpeaker(); speaker != 0) {
        setDefaultOutputDevice(speaker);
        setDefaultOutputDevice(active);
    }
}

hal::ObjectID OrvoDirector::cachedOutputDevice() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    const auto transport = static_cast<uint32_t>(defaults->integerForKey(kCachedTransportType));
    if (transport == 0) {
        return 0;
    }
    OrvoDeviceManager& devices = manager();
    ObjectID found = 0;
    if (auto name = defaults->stringForKey(kCachedDeviceName)) {
        found = devices.getDeviceIDWithTransportType(transport, *name);
    }
    if (found == 0) {
        for (const Device& device : devices.devicelist().devices()) {
            if (transportTypeOfDevice(device.id()) == transport) {
                found = device.id();
                break;
            }
        }
    }
    return found;
}

void OrvoDirector::restoreCachedOutputDevice() {
    const ObjectID found = cachedOutputDevice();
    if (found != 0 && setting(kShowOrvoAtLoginWebsite, true)) {
        setDefaultOutputDevice(found);
    }
    removeDefault(kCachedTransportType);
    removeDefault(kCachedDeviceName);
    manager().notifyDriverOnBalanceIssueStatus();
    markVirtualDeviceStarted(manager().orvoDeviceId());
}

void OrvoDirector::restorePlayerQueues() {
    const auto& queue = OVMusicPlayerQueue::sharedQueue();
    mediaPlayer().setDatasource(queue);
    queue->setDelegate(mediaPlayer_);
    if (links_.restoreQueue) {
        links_.restoreQueue();
    } else {
        queue->restore();
    }
    // A station chosen later loads into the same player.
    OVRadioMusicQueue::sharedQueue()->setPlayerDelegate(mediaPlayer_);
    if (const fnd::Value stored = fnd::UserDefaults::standardUserDefaults()->object(kActiveRadioItem);
        !stored.isNull()) {
        if (links_.restoreActiveRadio) {
            links_.restoreActiveRadio(stored);
        } else {
            OVRadioMusicQueue::sharedQueue()->restoreActiveRadio(stored);
        }
    }
}

void OrvoDirector::resetBalanceAfterUpdate() {
    const std::string version = links_.applicationShortVersion ? links_.applicationShortVersion() : std::string();
    if (version != kBalanceResetVersion || setting(kBalanceResetOnAppUpdate, false)) {
        return;
    }
    if (links_.resetBalanceForUpdate) {
        links_.resetBalanceForUpdate();
    } else {
        OVBalanceMonitorService::shared()->resetBalanceOnAppUpdate();
    }
}

void OrvoDirector::restoreAutoEQState() {
    if (links_.restoreAutoEQState) {
        links_.restoreAutoEQState();
        return;
    }
    const auto& autoEQ = audioSystem().autoEQSetting();
    if (!autoEQ) {
        return;
    }
    autoEQ->setIsAutoEqActiveWithState(autoEQ->isAutoEQActive());
    fnd::NotificationCenter::defaultCenter().post(kAutoEQPropertyDidUpdateNotification, autoEQ.get());
}

void OrvoDirector::resetBalanceIfLocked() {
    if (!setting(kLockCenterBalanceState, false) || !systemPlayer_ || !systemPlayer_->volumeControl()) {
        return;
    }
    // The leveller keeps the played device centred while the lock holds; a switch starts it centred.
    const ObjectID played = manager().activeDeviceId();
    if (played != 0 && isBalanceSettable(played)) {
        setBalanceOfDevice(played, 0.5f);
    }
}

void OrvoDirector::reset() {
    observations_.clear();
    systemPlayer_.reset();
    appwideVolumeController_.reset();
    hdphTypeHandler_.reset();
    fxInterruptionClearance_.reset();
    fxInterruptionClearanceDevice_ = 0;
    softRenderingValue_ = false;
    audioSystem_.reset();
    links_ = {};
    begun_ = false;
    isSystemWideEnabled_ = false;
    isEffectsInterrupted_ = false;
    interruptedEffectIds_.reset();
    mediaPlayer_.reset();
    ++wirelessFixGeneration_;
    ++nonSwitchableGeneration_;
    userOutputUID_.clear();
    awaitingUserOutput_ = false;
    ++userOutputGeneration_;
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
}

// ---- System-wide mode, effect state and pre-amplifier.

void OrvoDirector::muteEffects() {
    audioSystem().muteEffects();
    applyPreampGain();
    updateMediaPlayerPreamp();
}

void OrvoDirector::unmuteEffects() {
    if (!isSystemWideEnabled_ && shouldEnableSystemwidePlayback()) {
        enableSystemWidePlayback();
    }
    audioSystem().unmuteAllEffects();
    applyPreampGain();
    updateMediaPlayerPreamp();
}

void OrvoDirector::unmuteEffects(std::function<void(bool)> completion) {
    if (!isSystemWideEnabled_ && shouldEnableSystemwidePlayback()) {
        enableSystemWidePlayback();
    }
    std::weak_ptr<bool> alive = alive_;
    audioSystem().unmuteEffects([this, alive, completion = std::move(completion)](bool status) {
        if (auto living = alive.lock(); living && *living) {
            applyPreampGain();
            updateMediaPlayerPreamp();
        }
        if (completion) {
            completion(status);
        }
    });
}

void OrvoDirector::applyOrvoState() {
    if (OVDefaults::sharedDefaults()->orvoState()) {
        if (!isSystemWideEnabled_ && shouldEnableSystemwidePlayback()) {
            enableSystemWidePlayback();
            return;
        }
        announceBlockingVirtualOutput(manager().activeDeviceId());
        audioSystem().unmuteAllEffects();
    } else {
        audioSystem().muteEffects();
    }
    applyPreampGain();
    updateMediaPlayerPreamp();
}

void OrvoDirector::enableEffect(const std::string& identifier) {
    audioSystem().enableEffect(identifier);
    updateMediaPlayerPreamp();
}

void OrvoDirector::didUpdateAutoEQPreamp() {
    applyPreampGain();
    updateMediaPlayerPreamp();
}

void OrvoDirector::applyPreampGain() {
    OrvoAudioSystem& system = audioSystem();
    const auto& preamp = system.preampGainConfig();
    if (!preamp) {
        return;
    }
    const auto& autoEQ = system.autoEQSetting();
    const bool applyAutoEQ = autoEQ && autoEQ->shouldApplyAutoEQ();
    const double factor =
        oveffects::preampGainFactor(preamp->gainLevel(), applyAutoEQ, autoEQ ? autoEQ->medianValue() : 0.0f);
    if (systemPlayer_) {
        systemPlayer_->setPreampGain(factor);
        if (const auto& engine = systemPlayer_->systemPlayer()) {
            engine->setPreampGainFactor(static_cast<float>(factor));
        }
    }
}

double OrvoDirector::mediaPlayerPreampFactor(bool systemwidePossible, bool surroundLive, std::optional<float> gainDb,
                                             bool applyAutoEQ, float medianDb) {
    if (systemwidePossible) {
        return 1.0;
    }
    const double q = oveffects::autoEQPart(applyAutoEQ, medianDb);
    if (surroundLive) {
        return q;
    }
    if (gainDb) {
        return oveffects::preampGainFactor(*gainDb, applyAutoEQ, medianDb);
    }
    return kDefaultMediaPlayerGainPart * q;
}

void OrvoDirector::updateMediaPlayerPreamp() {
    OrvoAudioSystem& system = audioSystem();
    const auto& preamp = system.preampGainConfig();
    const auto& autoEQ = system.autoEQSetting();
    std::optional<float> gain;
    if (preamp) {
        gain = preamp->gainLevel();
    }
    mediaPlayer().setPreampGainFactor(mediaPlayerPreampFactor(shouldEnableSystemwidePlayback(), isActiveSurroundLive(),
                                                              gain, autoEQ && autoEQ->shouldApplyAutoEQ(),
                                                              autoEQ ? autoEQ->medianValue() : 0.0f));
}

bool OrvoDirector::shouldEnableSystemwidePlayback() {
    if (systemPlayer_ && systemwideOutputDeviceSupportState() != 0) {
        return false;
    }
    return manager().isSystemwideEnabled() == OVDeviceAccessState::enabled;
}

void OrvoDirector::announceBlockingVirtualOutput(ObjectID output) {
    if (!systemPlayer_ ||
        outputStateOf(output) != static_cast<int64_t>(OVSystemwideOutputDeviceState::unsupportedDriver)) {
        announcedBlockingOutput_ = 0;
        return;
    }
    // Nothing is wanted while processing is off or not allowed at all, and once told the user is not told again
    // until the output changes.
    if (!OVDefaults::sharedDefaults()->orvoState() || manager().isSystemwideEnabled() != OVDeviceAccessState::enabled ||
        output == announcedBlockingOutput_) {
        return;
    }
    announcedBlockingOutput_ = output;
    fnd::Log::info(kLogComponent, "processing waits: the default output is another application's virtual device");
    fnd::Dictionary info;
    info[kDeviceIDKey] = fnd::Value(static_cast<int64_t>(output));
    // Device names can end in NUL characters, which are no part of what the user reads.
    std::string name = playerfacts::nameOf(output);
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    info[kDeviceNameKey] = fnd::Value(name);
    fnd::NotificationCenter::defaultCenter().post(kVirtualOutputNeedsSwitchPermissionNotification, nullptr,
                                                  fnd::Value(std::move(info)));
}

void OrvoDirector::allowVirtualOutputSwitch() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(OVSystemPlayer::kDriverSwitchAllowed, true);
    defaults->synchronize();
    announcedBlockingOutput_ = 0;
    applyDeviceAccess(manager().isSystemwideEnabled() == OVDeviceAccessState::enabled);
}

int64_t OrvoDirector::systemwideOutputDeviceSupportState() const {
    if (!systemPlayer_ || !links_.manager) {
        return 0;
    }
    return outputStateOf(links_.manager->activeDeviceId());
}

int64_t OrvoDirector::outputStateOf(ObjectID device) const {
    if (!systemPlayer_) {
        return 0;
    }
    return static_cast<int64_t>(systemPlayer_->systemwideOutputDeviceState(device));
}

bool OrvoDirector::isPlayingthrough() const {
    return isSystemWideEnabled_ && systemPlayer_ && systemwideOutputDeviceSupportState() == 0;
}

void OrvoDirector::enableSystemWidePlayback() {
    isSystemWideEnabled_ = true;
    manager().setOrvoDeviceHidden(false);
    OrvoAudioSystem& system = audioSystem();
    system.setIsSystemWideEnabled(true);
    if (!setting(OVSystemPlayer::kShouldUseTapPlaythrough, false)) {
        startAppwideVolumeService();
        if (appwideVolumeController_) {
            appwideVolumeController_->setEnabledVolumeControl(setting(kApplicationWideVolumeState, true));
        }
    }
    mediaPlayer().muteAllEffects();
    mediaPlayer().setSystemwidePlaybackState(true);
    system.setActivePlayer(systemPlayer_.get());
    const bool tap = setting(OVSystemPlayer::kShouldUseTapPlaythrough, false);
    if (OVSurroundEffect* surround = activeSurroundEffect(); surround && systemPlayer_) {
        // Capture by process tap gives the effect no spatial source to work from.
        surround->setEnableSpatialSurround(!tap);
        systemPlayer_->setPlayerSurroundMode(!tap && storedSurroundMode(*surround) != 0 ? 1 : 0);
    }
    // The effects follow the on/off state before the player starts with them, so it never plays them unmuted by
    // mistake.
    if (OVDefaults::sharedDefaults()->orvoState()) {
        system.unmuteAllEffects();
    } else {
        system.muteEffects();
    }
    applyPreampGain();
    updateMediaPlayerPreamp();
    if (systemPlayer_) {
        systemPlayer_->startWithEffects(system.systemAudioEffectslist().allEffects());
    }
    applyPreampGain();
    if (systemPlayer_) {
        systemPlayer_->setSoftRendering(setting(kSofRenderingState, false));
    }
    system.reloadAutoEQ();
    if (!setting(OVSystemPlayer::kMonoChannelFormatForBluetoothState, false)) {
        interruptEffectsForMonoOutput();
    }
    if (refreshSurroundTypeFXSupport() && outputChannels(manager().activeDeviceId()).value_or(0) > 2) {
        if (!systemPlayer_) {
            return;
        }
        systemPlayer_->stopPlaythrough();
        systemPlayer_->startPlaythrough();
    }
    if (systemPlayer_) {
        reconcileSurroundMode(systemPlayer_->playerSurroundMode(),
                              [this](uint64_t mode) { switchSystemPlayerSurroundMode(mode); });
    }
}

void OrvoDirector::disableSystemWidePlayback() {
    isSystemWideEnabled_ = false;
    OrvoAudioSystem& system = audioSystem();
    system.setIsSystemWideEnabled(false);
    mediaPlayer().setSystemwidePlaybackState(false);
    if (appwideVolumeController_) {
        appwideVolumeController_->stopService();
        appwideVolumeController_.reset();
    }
    if (systemPlayer_) {
        systemPlayer_->ov_systemPowerOff();
    }
    system.setActivePlayer(&mediaPlayer());
    mediaPlayer().setSoftRendering(setting(kSofRenderingState, false));
    if (OVSurroundEffect* surround = activeSurroundEffect()) {
        mediaPlayer().setPlayerSurroundMode(
            surround->enableSpatialSurround() && storedSurroundMode(*surround) != 0 ? 1 : 0);
    }
    if (mediaPlayer().activePlayerType() == OrvoPlayerType::streamMusicPlayer) {
        unmuteEffects();
    }
    if (OVDefaults::sharedDefaults()->orvoState()) {
        system.unmuteAllEffects();
    } else {
        system.muteEffects();
    }
    applyPreampGain();
    updateMediaPlayerPreamp();
    system.reloadAutoEQ();
    refreshSurroundTypeFXSupport();
    reconcileSurroundMode(mediaPlayer().playerSurroundMode(), [this](uint64_t mode) {
        mediaPlayer().updateSurroundMode(mode, [alive = std::weak_ptr<bool>(alive_), this](bool) {
            fnd::DispatchQueue::main()->async([alive, this] {
                if (auto still = alive.lock(); still && *still) {
                    audioSystem().reloadAutoEQ();
                }
            });
        });
    });
}

void OrvoDirector::refreshHdphTypeHandler() {
    if (!hdphTypeHandler_) {
        hdphTypeHandler_ = std::make_shared<OVDeviceProfileHdphTypeHandler>();
    }
    hdphTypeHandler_->startObserving();
}

void OrvoDirector::observeDeviceUninstall(bool follow) {
    if (!follow) {
        stopObserving(kOrvoDeviceUninstalledNotification);
        return;
    }
    refreshHdphTypeHandler();
    observe(fnd::NotificationCenter::defaultCenter(), kOrvoDeviceUninstalledNotification,
            &OrvoDirector::orvoDeviceUninstalled);
}

void OrvoDirector::applyDeviceAccess(bool granted) {
    refreshHdphTypeHandler();
    if (granted) {
        if (shouldEnableSystemwidePlayback()) {
            enableSystemWidePlayback();
        } else {
            disableSystemWidePlayback();
            announceBlockingVirtualOutput(manager().activeDeviceId());
        }
        observe(fnd::NotificationCenter::defaultCenter(), kOrvoDeviceUninstalledNotification,
                &OrvoDirector::orvoDeviceUninstalled);
    } else {
        disableSystemWidePlayback();
        stopObserving(kOrvoDeviceUninstalledNotification);
    }
    updateMediaPlayerPreamp();
}

void OrvoDirector::orvoDeviceUninstalled() {
    applyDeviceAccess(false);
}

void OrvoDirector::startAppwideVolumeService() {
    if (!appwideVolumeController_) {
        OrvoDeviceManager& devices = manager();
        ObjectID virtualDevice = devices.orvoDeviceId();
        if (virtualDevice == 0) {
            virtualDevice = devices.orvoDevice();
            devices.setOrvoDeviceId(virtualDevice);
        }
        appwideVolumeController_ = links_.makeVolumeController ? links_.makeVolumeController(virtualDevice)
                                                               : OVAppwideVolumeController::create(virtualDevice);
        if (!appwideVolumeController_) {
            return;
        }
    }
    if (!appwideVolumeController_->isServiceRunning()) {
        appwideVolumeController_->startService();
    }
}

void OrvoDirector::postDeviceProfileChange() {
    OVOrvoDeviceProfile& profile = OVOrvoDeviceProfile::sharedDeviceProfile();
    const DeviceProfile kind = manager().activeDeviceOutputType();
    if (kind == profile.deviceProfile()) {
        return;
    }
    profile.updateDeviceProfile(kind);
    mediaPlayer().deviceProfileChanged();
}

bool OrvoDirector::isActiveSurroundLive() {
    OVSurroundEffect* surround = activeSurroundEffect();
    return surround && surround->effect() && !surround->effect()->isMute();
}

OrvoMediaPlayer& OrvoDirector::mediaPlayer() {
    if (!mediaPlayer_) {
        mediaPlayer_ =
            std::make_shared<OrvoMediaPlayer>([this] { return audioSystem().mediaPlayerEffectslist().allEffects(); });
        // The music player's day session is the one the system-wide player counts in.
        mediaPlayer_->setSessionTracker(links_.player.sessions);
    }
    return *mediaPlayer_;
}

// ---- Output-device events.

bool OrvoDirector::isListed(ObjectID device) {
    if (device == 0) {
        return false;
    }
    const auto& listed = manager().devicelist().devices();
    return std::any_of(listed.begin(), listed.end(), [device](const Device& d) { return d.id() == device; });
}

void OrvoDirector::postOutputDeviceSwitch(ObjectID device) {
    fnd::Dictionary info;
    info[kDeviceIDKey] = fnd::Value(static_cast<int64_t>(device));
    fnd::NotificationCenter::defaultCenter().post(kOutputDeviceSwitchNotification, nullptr, fnd::Value(info));
}

void OrvoDirector::handleDeviceMonitorState(uint64_t state, ObjectID device) {
    switch (state) {
    case 0:
        newDeviceInstalled(device);
        break;
    case 1:
        deviceRemoved(device);
        break;
    case 2:
        dataSourceChanged(device);
        break;
    case 3:
        if (device != 0 && device == manager().audioCaptureDevice()) {
            ownDeviceBecameDefault();
        } else {
            defaultOutputChanged(device);
        }
        break;
    default:
        break;
    }
}

bool OrvoDirector::reconnectCachedOutputDevice(ObjectID device) {
    const ObjectID found = cachedOutputDevice();
    bool switched = false;
    if (found != 0 && found == device && setting(kShowOrvoAtLoginWebsite, true)) {
        setDefaultOutputDevice(device);
        switched = true;
    }
    removeDefault(kCachedTransportType);
    removeDefault(kCachedDeviceName);
    return switched;
}

void OrvoDirector::newDeviceInstalled(ObjectID device) {
    const bool reconnected = reconnectCachedOutputDevice(device);
    fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "hdmi debug DeviceMonitorStateNewDeviceInstalled status: %d",
                     reconnected ? 1 : 0);
    if (reconnected) {
        return;
    }
    if (awaitingUserOutput_ && isSystemWideEnabled_ && device == listedUserOutput() &&
        device != manager().activeDeviceId()) {
        fnd::Log::info(kLogComponent, "the output the user chose is back: playthrough returns to it");
        takeOutput(device);
        return;
    }
    if (adoptOutputAfterLoss(device)) {
        return;
    }
    const uint32_t transport = transportTypeOfDevice(device);
    const bool bluetooth = playerfacts::isBluetoothTransport(transport);
    const bool usb = playerfacts::isUSBTransport(transport);
    const bool display = playerfacts::isExternalDisplayTransport(transport);
    const bool external = bluetooth || usb || display;
    const bool virtualOrAirPlay = isVirtualOutputDevice(device) || transport == hal::kAudioDeviceTransportTypeAirPlay;
    const bool autoWanted = (display && setting(OVSystemPlayer::kAutoSwitchExternalDisplaySoundOutputState, false)) ||
                            (bluetooth && setting(OVSystemPlayer::kAutoSwitchBTSoundOutputState, true)) ||
                            (usb && setting(OVSystemPlayer::kAutoSwitchUSBOutputState, true));
    const bool autoSwitchOnce = setting(kAutoSwitchState, false);
    const bool sleepFix = setting(OVSystemPlayer::kExternalSoundDeviceFixForSleepWake, true);
    auto clearAutoSwitch = [autoSwitchOnce] {
        if (autoSwitchOnce) {
            fnd::UserDefaults::standardUserDefaults()->setBool(kAutoSwitchState, false);
        }
    };
    bool returnedAfterSleep = false;
    if (systemPlayer_ && !isListed(manager().activeDeviceId())) {
        returnedAfterSleep = external && systemPlayer_->cachedDeviceCountOnSleep() > 0;
    }
    const bool followOnce = (returnedAfterSleep || !sleepFix) && autoSwitchOnce;
    if (!followOnce && (external || virtualOrAirPlay) && !autoWanted) {
        // Only a device the player remembers from the last sleep may come back on its own.
        if (!external || !systemPlayer_ || systemPlayer_->cachedDeviceCountOnSleep() == 0 ||
            !systemPlayer_->shouldSwitchToNewDevice(device)) {
            return;
        }
        setDefaultOutputDevice(device);
        clearAutoSwitch();
    } else {
        fnd::Log::info(kLogComponent, "hdmi debug DeviceMonitorStateNewDeviceInstalled isHDMIDeviceConnected");
        if (transport == hal::kAudioDeviceTransportTypeAggregate && !isUsableAggregateDevice(device)) {
            return;
        }
        const bool shouldSwitch = systemPlayer_ && systemPlayer_->shouldSwitchToNewDevice(device);
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent,
                         "hdmi debug DeviceMonitorStateNewDeviceInstalled shouldSwitch %d", shouldSwitch ? 1 : 0);
        if (!shouldSwitch) {
            return;
        }
        setDefaultOutputDevice(device);
        clearAutoSwitch();
    }
    if (bluetooth) {
        const uint64_t generation = ++wirelessFixGeneration_;
        std::weak_ptr<bool> alive = alive_;
        fnd::DispatchQueue::main()->after(kWirelessReselectDelay, [this, alive, generation, device] {
            if (auto living = alive.lock(); living && *living && generation == wirelessFixGeneration_) {
                fixWirelessNoAudio(device);
            }
        });
    }
}

bool OrvoDirector::adoptOutputAfterLoss(ObjectID device) {
    if (!isSystemWideEnabled_ || !systemPlayer_ || isListed(manager().activeDeviceId())) {
        return false;
    }
    if (!awaitingUserOutput_) {
        awaitUserOutput();
    }
    if (const ObjectID users = listedUserOutput(); users != 0) {
        fnd::Log::info(kLogComponent, "the output the user chose is back: playthrough returns to it");
        takeOutput(users);
        return true;
    }
    if (!isUsableOutput(device)) {
        return false;
    }
    fnd::Log::info(kLogComponent, "an output appeared while the one in use is gone: playthrough stands in on it");
    takeOutput(device);
    return true;
}

bool OrvoDirector::isUsableOutput(ObjectID device) {
    OrvoDeviceManager& devices = manager();
    if (device == devices.orvoDeviceId() || device == devices.audioCaptureDevice() || !isListed(device) ||
        !canDeviceBeDefaultOutput(device) || !outputChannels(device).value_or(0)) {
        return false;
    }
    return transportTypeOfDevice(device) != hal::kAudioDeviceTransportTypeAggregate || isUsableAggregateDevice(device);
}

std::string OrvoDirector::uidOf(ObjectID device) {
    if (device == 0) {
        return {};
    }
    for (const Device& listed : manager().devicelist().devices()) {
        if (listed.id() == device) {
            return listed.uid();
        }
    }
    return {};
}

void OrvoDirector::rememberUserOutput(ObjectID device) {
    OrvoDeviceManager& devices = manager();
    if (device == 0 || device == devices.orvoDeviceId() || device == devices.audioCaptureDevice()) {
        return;
    }
    std::string uid = uidOf(device);
    if (uid.empty() || uid == OrvoDeviceManager::kVirtualDeviceUID) {
        return;
    }
    userOutputUID_ = std::move(uid);
    awaitingUserOutput_ = false;
    ++userOutputGeneration_;
}

void OrvoDirector::awaitUserOutput() {
    if (userOutputUID_.empty() || manager().deviceIDForUID(userOutputUID_) != 0) {
        return;
    }
    if (!awaitingUserOutput_) {
        fnd::Log::info(kLogComponent, "the output the user chose went away: playthrough waits for it to return");
    }
    awaitingUserOutput_ = true;
    const uint64_t generation = ++userOutputGeneration_;
    std::weak_ptr<bool> alive = alive_;
    fnd::DispatchQueue::main()->after(kUserOutputReturnWindow, [this, alive, generation] {
        if (auto living = alive.lock(); living && *living && generation == userOutputGeneration_) {
            // The stand-in has served long enough to be what the user now has.
            awaitingUserOutput_ = false;
            rememberUserOutput(manager().activeDeviceId());
        }
    });
}

ObjectID OrvoDirector::listedUserOutput() {
    if (userOutputUID_.empty()) {
        return 0;
    }
    const ObjectID users = manager().deviceIDForUID(userOutputUID_);
    return isUsableOutput(users) ? users : 0;
}

void OrvoDirector::takeOutput(ObjectID device) {
    if (isSystemWideEnabled_ && systemPlayer_) {
        manager().setOutputDeviceId(device);
        followOutput(device);
        settleUserOutput();
        postOutputDeviceSwitch(device);
        return;
    }
    setDefaultOutputDevice(device);
}

void OrvoDirector::settleUserOutput() {
    OrvoDeviceManager& devices = manager();
    const ObjectID active = devices.activeDeviceId();
    if (awaitingUserOutput_ && active != 0 && active == listedUserOutput() &&
        defaultOutputDevice() == devices.audioCaptureDevice()) {
        fnd::Log::info(kLogComponent, "playthrough is back on the output the user chose");
        rememberUserOutput(active);
    }
}

void OrvoDirector::followOutput(ObjectID device) {
    restoreInterruptedEffects(device);
    if (isSystemWideEnabled_) {
        restartPlaythroughOn(device);
        if (!setting(OVSystemPlayer::kMonoChannelFormatForBluetoothState, false)) {
            interruptEffectsForMonoOutput();
        }
        restartForRegainedSurround(device);
    } else {
        enableSystemWidePlayback();
    }
    resetBalanceIfLocked();
    scheduleNonSwitchableDeviceCheck(device);
}

void OrvoDirector::fixWirelessNoAudio(ObjectID device) {
    const ObjectID active = manager().activeDeviceId();
    if (device != 0 && active != 0 && device != active) {
        setDefaultOutputDevice(device);
    }
}

void OrvoDirector::deviceRemoved(ObjectID device) {
    OrvoDeviceManager& devices = manager();
    const ObjectID active = devices.activeDeviceId();
    if (device != active && isListed(active)) {
        if (device != devices.audioCaptureDevice()) {
            return;
        }
        ObjectID virtualDevice = devices.orvoDeviceId();
        if (virtualDevice == 0) {
            virtualDevice = devices.orvoDevice();
            devices.setOrvoDeviceId(virtualDevice);
        }
        if (virtualDevice == device || virtualDevice == 0) {
            fnd::Dictionary info;
            info[kDeviceIDKey] = fnd::Value(static_cast<int64_t>(device));
            // The handler of this notice would switch system-wide playback off a second time.
            stopObserving(kOrvoDeviceUninstalledNotification);
            fnd::NotificationCenter::defaultCenter().post(kOrvoDeviceUninstalledNotification, nullptr,
                                                          fnd::Value(info));
            applyDeviceAccess(false);
        } else {
            devices.setAudioCaptureDevice(virtualDevice);
        }
        return;
    }
    if (isSystemWideEnabled_) {
        awaitUserOutput();
    }
    // With nothing listed there is no device to fall back to: device 0 must never become the default output.
    ObjectID target =
        isListed(devices.lastActiveDeviceId()) ? devices.lastActiveDeviceId() : devices.firstOutputDevice();
    if (!isListed(target)) {
        // A desktop with no built-in speakers or headphones (a USB or HDMI output, another card) still has outputs:
        // keeping the virtual device as the default would play every application into nothing.
        const ObjectID virtualDevice = devices.orvoDeviceId();
        const auto& listed = devices.devicelist().devices();
        const auto other = std::find_if(listed.begin(), listed.end(), [&](const Device& d) {
            return d.id() != virtualDevice && d.id() != device && d.id() != devices.audioCaptureDevice();
        });
        target = other == listed.end() ? 0 : other->id();
    }
    if (target == 0 || !isListed(target)) {
        fnd::Log::info(kLogComponent, "the active output went away and no listed device can take its place");
        return;
    }
    takeOutput(target);
}

void OrvoDirector::restartPlaythroughOn(ObjectID device) {
    if (systemPlayer_ && !systemPlayer_->isSystemInSleep()) {
        systemPlayer_->stopPlaythrough();
    }
    // An output that is gone (an id from before the server restarted) is waited out: its replacement restarts
    // playthrough when it is listed.
    if (systemPlayer_ && !systemPlayer_->isSystemInSleep() && outputStateOf(device) == 0 &&
        playerfacts::isAlive(device)) {
        systemPlayer_->startPlaythrough();
    }
}

void OrvoDirector::dataSourceChanged(ObjectID device) {
    OrvoDeviceManager& devices = manager();
    const DeviceProfile type = outputTypeOfDevice(device);
    if (type == DeviceProfile::internalSpeaker || type == DeviceProfile::headphone) {
        if (devices.isSystemwideEnabled() == OVDeviceAccessState::enabled) {
            if (type == DeviceProfile::headphone) {
                devices.setOutputDeviceId(device);
                restartPlaythroughOn(device);
            } else if (device == devices.activeDeviceId()) {
                const ObjectID last = devices.lastActiveDeviceId();
                if (isListed(last)) {
                    devices.setOutputDeviceId(last);
                    restartPlaythroughOn(devices.lastActiveDeviceId());
                } else {
                    devices.setOutputDeviceId(device);
                    restartPlaythroughOn(device);
                }
            }
            resetBalanceIfLocked();
        } else {
            postDeviceProfileChange();
        }
    }
    refreshSurroundTypeFXSupport();
    postOutputDeviceSwitch(device);
}

void OrvoDirector::defaultOutputChanged(ObjectID device) {
    OrvoDeviceManager& devices = manager();
    // The server can tell of a new default before the list that names it has been read again: an output the user
    // just made the default would pass for gone, be announced as "Unknown" and be replaced.
    if (!isListed(device) || !isListed(devices.activeDeviceId())) {
        devices.reloadAudioDevicelist();
    }
    ++nonSwitchableGeneration_;
    const int64_t state = outputStateOf(device);
    if (state == 0) {
        announcedBlockingOutput_ = 0;
    }
    if (!systemPlayer_ || state != 0) {
        if (state == static_cast<int64_t>(OVSystemwideOutputDeviceState::faceTime)) {
            setDefaultOutputDevice(devices.activeDeviceId());
        }
        if (isSystemWideEnabled_) {
            disableSystemWidePlayback();
        }
        announceBlockingVirtualOutput(device);
        refreshSurroundTypeFXSupport();
    } else if (!shouldEnableSystemwidePlayback()) {
        postDeviceProfileChange();
        refreshSurroundTypeFXSupport();
    } else {
        ObjectID target = device;
        bool reselect = false;
        if (device == devices.orvoDeviceId() && !isListed(devices.activeDeviceId())) {
            target = devices.lastActiveDeviceId();
            reselect = true;
        }
        if (!isListed(target)) {
            fnd::Log::info(kLogComponent, "LTDeveloper output device does not exist - selected");
            target = devices.lastActiveDeviceId();
            reselect = true;
            if (!isListed(target)) {
                fnd::Log::info(kLogComponent, "LTDeveloper output device does not exist - lastSelected");
                target = devices.firstOutputDevice();
                if (!isListed(target)) {
                    fnd::Log::info(kLogComponent, "LTDeveloper output device does not exist - None");
                    target = 0;
                }
            }
        }
        if (target != 0 && reselect) {
            setDefaultOutputDevice(target);
        } else if (target != 0) {
            if (!awaitingUserOutput_) {
                rememberUserOutput(target);
            } else if (const ObjectID users = listedUserOutput(); users != 0 && users != target) {
                // While the user's output is away, or just back, the server names its own pick the default (it
                // does so as it comes back, before the program's device is there again): the user's output stays.
                target = users;
                devices.setOutputDeviceId(users);
            }
            if (isSystemWideEnabled_ && systemPlayer_ && systemPlayer_->playthroughOutput() == target) {
                // Playing there already: the program's device only takes the default back, as a restart would
                // cut the sound.
                if (defaultOutputDevice() != devices.audioCaptureDevice()) {
                    setDefaultOutputDevice(devices.audioCaptureDevice());
                }
                scheduleNonSwitchableDeviceCheck(target);
            } else {
                followOutput(target);
            }
            settleUserOutput();
        }
    }
    postOutputDeviceSwitch(device);
    if (setting(kAutoSwitchState, false)) {
        fnd::UserDefaults::standardUserDefaults()->setBool(kAutoSwitchState, false);
    }
}

void OrvoDirector::ownDeviceBecameDefault() {
    settleUserOutput();
    OrvoDeviceManager& devices = manager();
    const ObjectID active = devices.activeDeviceId();
    if (!systemPlayer_ || !isListed(active) || outputStateOf(active) != 0) {
        return;
    }
    if (!isSystemWideEnabled_) {
        if (shouldEnableSystemwidePlayback()) {
            fnd::Log::info(kLogComponent, "the program's device was made the default: system-wide processing starts");
            enableSystemWidePlayback();
        }
        return;
    }
    if (systemPlayer_->playthroughOutput() == 0) {
        fnd::Log::info(kLogComponent, "the program's device was made the default: playthrough starts again");
        followOutput(active);
    }
}

void OrvoDirector::applicationIsShutdownOrRebooted() {
    const ObjectID active = manager().activeDeviceId();
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setInteger(kCachedTransportType, static_cast<int64_t>(transportTypeOfDevice(active)));
    // The name arrives in a fixed-size buffer; what follows its end would make it unstorable.
    std::string name = deviceNameOfDevice(active, false);
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    defaults->setObject(kCachedDeviceName, fnd::Value(name));
}

void OrvoDirector::stopDeviceMonitoring() {
    ++wirelessFixGeneration_;
    ++nonSwitchableGeneration_;
    if (links_.manager || begun_) {
        manager().removeDriverStateListeners();
        if (auto* monitor = manager().deviceMonitor()) {
            monitor->stopMonitoring();
        }
    }
}

void OrvoDirector::startDeviceMonitoring() {
    registerDeviceMonitor();
}

void OrvoDirector::scheduleNonSwitchableDeviceCheck(ObjectID device) {
    const uint64_t generation = ++nonSwitchableGeneration_;
    if (device == 0 || !isVirtualOutputDevice(device) || !canDeviceBeDefaultOutput(device)) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    fnd::DispatchQueue::main()->after(kNonSwitchableCheckInterval, [this, alive, generation] {
        if (auto living = alive.lock(); living && *living) {
            validateDeviceNonSwitchableState(generation);
        }
    });
}

void OrvoDirector::validateDeviceNonSwitchableState(uint64_t generation) {
    if (generation != nonSwitchableGeneration_) {
        return;
    }
    if (!canDeviceBeDefaultOutput(manager().activeDeviceId())) {
        ++nonSwitchableGeneration_;
        fnd::NotificationCenter::defaultCenter().post(kUnsupportedDriverNonSwitchableStateNotification);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    fnd::DispatchQueue::main()->after(kNonSwitchableCheckInterval, [this, alive, generation] {
        if (auto living = alive.lock(); living && *living) {
            validateDeviceNonSwitchableState(generation);
        }
    });
}

void OrvoDirector::rememberLastActiveDevice(ObjectID device) {
    manager().setLastActiveDeviceId(device);
}

void OrvoDirector::relaunchApp() {
    if (links_.relaunchApp) {
        links_.relaunchApp();
    } else {
        fnd::Log::info(kLogComponent, "the virtual device vanished: a relaunch is needed");
    }
}

bool OrvoDirector::isExternalOutputDevice() const {
    ObjectID output = defaultOutputDevice();
    if (isSystemWideEnabled_ && systemPlayer_ && links_.manager && output == links_.manager->audioCaptureDevice()) {
        output = links_.manager->activeDeviceId();
    }
    return isExternalTransport(transportTypeOfDevice(output));
}

void OrvoDirector::verifyPlaythroughRouting() {
    if (setting(kShouldApplyFXNotAppliedFix, true) && isSystemWideEnabled_) {
        restartPlaythroughAwayFromDefault();
    }
    // A call that ended while nothing told the monitor (its terminate notice can be missed) leaves the output
    // routed for the call; the status item is a good moment to notice.
    if (OVOutputDeviceMonitor* monitor = manager().deviceMonitor();
        monitor && !monitor->isFaceTimeRunning() && monitor->facetimeRunningState()) {
        monitor->facetimeTerminateAction();
    }
}

void OrvoDirector::restartPlaythroughAwayFromDefault() {
    OrvoDeviceManager& devices = manager();
    ObjectID virtualDevice = devices.orvoDeviceId();
    if (virtualDevice == 0) {
        virtualDevice = devices.orvoDevice();
        devices.setOrvoDeviceId(virtualDevice);
    }
    const ObjectID output = defaultOutputDevice();
    if (output == 0 || virtualDevice == 0 || output == virtualDevice) {
        return;
    }
    if (systemPlayer_) {
        systemPlayer_->stopPlaythrough();
        systemPlayer_->startPlaythrough();
    }
    if (!setting(OVSystemPlayer::kMonoChannelFormatForBluetoothState, false)) {
        interruptEffectsForMonoOutput();
    }
}
