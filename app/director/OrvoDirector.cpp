/*
 * Decides whether sound is processed system-wide or in the program's own media player, and moves
 * the effects, gains and surround mode to whichever is in charge. begin() and resume() add the
 * observers, build the system player and end in applyDeviceAccess(), which enables or disables
 * system-wide playback. Notifications and the device monitor lead back into the same paths, and an
 * interruption tears the system player down and builds it again. Observers and the monitor's
 * callback hold alive_ weakly and check it before touching the director. Collaborators come from
 * links_, with shared instances or built-in steps where a link is not set.
 */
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

void removeDefault(const char* key) {
    fnd::UserDefaults::standardUserDefaults()->removeObject(key);
}

// 'sdbl' on the virtual device: the driver learns that the program has started and the device may be shown.
void markVirtualDeviceStarted(ObjectID virtualDevice) {
    const hal::PropertyAddress address{au::fourcc("sdbl"), hal::kAudioObjectPropertyScopeGlobal,
                                       hal::kAudioObjectPropertyElementMain};
    // An id of 0 means that there is no virtual device, and the property check skips a device that
    // does not offer this property.
    if (virtualDevice != 0 && hal::System::shared().hasProperty(virtualDevice, address)) {
        hal::System::shared().setPropertyValue(virtualDevice, address, fnd::Value("1"));
    }
}

} // namespace

// The instance is created on first use and not deleted, so it stays valid while other static
// objects are destroyed at exit.
OrvoDirector& OrvoDirector::director() {
    static OrvoDirector* shared = new OrvoDirector();
    return *shared;
}

OrvoDirector::OrvoDirector() = default;

OrvoDirector::~OrvoDirector() {
    *alive_ = false;
    // The flag is already down here, so a handler that still gets to run finds it false and leaves
    // the director alone.
    observations_.clear();
}

// A media player that exists already is given the new tracker here, since mediaPlayer() reads
// links_ just once, on creation. The system player takes its copy in setUpSystemPlayer(), so
// changes reach it at the next setup.
void OrvoDirector::setLinks(Links links) {
    links_ = std::move(links);
    if (mediaPlayer_) {
        mediaPlayer_->setSessionTracker(links_.player.sessions);
    }
}

// The shared manager is stored in links_ on first use. systemwideOutputDeviceSupportState() is
// const and reads links_.manager directly, so until then it answers 0.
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
    // The first registration wins: a later call with the same name changes nothing, even with
    // another handler, until the name is erased.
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
    // Both overloads share one map, so a name is held by one of them, not by both.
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

// Erasing a name that is not held does nothing, so callers need not check first.
void OrvoDirector::stopObserving(const char* name) {
    observations_.erase(name);
}

// begin() asks for the power-off observer. A restart passes false, because
// removeRunningObservers() leaves that name in place and it lives through the restart.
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

// The account observer is removed here although addRunningObservers() does not add it; begin(),
// resume() and restartPlaythrough() each register it as a late step. The power-off and uninstall
// observers stay.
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
    // The director is filled in on a copy, so links_ keeps what the caller set.
    OVSystemPlayer::Links links = links_.player;
    links.director = this;
    systemPlayer_ = OVSystemPlayer::create(links_.manager ? links_.manager : OrvoDeviceManager::shared(), links);
    systemPlayer_->setUseSharedMemoryApproach(false);
}

void OrvoDirector::applyComponentSteps() {
    // With no installer link the step counts as done. A failed installation returns before
    // applyDeviceAccess(), so neither the enabling nor the disabling path runs.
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
    // Whichever path the access step took, a stored off state ends with muted effects, and both
    // gains are then worked out from that muted state.
    if (!OVDefaults::sharedDefaults()->orvoState()) {
        audioSystem().muteEffects();
        applyPreampGain();
        updateMediaPlayerPreamp();
    }
}

void OrvoDirector::registerDeviceMonitor() {
    std::weak_ptr<bool> alive = alive_;
    manager().startOutputDeviceMonitoring([this, alive](int64_t state, ObjectID device) {
        // Negative states are dropped before the cast below, where -1 would turn into the largest
        // 64-bit number.
        if (auto living = alive.lock(); living && *living && state >= 0) {
            handleDeviceMonitorState(static_cast<uint64_t>(state), device);
        }
    });
}

// Order matters here. The cached output is restored before the default output is read, the system
// player exists before access is applied, and the monitor is registered once the first state is in
// place.
void OrvoDirector::begin() {
    if (begun_) {
        return;
    }
    // Set before the work starts, so a call that comes in meanwhile returns at once.
    begun_ = true;
    fnd::Log::info(kLogComponent, "begin");
    restoreCachedOutputDevice();
    addRunningObservers(true);
    setUpSystemPlayer();
    applyCurrentSurroundMode();
    // Read after restoreCachedOutputDevice(), which may just have changed the default output.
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
    // Automatic switching does not carry over from the last run: a stored true is put back to
    // false, and a stored false is not written again.
    if (setting(kAutoSwitchState, false)) {
        fnd::UserDefaults::standardUserDefaults()->setBool(kAutoSwitchState, false);
    }
    observe(fnd::NotificationCenter::defaultCenter(), kActiveAccountSetNotification, &OrvoDirector::accountUpdated);
    restoreAutoEQState();
}

// Unlike begin() it has no guard and leaves out the cached output, the balance reset, the player
// queues and the auto-EQ state. It sets begun_, so a later end() does its work.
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

// A shorter way up after an interruption: components are not installed again, and the manager's
// output id and the remembered user output are left as they are.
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

// The teardown has to come first: it removes the observers and stops the monitor, both of which
// the restart registers anew.
void OrvoDirector::didInterruptPlaythrough() {
    tearDownForRestart();
    restartPlaythrough();
}

void OrvoDirector::tearDownForRestart() {
    removeRunningObservers();
    // Sessions are concluded while the system player still exists.
    if (links_.concludeEndSessions) {
        links_.concludeEndSessions();
    }
    if (systemPlayer_) {
        systemPlayer_->ov_systemPowerOff();
        // The audio system holds the active player as a plain pointer, so it has to let go before
        // the player is destroyed.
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
    // A saveQueue link replaces the saving of the shared queue; the two do not both run.
    if (links_.saveQueue) {
        links_.saveQueue();
    } else {
        OVMusicPlayerQueue::sharedQueue()->save();
    }
    // Also drops what removeRunningObservers() leaves in place, such as the power-off and
    // uninstall observers.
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
    // The output is handed back when the driver stays visible and the helper does not keep
    // running. This comes after tearDown(), when the system player no longer holds the output.
    if (!setting(kShouldHideDriverOnAppQuit, true) && !setting(kKeepHelperRunningState, true)) {
        handBackOutputDevice();
    }
    if (links_.endHelperCommunication) {
        links_.endHelperCommunication();
    }
}

// Moves the default output to another device and back to the active one. With USB headphones
// active, for example, it goes to the internal speaker and then to the USB device again.
void OrvoDirector::handBackOutputDevice() {
    OrvoDeviceManager& devices = manager();
    // Read once at the start, since the switches below change the default output and this is the
    // device to come back to.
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
    // With no other device to pass through, the default output is left untouched.
    auto switchThrough = [&](ObjectID other) {
        if (other != 0) {
            setDefaultOutputDevice(other);
            setDefaultOutputDevice(active);
        }
    };
    if (transport == hal::kAudioDeviceTransportTypeBuiltIn) {
        // Among built-in outputs just the headphone jack needs the detour; built-in speakers are
        // left as they are.
        if (outputDataSourceOfDevice(active) != au::fourcc("hdpn")) {
            return;
        }
        const ObjectID speaker = internalSpeaker();
        if (speaker == 0) {
            return;
        }
        // If the speaker and the headphones are the same device, switching to the speaker would be
        // no change, so the detour goes through the first output that is not built in.
        switchThrough(speaker != active ? speaker : devices.firstNonBuiltInOutputDevice());
        return;
    }
    if (const ObjectID speaker = internalSpeaker(); speaker != 0) {
        setDefaultOutputDevice(speaker);
        setDefaultOutputDevice(active);
    }
}

// Looks for the cached device by transport type and name, then for the first listed device with
// the same transport type. If a cached USB device is gone but another is plugged in, the other one
// is returned; 0 means nothing was found.
hal::ObjectID OrvoDirector::cachedOutputDevice() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    const auto transport = static_cast<uint32_t>(defaults->integerForKey(kCachedTransportType));
    // A transport type of 0 is taken as nothing cached.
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
    // Both keys are removed even when the device was not found or not restored, so a cached choice
    // is used for one launch at most.
    removeDefault(kCachedTransportType);
    removeDefault(kCachedDeviceName);
    manager().notifyDriverOnBalanceIssueStatus();
    markVirtualDeviceStarted(manager().orvoDeviceId());
}

void OrvoDirector::restorePlayerQueues() {
    const auto& queue = OVMusicPlayerQueue::sharedQueue();
    // mediaPlayer() creates the player on first use, so mediaPlayer_ is set when the next line
    // passes it on. Both links between queue and player are in place before the queue is restored.
    mediaPlayer().setDatasource(queue);
    queue->setDelegate(mediaPlayer_);
    if (links_.restoreQueue) {
        links_.restoreQueue();
    } else {
        queue->restore();
    }
    // A station chosen later loads into the same player.
    OVRadioMusicQueue::sharedQueue()->setPlayerDelegate(mediaPlayer_);
    // A null value means that no station was stored, and the radio queue is then left as it is.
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
    // The reset belongs to the single version named by kBalanceResetVersion, and a stored true in
    // kBalanceResetOnAppUpdate keeps it from running.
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
    // The current state is handed back to the setter, and the notice goes out afterwards, so its
    // observers read the restored state.
    autoEQ->setIsAutoEqActiveWithState(autoEQ->isAutoEQActive());
    fnd::NotificationCenter::defaultCenter().post(kAutoEQPropertyDidUpdateNotification, autoEQ.get());
}

void OrvoDirector::resetBalanceIfLocked() {
    // The volume control belongs to running playthrough, so with the lock on but nothing played
    // through, the balance is left alone.
    if (!setting(kLockCenterBalanceState, false) || !systemPlayer_ || !systemPlayer_->volumeControl()) {
        return;
    }
    // The leveller keeps the played device centred while the lock holds; a switch starts it centred.
    const ObjectID played = manager().activeDeviceId();
    if (played != 0 && isBalanceSettable(played)) {
        setBalanceOfDevice(played, 0.5f);
    }
}

// Returns the director to its state before begin(), with no links and no players, ready to be set
// up again.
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
    // The counters go up and not back to zero, so a number taken before the reset cannot match
    // again later.
    ++wirelessFixGeneration_;
    ++nonSwitchableGeneration_;
    userOutputUID_.clear();
    awaitingUserOutput_ = false;
    ++userOutputGeneration_;
    *alive_ = false;
    // A new flag is made and the old one is not raised again: callbacks from before the reset keep
    // seeing false or nothing, while new registrations get a live flag.
    alive_ = std::make_shared<bool>(true);
}

// ---- System-wide mode, effect state and pre-amplifier.

void OrvoDirector::muteEffects() {
    // Muting comes before the gains, because the media player's factor depends on whether the
    // surround effect is muted.
    audioSystem().muteEffects();
    applyPreampGain();
    updateMediaPlayerPreamp();
}

// System-wide playback is brought up first if it is allowed but not yet on, so the effects are
// unmuted with the right player in charge.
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
        // The caller's completion stands outside the check on purpose: it runs even if the
        // director was reset in the meantime, when the gains are no longer touched.
        if (completion) {
            completion(status);
        }
    });
}

void OrvoDirector::applyOrvoState() {
    if (OVDefaults::sharedDefaults()->orvoState()) {
        if (!isSystemWideEnabled_ && shouldEnableSystemwidePlayback()) {
            enableSystemWidePlayback();
            // Enabling has already unmuted the effects and set both gains, so nothing is left to
            // do here.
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
    // Switching an effect on can make the surround effect live, which changes the media player's
    // factor from the full gain to the auto-EQ part alone.
    updateMediaPlayerPreamp();
}

void OrvoDirector::didUpdateAutoEQPreamp() {
    applyPreampGain();
    updateMediaPlayerPreamp();
}

// Without a gain setting the last factor stays in force. Without auto-EQ the median counts as 0 dB
// and is marked as not to be applied.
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
        // The player keeps the factor for engine objects it builds later; one that is already
        // there is given it directly below.
        systemPlayer_->setPreampGain(factor);
        if (const auto& engine = systemPlayer_->systemPlayer()) {
            engine->setPreampGainFactor(static_cast<float>(factor));
        }
    }
}

// The cases are tried in order. A gain of -6 dB still gives 1.0 while system-wide playback is
// possible, as the system player carries the gain then. Otherwise a live surround effect leaves
// the auto-EQ part, and with no gain setting the default part is multiplied by it.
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
    // Left empty when there is no gain setting, which the calculation treats differently from a
    // setting of 0 dB.
    std::optional<float> gain;
    if (preamp) {
        gain = preamp->gainLevel();
    }
    mediaPlayer().setPreampGainFactor(mediaPlayerPreampFactor(shouldEnableSystemwidePlayback(), isActiveSurroundLive(),
                                                              gain, autoEQ && autoEQ->shouldApplyAutoEQ(),
                                                              autoEQ ? autoEQ->medianValue() : 0.0f));
}

// Before a system player exists there is nothing to judge the output with, so the device access
// alone decides.
bool OrvoDirector::shouldEnableSystemwidePlayback() {
    if (systemPlayer_ && systemwideOutputDeviceSupportState() != 0) {
        return false;
    }
    return manager().isSystemwideEnabled() == OVDeviceAccessState::enabled;
}

// Tells the user once per blocked output. If device 50 is blocked, the first call posts and a
// second call for 50 is silent. After a call for a usable device the record is back at 0, and 50
// is announced again.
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
    // Recorded before the notice is posted, so a handler that leads back here does not make it go
    // out twice.
    announcedBlockingOutput_ = output;
    fnd::Log::info(kLogComponent, "processing waits: the default output is another application's virtual device");
    fnd::Dictionary info;
    info[kDeviceIDKey] = fnd::Value(static_cast<int64_t>(output));
    // Device names can end in NUL characters, which are no part of what the user reads.
    std::string name = playerfacts::nameOf(output);
    // Takes out each NUL character in the name, wherever it stands, and not just those at the end.
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    info[kDeviceNameKey] = fnd::Value(name);
    fnd::NotificationCenter::defaultCenter().post(kVirtualOutputNeedsSwitchPermissionNotification, nullptr,
                                                  fnd::Value(std::move(info)));
}

void OrvoDirector::allowVirtualOutputSwitch() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // The permission is stored before access is applied again, because that call judges the output
    // anew.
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

// Without a system player the answer is 0, the same value as usable, so callers that need a player
// have to check for one themselves.
int64_t OrvoDirector::outputStateOf(ObjectID device) const {
    if (!systemPlayer_) {
        return 0;
    }
    return static_cast<int64_t>(systemPlayer_->systemwideOutputDeviceState(device));
}

bool OrvoDirector::isPlayingthrough() const {
    return isSystemWideEnabled_ && systemPlayer_ && systemwideOutputDeviceSupportState() == 0;
}

// Hands processing over to the system player. The virtual device is shown, the media player's own
// effects are muted, and the effects, mode and gain are set before the start. Steps that need a
// running engine, or may have to restart it, follow.
void OrvoDirector::enableSystemWidePlayback() {
    isSystemWideEnabled_ = true;
    manager().setOrvoDeviceHidden(false);
    OrvoAudioSystem& system = audioSystem();
    system.setIsSystemWideEnabled(true);
    // The volume service works on the virtual device, which tap mode does not play through, so it
    // is not started there.
    if (!setting(OVSystemPlayer::kShouldUseTapPlaythrough, false)) {
        startAppwideVolumeService();
        if (appwideVolumeController_) {
            appwideVolumeController_->setEnabledVolumeControl(setting(kApplicationWideVolumeState, true));
        }
    }
    // The program's own sound passes through the system-wide effects too, so its own effects are
    // muted to keep it from being processed twice.
    mediaPlayer().muteAllEffects();
    mediaPlayer().setSystemwidePlaybackState(true);
    system.setActivePlayer(systemPlayer_.get());
    const bool tap = setting(OVSystemPlayer::kShouldUseTapPlaythrough, false);
    if (OVSurroundEffect* surround = activeSurroundEffect(); surround && systemPlayer_) {
        // Capture by process tap gives the effect no spatial source to work from.
        surround->setEnableSpatialSurround(!tap);
        // A stored mode other than 0 becomes 1, so a stored 2 gives 1 as well; with a tap the
        // result is 0 whatever is stored.
        systemPlayer_->setPlayerSurroundMode(!tap && storedSurroundMode(*surround) != 0 ? 1 : 0);
    }
    // The effects follow the on/off state before the player starts with them, so it never plays them unmuted by
    // mistake.
    if (OVDefaults::sharedDefaults()->orvoState()) {
        system.unmuteAllEffects();
    } else {
        system.muteEffects();
    }
    // Applied before the start, so the engine object begins with the right gain and not with an
    // older one.
    applyPreampGain();
    updateMediaPlayerPreamp();
    if (systemPlayer_) {
        systemPlayer_->startWithEffects(system.systemAudioEffectslist().allEffects());
    }
    // Applied once more, because the start may have built an engine object that did not exist at
    // the first call.
    applyPreampGain();
    if (systemPlayer_) {
        systemPlayer_->setSoftRendering(setting(kSofRenderingState, false));
    }
    system.reloadAutoEQ();
    if (!setting(OVSystemPlayer::kMonoChannelFormatForBluetoothState, false)) {
        interruptEffectsForMonoOutput();
    }
    // The refresh stands first in the condition, so it runs for stereo outputs too. A restart
    // follows when it returns true and the output has more than two channels; an unknown channel
    // count is taken as 0.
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

// Hands processing back to the media player. The system player is powered off but kept, so
// enableSystemWidePlayback() can start it again later.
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
    // From here on effect changes go to the media player. The pointer must not stay on the system
    // player, which is no longer the one in charge.
    system.setActivePlayer(&mediaPlayer());
    mediaPlayer().setSoftRendering(setting(kSofRenderingState, false));
    if (OVSurroundEffect* surround = activeSurroundEffect()) {
        // Needs both spatial surround switched on and a stored mode other than 0; otherwise the
        // media player gets mode 0.
        mediaPlayer().setPlayerSurroundMode(
            surround->enableSpatialSurround() && storedSurroundMode(*surround) != 0 ? 1 : 0);
    }
    if (mediaPlayer().activePlayerType() == OrvoPlayerType::streamMusicPlayer) {
        unmuteEffects();
    }
    // The stored state has the last word: if processing is off, the effects are muted even when
    // the stream player's step above unmuted them.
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
            // The completion hands over to the main queue and checks the flag there, since the
            // director may be reset between the two.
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

// Starts or ends following the removal of the virtual device without enabling or disabling
// playback, unlike applyDeviceAccess().
void OrvoDirector::observeDeviceUninstall(bool follow) {
    if (!follow) {
        stopObserving(kOrvoDeviceUninstalledNotification);
        return;
    }
    refreshHdphTypeHandler();
    observe(fnd::NotificationCenter::defaultCenter(), kOrvoDeviceUninstalledNotification,
            &OrvoDirector::orvoDeviceUninstalled);
}

// Granted access is not enough to enable playback, as the output may still be unsuitable. Playback
// is then disabled and the user may be told, but the uninstall observer stays. Without access that
// observer goes too.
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
    // Losing the virtual device is treated like losing access: the media player takes over and
    // this observer is removed.
    applyDeviceAccess(false);
}

void OrvoDirector::startAppwideVolumeService() {
    if (!appwideVolumeController_) {
        OrvoDeviceManager& devices = manager();
        ObjectID virtualDevice = devices.orvoDeviceId();
        // If the manager has no id yet, the device is looked up and the result stored in the
        // manager, so later readers find it there.
        if (virtualDevice == 0) {
            virtualDevice = devices.orvoDevice();
            devices.setOrvoDeviceId(virtualDevice);
        }
        appwideVolumeController_ = links_.makeVolumeController ? links_.makeVolumeController(virtualDevice)
                                                               : OVAppwideVolumeController::create(virtualDevice);
        // Creation can fail, and the service is then left out; the caller checks the controller
        // before using it.
        if (!appwideVolumeController_) {
            return;
        }
    }
    // The controller may be left from an earlier call, so a service that is already running is not
    // started a second time.
    if (!appwideVolumeController_->isServiceRunning()) {
        appwideVolumeController_->startService();
    }
}

void OrvoDirector::postDeviceProfileChange() {
    OVOrvoDeviceProfile& profile = OVOrvoDeviceProfile::sharedDeviceProfile();
    const DeviceProfile kind = manager().activeDeviceOutputType();
    // An unchanged profile ends here, so the media player is not told of a change that did not
    // take place.
    if (kind == profile.deviceProfile()) {
        return;
    }
    profile.updateDeviceProfile(kind);
    mediaPlayer().deviceProfileChanged();
}

// A surround effect counts as live when it is the active one, has an effect model and is not
// muted.
bool OrvoDirector::isActiveSurroundLive() {
    OVSurroundEffect* surround = activeSurroundEffect();
    return surround && surround->effect() && !surround->effect()->isMute();
}

OrvoMediaPlayer& OrvoDirector::mediaPlayer() {
    if (!mediaPlayer_) {
        // The player gets a function and not a finished list, so the effects are read when it asks
        // for them, from the audio system that exists at that moment.
        mediaPlayer_ =
            std::make_shared<OrvoMediaPlayer>([this] { return audioSystem().mediaPlayerEffectslist().allEffects(); });
        // The music player's day session is the one the system-wide player counts in.
        mediaPlayer_->setSessionTracker(links_.player.sessions);
    }
    return *mediaPlayer_;
}
