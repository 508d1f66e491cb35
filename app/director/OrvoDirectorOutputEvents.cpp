// The director's answers to the output-device monitor: devices that appear, go or change their source, a new default
// output, the output the user chose and the stand-in that serves while it is away.
#include "app/director/OrvoDirector.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/settings/OVDefaults.h"

#include "platform/audio/hal/Properties.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

using hal::ObjectID;
using playerfacts::setting;

namespace {

constexpr const char* kLogComponent = "OrvoDirector";

// AirPlay, built-in, virtual and aggregate transports all count as not external here.
bool isExternalTransport(uint32_t transport) {
    return transport == hal::kAudioDeviceTransportTypeUSB || transport == hal::kAudioDeviceTransportTypeBluetooth ||
           transport == hal::kAudioDeviceTransportTypeBluetoothLE || transport == hal::kAudioDeviceTransportTypeHDMI ||
           transport == hal::kAudioDeviceTransportTypeDisplayPort;
}

void removeDefault(const char* key) {
    fnd::UserDefaults::standardUserDefaults()->removeObject(key);
}

} // namespace

// The answer comes from the list the manager last read, not from the hardware: a removed device
// still counts as listed until the list is reloaded. Id 0 means no device and is not listed.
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

// State 0 is a new device, 1 a removed one, 2 a changed data source and 3 a new default output.
// Other values are ignored.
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
        // The program's own device as the default is no output to follow, as playthrough would
        // then play into itself. The test for 0 keeps "no device" from matching a capture device
        // that is not set.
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

// Returns to the output stored at power-off if the given device is that one and the setting, on by
// default, allows it. True tells newDeviceInstalled that the arrival is dealt with.
bool OrvoDirector::reconnectCachedOutputDevice(ObjectID device) {
    const ObjectID found = cachedOutputDevice();
    bool switched = false;
    if (found != 0 && found == device && setting(kShowOrvoAtLoginWebsite, true)) {
        setDefaultOutputDevice(device);
        switched = true;
    }
    // Both keys go whether or not the device matched, so the stored output gets a single try and
    // cannot pull the default away later.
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
    // With nothing stored, a USB or Bluetooth device is wanted and a display is not.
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
    // Counts as a return from sleep if the active output is gone, the arrival is external and the
    // player noted devices when the system went to sleep.
    bool returnedAfterSleep = false;
    if (systemPlayer_ && !isListed(manager().activeDeviceId())) {
        returnedAfterSleep = external && systemPlayer_->cachedDeviceCountOnSleep() > 0;
    }
    // The one-time flag can override the per-transport choices. With the flag set and the sleep
    // fix off, followOnce is true, and a display is considered even though its own switch is off.
    const bool followOnce = (returnedAfterSleep || !sleepFix) && autoSwitchOnce;
    // A new display under default settings gives external true, autoWanted false and followOnce
    // false, so it enters this branch and is dropped unless the player remembers it from sleep. A
    // USB device has autoWanted true and goes to the other branch, as does a device that is
    // neither external, virtual nor AirPlay.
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
        // An aggregate that contains the virtual device would feed playthrough back into itself.
        if (transport == hal::kAudioDeviceTransportTypeAggregate && !isUsableAggregateDevice(device)) {
            return;
        }
        // Without a player this is false, so no device is switched to on this path.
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
        // Raising the number cancels the check still pending for an earlier wireless device;
        // stopDeviceMonitoring cancels it the same way.
        const uint64_t generation = ++wirelessFixGeneration_;
        std::weak_ptr<bool> alive = alive_;
        fnd::DispatchQueue::main()->after(kWirelessReselectDelay, [this, alive, generation, device] {
            // The alive token is tested before the counter, because reading the counter goes
            // through the director, which may be gone by then.
            if (auto living = alive.lock(); living && *living && generation == wirelessFixGeneration_) {
                fixWirelessNoAudio(device);
            }
        });
    }
}

// Finds an output for system-wide playthrough when the active one is no longer listed. Returns
// true if an output was taken; false leaves the arrival to the ordinary rules in
// newDeviceInstalled.
bool OrvoDirector::adoptOutputAfterLoss(ObjectID device) {
    if (!isSystemWideEnabled_ || !systemPlayer_ || isListed(manager().activeDeviceId())) {
        return false;
    }
    // A wait that is already running is left alone, because awaitUserOutput would start its time
    // window afresh with each arrival.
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

// Tells whether playthrough may play on the device. The program's own device, an unlisted one, one
// that cannot be the default and one without output channels are refused; a channel count that
// cannot be read is taken as 0 and refused too. An aggregate has to pass its own check as well.
bool OrvoDirector::isUsableOutput(ObjectID device) {
    OrvoDeviceManager& devices = manager();
    if (device == devices.orvoDeviceId() || device == devices.audioCaptureDevice() || !isListed(device) ||
        !canDeviceBeDefaultOutput(device) || !outputChannels(device).value_or(0)) {
        return false;
    }
    return transportTypeOfDevice(device) != hal::kAudioDeviceTransportTypeAggregate || isUsableAggregateDevice(device);
}

// An empty result means that the device is not listed; rememberUserOutput relies on this to refuse
// it.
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

// Records the output as the user's choice and ends the wait for an earlier one. The UID is kept
// rather than the id, because outputs come back under new ids when the sound server restarts. A
// refused device leaves both the stored UID and the wait as they were.
void OrvoDirector::rememberUserOutput(ObjectID device) {
    OrvoDeviceManager& devices = manager();
    if (device == 0 || device == devices.orvoDeviceId() || device == devices.audioCaptureDevice()) {
        return;
    }
    std::string uid = uidOf(device);
    // The UID test also catches the virtual device under an id that the manager has not recorded
    // yet.
    if (uid.empty() || uid == OrvoDeviceManager::kVirtualDeviceUID) {
        return;
    }
    userOutputUID_ = std::move(uid);
    awaitingUserOutput_ = false;
    // Makes the pending end-of-wait block from awaitUserOutput do nothing.
    ++userOutputGeneration_;
}

// Starts the time window in which the user's output may come back. Does nothing if no output was
// remembered or if its UID still resolves to a device. A repeated call during a wait restarts the
// window.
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
            // The flag is cleared beforehand because this call may refuse the device. If no output
            // is listed by now, the old UID stays, and the next arrival can begin a new wait
            // through adoptOutputAfterLoss.
            rememberUserOutput(manager().activeDeviceId());
        }
    });
}

// Looks the stored UID up afresh, so it finds the output under its new id. Returns 0 while the
// output is away or cannot be played on.
ObjectID OrvoDirector::listedUserOutput() {
    if (userOutputUID_.empty()) {
        return 0;
    }
    const ObjectID users = manager().deviceIDForUID(userOutputUID_);
    return isUsableOutput(users) ? users : 0;
}

// Moves sound to the device. In system-wide mode the program's device stays the default and
// playthrough moves to the new output; otherwise the default output itself is changed.
void OrvoDirector::takeOutput(ObjectID device) {
    if (isSystemWideEnabled_ && systemPlayer_) {
        manager().setOutputDeviceId(device);
        followOutput(device);
        // Comes after the two calls above because it compares the active output and the current
        // default, which they may change.
        settleUserOutput();
        postOutputDeviceSwitch(device);
        return;
    }
    setDefaultOutputDevice(device);
}

// Ends the wait once the user's output is both usable and active and the program's device is the
// default. If the default comes later, ownDeviceBecameDefault calls this again.
void OrvoDirector::settleUserOutput() {
    OrvoDeviceManager& devices = manager();
    const ObjectID active = devices.activeDeviceId();
    if (awaitingUserOutput_ && active != 0 && active == listedUserOutput() &&
        defaultOutputDevice() == devices.audioCaptureDevice()) {
        fnd::Log::info(kLogComponent, "playthrough is back on the output the user chose");
        rememberUserOutput(active);
    }
}

// Brings processing onto the output: playthrough that is on is restarted there, and system-wide
// playback that is off is enabled instead.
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

// Runs after the delay set in newDeviceInstalled. If the speakers are still active by then, the
// headphones are made the default again; if the headphones became active, nothing happens.
void OrvoDirector::fixWirelessNoAudio(ObjectID device) {
    const ObjectID active = manager().activeDeviceId();
    if (device != 0 && active != 0 && device != active) {
        setDefaultOutputDevice(device);
    }
}

// Handles two kinds of loss. While the active output is still there, a removal matters only if it
// hit the device sound is captured from; otherwise a replacement output is sought.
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
        // If the lookup gives no virtual device, or the very one removed, it counts as
        // uninstalled. A different id means the virtual device is present under a new id, and
        // capture moves to that one.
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
        // The wait has to begin before a replacement is taken, so that a default event for the
        // replacement is not stored as the user's choice. Nothing starts if the user's output is
        // still present.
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
        // The removed device is excluded by id too, since the list may still hold it. With
        // speakers and USB gone and a display left, the display is chosen.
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

// Stops playthrough and starts it again if the system is awake, the output is alive and its state
// is 0, meaning nothing blocks it. Otherwise it stays stopped. The device is used for these tests
// alone: startPlaythrough takes no argument, so this method does not select the output.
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

// Follows the jack of the built-in output. Headphones take playthrough over from whatever was
// active; a change back to speakers while that device is active returns to the last active output
// if it is still listed. Other source types are just announced.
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

// Sorts a new default into blocked, not to be processed, or to be followed. In the last case it
// first settles on a listed target, then either reselects the default or moves playthrough to it.
void OrvoDirector::defaultOutputChanged(ObjectID device) {
    OrvoDeviceManager& devices = manager();
    // The server can tell of a new default before the list that names it has been read again: an output the user
    // just made the default would pass for gone, be announced as "Unknown" and be replaced.
    if (!isListed(device) || !isListed(devices.activeDeviceId())) {
        devices.reloadAudioDevicelist();
    }
    // Ends the periodic check that belonged to the previous output.
    ++nonSwitchableGeneration_;
    const int64_t state = outputStateOf(device);
    if (state == 0) {
        announcedBlockingOutput_ = 0;
    }
    if (!systemPlayer_ || state != 0) {
        // During a call the default goes back to the active output before system-wide playback is
        // switched off.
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
        // The target falls from the reported device to the last active one, then to the first
        // output, then to 0, which changes nothing. With reselect set, only the default is changed
        // in this pass and playthrough is not restarted here.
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
            // Outside a wait, the new default is taken as the user's choice. During one it is
            // followed but not remembered, so "Display" named by the server does not replace
            // "Desk" as the stored output.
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
            // The wait can end here if playthrough has just landed on the user's output.
            settleUserOutput();
        }
    }
    // The notice carries the device that was reported, even where another target was chosen.
    postOutputDeviceSwitch(device);
    // The flag serves one switch, so a change of default uses it up whichever way it was handled.
    if (setting(kAutoSwitchState, false)) {
        fnd::UserDefaults::standardUserDefaults()->setBool(kAutoSwitchState, false);
    }
}

// Makes sure that sound sent to the program's device comes out somewhere. It needs a player and an
// active output that is listed and not blocked; without them nothing is started.
void OrvoDirector::ownDeviceBecameDefault() {
    // The program's device has just become the default, which may be the last condition the wait
    // was missing.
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
    // An output of 0 means playthrough is not running. If it is running it is left alone, as a
    // restart would interrupt the sound.
    if (systemPlayer_->playthroughOutput() == 0) {
        fnd::Log::info(kLogComponent, "the program's device was made the default: playthrough starts again");
        followOutput(active);
    }
}

// Stores the transport type and name of the active output, from which the device is found again at
// the next start. A stored type of 0 leads to no switch.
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
    // Raising the two counters turns pending wireless and non-switchable checks into no-ops.
    ++wirelessFixGeneration_;
    ++nonSwitchableGeneration_;
    // Before begin, and with no manager supplied, there is nothing to stop, so the manager is not
    // asked for.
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

// Watches a virtual output that can be the default now, in case it loses that ability. The counter
// goes up before the device is judged, so an earlier check ends even if the new device needs none.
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

// Repeats itself under the same generation number until an output change raises the counter or the
// active output can no longer be the default. In the latter case one notice is posted and the
// checks end.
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

// The relaunch is done by the supplied link; without one it is only logged.
void OrvoDirector::relaunchApp() {
    if (links_.relaunchApp) {
        links_.relaunchApp();
    } else {
        fnd::Log::info(kLogComponent, "the virtual device vanished: a relaunch is needed");
    }
}

// In system-wide mode the default is the program's device, so the active output behind it is
// judged instead. With a USB device active, the answer is true although the default itself is
// virtual.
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
        // Reached when a call is recorded but none is running. The action clears the record, so
        // the next check finds nothing to end.
        monitor->facetimeTerminateAction();
    }
}

// Restarts playthrough when another output holds the default role, which gives the role back to
// the program's device. If the virtual device is the default already, playthrough is left
// undisturbed.
void OrvoDirector::restartPlaythroughAwayFromDefault() {
    OrvoDeviceManager& devices = manager();
    ObjectID virtualDevice = devices.orvoDeviceId();
    if (virtualDevice == 0) {
        virtualDevice = devices.orvoDevice();
        devices.setOrvoDeviceId(virtualDevice);
    }
    const ObjectID output = defaultOutputDevice();
    // Without a default output or a virtual device there is nothing to compare, so 0 on either
    // side also ends here.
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
