// The system-wide player's judgement of output devices, and its sleep, wake, power-off and session handling.
#include "app/director/OVSystemPlayer.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVSystemPlayerDirector.h"
#include "app/director/PlayerDeviceFacts.h"
#include "platform/audio/hal/Properties.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/WorkspaceNotifications.h"

#include <algorithm>

using namespace hal;
using namespace playerfacts;

namespace {

// Sleep, wake and power-off change the user's output: the log says which of them did.
constexpr const char* kLogComponent = "systemplayer";
// Recorded as flags at sleep and compared again at wake, to tell headphones from the internal
// speaker where the listed device alone does not.
constexpr uint32_t kDataSourceHeadphones = au::fourcc("hdpn");
constexpr uint32_t kDataSourceInternalSpeaker = au::fourcc("ispk");

// An unknown device and an empty name both give no value, so wake treats them as "nothing
// recorded" and two nameless devices do not match each other.
std::optional<std::string> nameOrNone(ObjectID device) {
    std::string name = nameOf(device);
    if (device == kAudioObjectUnknown || name.empty()) {
        return std::nullopt;
    }
    return name;
}

// With nothing recorded the answer is false. Otherwise an exact match is enough, and namesMatch()
// decides for names that differ.
bool sameName(const std::string& name, const std::optional<std::string>& recorded) {
    return recorded && (name == *recorded || OrvoDeviceManager::namesMatch(name, *recorded));
}

} // namespace

// The order sets the priority: AirPlay is reported even while FaceTime runs, and FaceTime even for
// a virtual device. The app's own virtual device is accepted before the virtual-driver test;
// another virtual device gives unsupportedDriver unless kDriverSwitchAllowed is on, and that
// setting is off by default.
OVSystemwideOutputDeviceState OVSystemPlayer::systemwideOutputDeviceState(ObjectID device) const {
    if (transportTypeOfDevice(device) == kAudioDeviceTransportTypeAirPlay) {
        return OVSystemwideOutputDeviceState::airPlay;
    }
    if (manager_->deviceMonitor() && manager_->deviceMonitor()->isFaceTimeRunning()) {
        return OVSystemwideOutputDeviceState::faceTime;
    }
    if (device == manager_->orvoDeviceId() || !isVirtualOutputDevice(device)) {
        return OVSystemwideOutputDeviceState::usable;
    }
    return setting(kDriverSwitchAllowed, false) ? OVSystemwideOutputDeviceState::usable
                                                : OVSystemwideOutputDeviceState::unsupportedDriver;
}

// ---- Observations. Workspace notices arrive on the main queue and are handled at once: the will-sleep handler
// must be done before the system layer lets the machine sleep.

namespace {

using Handler = void (OVSystemPlayer::*)();

// The callback holds the player weakly, so a registration does not prolong its life; the locked
// pointer keeps it alive until the handler returns.
std::shared_ptr<fnd::NotificationCenter::Observation> observeWorkspace(const std::weak_ptr<OVSystemPlayer>& weak,
                                                                       const char* name, Handler handler) {
    return fnd::NotificationCenter::workspaceCenter().addObserver(
        name, nullptr, nullptr, [weak, handler](const fnd::NotificationCenter::Notification&) {
            if (auto self = weak.lock()) {
                ((*self).*handler)();
            }
        });
}

// Clearing the list makes a second call do nothing. The handlers below call this too, so an
// observation may be removed while its own notice is being delivered.
void removeAll(std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>>& observations) {
    for (auto& observation : observations) {
        observation->remove();
    }
    observations.clear();
}

} // namespace

// Removing the old set first keeps a repeated call from running each handler twice. The player
// must already be owned by a shared_ptr, or weak_from_this() is empty and the handlers do nothing.
void OVSystemPlayer::observeSleepAndPowerOff() {
    stopObservingSleepAndPowerOff();
    const std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    sleepObservations_ = {
        observeWorkspace(weak, sys::kWorkspaceWillSleepNotification, &OVSystemPlayer::ov_systemWillSleep),
        observeWorkspace(weak, sys::kWorkspaceSessionDidResignActiveNotification, &OVSystemPlayer::ov_systemPowerOff),
        observeWorkspace(weak, sys::kWorkspaceWillPowerOffNotification, &OVSystemPlayer::ov_systemPowerOff)};
}

void OVSystemPlayer::stopObservingSleepAndPowerOff() {
    removeAll(sleepObservations_);
}

// The counterpart of observeSleepAndPowerOff(): the sleep and power-off handlers arm this set and
// disarm the other, and the wake and activation handlers disarm this one.
void OVSystemPlayer::observeWakeAndActivation() {
    stopObservingWakeAndActivation();
    const std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    wakeObservations_ = {
        observeWorkspace(weak, sys::kWorkspaceSessionDidBecomeActiveNotification,
                         &OVSystemPlayer::ov_systemBecomeActive),
        observeWorkspace(weak, sys::kWorkspaceDidWakeNotification, &OVSystemPlayer::ov_systemWillWake)};
}

void OVSystemPlayer::stopObservingWakeAndActivation() {
    removeAll(wakeObservations_);
}

// ---- Handlers.

void OVSystemPlayer::ov_systemWillSleep() {
    fnd::Log::info(kLogComponent, "sleep: playthrough stops, the output stays");
    // Monitoring stops before anything else, so that device changes on the way into sleep are not
    // taken for the user's choice.
    if (links_.director) {
        links_.director->stopDeviceMonitoring();
    }
    stopObservingSleepAndPowerOff();
    isSystemInSleep_ = true;
    // The snapshot is taken before stopPlaythrough(), while the output still is as the user left
    // it. reconnectAfterWake() and shouldSwitchToNewDevice() decide from it until
    // clearSleepState() drops it.
    const ObjectID active = activeDevice();
    cachedDevicesOnSleep_ = manager_->physicalDevices();
    lastActiveDeviceBeforeSleep_ = nameOrNone(manager_->lastActiveDeviceId());
    const uint32_t transport = transportTypeOfDevice(active);
    // For a USB output this leaves isUSBPortConnected_ true and the other two false; for a
    // built-in output all three are false, and the data source below tells headphones from
    // speaker.
    isHDMIDisplayPortConnected_ = isExternalDisplayTransport(transport);
    isUSBPortConnected_ = isUSBTransport(transport);
    isBluetoothDeviceConnected_ = isBluetoothTransport(transport);
    const uint32_t dataSource = outputDataSourceOfDevice(active);
    isHeadphoneConnected_ = dataSource == kDataSourceHeadphones;
    isInternalspeaker_ = dataSource == kDataSourceInternalSpeaker;
    cachedActiveDeviceNameOnSleep_ = nameOrNone(active);
    // A transport that cannot be read is no transport: wake then decides by names and the auto-switch choices.
    cachedTransporttype_ = transport != 0 ? std::optional<uint32_t>(transport) : std::nullopt;
    stopPlaythrough();
    observeWakeAndActivation();
}

void OVSystemPlayer::ov_systemPowerOff() {
    fnd::Log::info(kLogComponent, "power-off or session switched away: the real output is the default again");
    if (links_.director) {
        links_.director->stopDeviceMonitoring();
    }
    // Unlike sleep, this gives up the virtual output and records no devices, so
    // ov_systemBecomeActive() can start again without a search.
    endSystemwidePlayback();
    isSystemInSleep_ = true;
    stopObservingSleepAndPowerOff();
    observeWakeAndActivation();
}

// Shared by both ways back. The effects learn the current output kind and the device check is
// scheduled before monitoring can report new events.
void OVSystemPlayer::restartDeviceMonitoring() {
    if (links_.director) {
        links_.director->postDeviceProfileChange();
        links_.director->scheduleNonSwitchableDeviceCheck(activeDevice());
        links_.director->startDeviceMonitoring();
    }
}

void OVSystemPlayer::ov_systemBecomeActive() {
    fnd::Log::info(kLogComponent, "session active again: playthrough starts");
    restartDeviceMonitoring();
    // Cleared before startPlaythrough(), so that playback starts with the player already counted
    // as awake.
    isSystemInSleep_ = false;
    stopObservingWakeAndActivation();
    startPlaythrough();
}

void OVSystemPlayer::ov_systemWillWake() {
    fnd::Log::info(kLogComponent, "wake: the output is looked for again");
    // isSystemInSleep_ stays true here, unlike in ov_systemBecomeActive(); reconnectAfterWake()
    // clears it on whichever path it takes.
    restartDeviceMonitoring();
    stopObservingWakeAndActivation();
    // Lets shouldSwitchToNewDevice() accept the sleep-time device once when it reappears. A
    // built-in output sets none of these flags and gets no such permission.
    if (isHDMIDisplayPortConnected_ || isUSBPortConnected_ || isBluetoothDeviceConnected_) {
        shouldAutoConnect_ = true;
    }
    // Devices come back one by one after wake; give them a moment before deciding.
    afterOnMain(kWakeReconnectDelay, [](OVSystemPlayer& self) { self.reconnectAfterWake(); });
}

// ---- Reconnecting after wake.

bool OVSystemPlayer::isActiveDeviceTheSleepTimeDevice() {
    const ObjectID active = activeDevice();
    const auto& listed = manager_->devicelist().devices();
    const bool activeListed =
        std::any_of(listed.begin(), listed.end(), [&](const Device& device) { return device.id() == active; });
    // No name was recorded, so there is nothing to compare and being listed is enough.
    if (!cachedActiveDeviceNameOnSleep_) {
        return activeListed;
    }
    // The device may be the same while its data source is not: asleep on headphones and awake on
    // the internal speaker, the active device is still listed but the answer is false.
    if (isHeadphoneConnected_) {
        return activeListed && outputDataSourceOfDevice(active) == kDataSourceHeadphones;
    }
    if (isInternalspeaker_) {
        return activeListed && outputDataSourceOfDevice(active) == kDataSourceInternalSpeaker;
    }
    // For other outputs the id must be listed under the recorded name.
    return manager_->isDeviceListed(active, *cachedActiveDeviceNameOnSleep_);
}

void OVSystemPlayer::startPlaythroughAfterWake() {
    isSystemInSleep_ = false;
    startPlaythrough();
}

void OVSystemPlayer::makeDefaultOutputAfterWake(ObjectID device) {
    // The director's device-change handling starts playthrough on it.
    setDefaultOutputDevice(device);
    isSystemInSleep_ = false;
}

// Decides in a fixed order: start on the present output, else switch to a newly arrived device,
// else to a stop-gap, else look at what is left of the sleep-time output. The first step that
// applies ends the search.
void OVSystemPlayer::reconnectAfterWake() {
    // Copied before the reload, so the difference shows what the list did not know yet: with A
    // before and A, B after, only B counts as added.
    const std::vector<Device> before = manager_->physicalDevices();
    manager_->reloadAudioDevicelist();
    const std::vector<Device> after = manager_->physicalDevices();
    std::vector<Device> added;
    for (const Device& device : after) {
        if (std::none_of(before.begin(), before.end(), [&](const Device& old) { return old.id() == device.id(); })) {
            added.push_back(device);
        }
    }
    // Stays kAudioObjectUnknown when nothing was added or none of the added devices may be
    // switched to automatically.
    const ObjectID candidate = firstAutoSwitchableDevice(added);
    const ObjectID active = activeDevice();
    const auto isListed = [this](ObjectID device) {
        const auto& listed = manager_->devicelist().devices();
        return std::any_of(listed.begin(), listed.end(), [&](const Device& d) { return d.id() == device; });
    };
    // Must follow the reload, because it looks the active device up in the manager's current list.
    const bool sameDevice = isActiveDeviceTheSleepTimeDevice();
    // Clearing what sleep recorded waits until the devices have settled, whatever is decided below.
    afterOnMain(kClearSleepStateDelay, [](OVSystemPlayer& self) { self.clearSleepState(); });

    bool startNow = false;
    if (!sameDevice) {
        const uint32_t transport = transportTypeOfDevice(active);
        const std::string activeName = nameOf(active);
        // An active output without a readable transport is nothing to start on; the candidates
        // below get their turn.
        if (transport == 0) {
            startNow = false;
        } else if (cachedTransporttype_) {
            // Another kind of output is already in use, for example built-in after sleeping on
            // USB: play there at once.
            if (*cachedTransporttype_ != transport) {
                startNow = true;
            } else if (transport != kAudioDeviceTransportTypeBuiltIn) {
                // Same external kind but not the sleep-time device, such as a second USB output:
                // hold back, so that the steps below can look for the recorded one by name.
                startNow = false;
            } else {
                // Both built-in: back on the sleep-time output while another one was the last before it.
                const bool backOnSleepDevice = sameName(activeName, cachedActiveDeviceNameOnSleep_) &&
                                               lastActiveDeviceBeforeSleep_ &&
                                               !sameName(activeName, lastActiveDeviceBeforeSleep_);
                // If "A" was active at sleep and "B" was the last device before it, waking on "A"
                // does not start here, and without other candidates returnToSleepTimeDevice()
                // decides. With no last device recorded, playback starts.
                startNow = !backOnSleepDevice;
            }
        } else if (!setting(kExternalSoundDeviceFixForSleepWake, true) || !cachedActiveDeviceNameOnSleep_ ||
                   !lastActiveDeviceBeforeSleep_ || !isListed(active)) {
            // From here on the sleep-time transport is unknown. With the fix switched off, a name
            // missing or the active device unlisted, names cannot decide either, so the present
            // output is taken.
            startNow = true;
        } else if (sameName(activeName, cachedActiveDeviceNameOnSleep_) ||
                   sameName(activeName, lastActiveDeviceBeforeSleep_)) {
            startNow = true;
        } else {
            // The active output is neither of the two recorded ones, so its kind's auto-switch
            // choice decides. Without a stored choice, displays are refused while USB and
            // Bluetooth are accepted; other kinds are not refused.
            bool switchRefused = false;
            if (isExternalDisplayTransport(transport)) {
                switchRefused = !setting(kAutoSwitchExternalDisplaySoundOutputState, false);
            } else if (isUSBTransport(transport)) {
                switchRefused = !setting(kAutoSwitchUSBOutputState, true);
            } else if (isBluetoothTransport(transport)) {
                switchRefused = !setting(kAutoSwitchBTSoundOutputState, true);
            }
            if (switchRefused) {
                // Both names exist here, since the branch for missing names came first. The device
                // used before the sleep-time one is preferred, then the sleep-time one, then the
                // first output.
                std::optional<Device> stopGap = manager_->lastDeviceWithName(*lastActiveDeviceBeforeSleep_);
                if (!stopGap) {
                    stopGap = manager_->lastDeviceWithName(*cachedActiveDeviceNameOnSleep_);
                }
                intermediateOutputDeviceID_ = stopGap ? stopGap->id() : manager_->firstOutputDevice();
                startNow = false;
            } else {
                // A stop-gap that is still set takes precedence: playback does not start here, and
                // the code below switches to it unless a new device is found.
                startNow = intermediateOutputDeviceID_ == kAudioObjectUnknown;
            }
        }
    }
    if (startNow) {
        startPlaythroughAfterWake();
        return;
    }

    // A device that has just arrived beats the stop-gap, which is a mere fallback.
    if (candidate != kAudioObjectUnknown) {
        makeDefaultOutputAfterWake(candidate);
        return;
    }
    if (intermediateOutputDeviceID_ != kAudioObjectUnknown) {
        makeDefaultOutputAfterWake(intermediateOutputDeviceID_);
        return;
    }
    const bool alive = isAlive(active);
    const ObjectID capture = captureDevice();
    // Cleared here as well because relaunching, returning early and returnToSleepTimeDevice() do
    // not go through the two helpers that clear it.
    isSystemInSleep_ = false;
    if (sameDevice && alive) {
        startPlaythroughAfterWake();
    } else if (sameDevice && active != capture) {
        // The real output is dead but the virtual device is still listed, so a normal start is
        // tried.
        if (isListed(capture)) {
            startPlaythroughAfterWake();
        } else if (links_.director) {
            // The virtual device vanished while the real one died: only a fresh start brings both back.
            links_.director->relaunchApp();
        }
    } else if (sameDevice && active == kAudioObjectUnknown && capture == kAudioObjectUnknown) {
        // Neither a real nor a virtual device is known, so there is nothing to start or switch to.
        return;
    } else {
        returnToSleepTimeDevice();
    }
}

// Tries the sleep-time device by name and kind, then the last active device by id, then the device
// recorded before sleep by name, and at last the first output. It sets the default output and does
// not start playthrough itself.
void OVSystemPlayer::returnToSleepTimeDevice() {
    if (cachedActiveDeviceNameOnSleep_) {
        ObjectID found = kAudioObjectUnknown;
        // A built-in sleep-time output matches no branch, so found stays unknown and the fallbacks
        // below apply.
        if (isHDMIDisplayPortConnected_) {
            found = manager_->firstHDMIDisplayPortDeviceIDWithDeviceName(*cachedActiveDeviceNameOnSleep_);
        } else if (isUSBPortConnected_) {
            found = manager_->firstUSBPortConnectedWithDeviceName(*cachedActiveDeviceNameOnSleep_);
        } else if (isBluetoothDeviceConnected_) {
            found = manager_->firstBluetoothDeviceIDWithDeviceName(*cachedActiveDeviceNameOnSleep_);
        }
        if (found != kAudioObjectUnknown) {
            setDefaultOutputDevice(found);
            return;
        }
    }
    const ObjectID active = activeDevice();
    const auto& listed = manager_->devicelist().devices();
    const auto isListed = [&](ObjectID device) {
        return std::any_of(listed.begin(), listed.end(), [&](const Device& d) { return d.id() == device; });
    };
    // True when the player slept on an external output and the active device is no longer listed:
    // the coming switch is then forced by the loss, not chosen by the user.
    const bool externalGone =
        !isListed(active) && (isHDMIDisplayPortConnected_ || isUSBPortConnected_ || isBluetoothDeviceConnected_);
    // The id is trusted only while it is listed; otherwise the recorded name has to find the
    // device.
    if (isListed(manager_->lastActiveDeviceId())) {
        setDefaultOutputDevice(manager_->lastActiveDeviceId());
    } else {
        std::optional<Device> last;
        if (lastActiveDeviceBeforeSleep_) {
            last = manager_->lastDeviceWithName(*lastActiveDeviceBeforeSleep_);
        }
        setDefaultOutputDevice(last ? last->id() : manager_->firstOutputDevice());
    }
    if (externalGone) {
        // The switch back is automatic for the director until the devices have settled.
        fnd::UserDefaults::standardUserDefaults()->setBool(kAutoSwitchState, true);
        afterOnMain(kAutoSwitchStateDuration, [](OVSystemPlayer&) {
            fnd::UserDefaults::standardUserDefaults()->setBool(kAutoSwitchState, false);
        });
    }
}

// Runs kClearSleepStateDelay after reconnectAfterWake() has looked at the devices. With
// cachedDevicesOnSleep_ empty, shouldSwitchToNewDevice() accepts every device again.
void OVSystemPlayer::clearSleepState() {
    cachedDevicesOnSleep_.clear();
    lastActiveDeviceBeforeSleep_.reset();
    cachedActiveDeviceNameOnSleep_.reset();
    cachedTransporttype_.reset();
    shouldAutoConnect_ = false;
    isHDMIDisplayPortConnected_ = false;
    isUSBPortConnected_ = false;
    isBluetoothDeviceConnected_ = false;
    isHeadphoneConnected_ = false;
    isInternalspeaker_ = false;
    // A stop-gap chosen at one wake must not be forced on the user at later ones.
    intermediateOutputDeviceID_ = kAudioObjectUnknown;
}

bool OVSystemPlayer::shouldSwitchToNewDevice(ObjectID device) {
    // No sleep snapshot is in force, so this check has no objection to the device.
    if (cachedDevicesOnSleep_.empty()) {
        return true;
    }
    const std::string name = nameOf(device);
    // Compared by name, because a device that comes back may carry a new id.
    const bool known = std::any_of(cachedDevicesOnSleep_.begin(), cachedDevicesOnSleep_.end(),
                                   [&](const Device& cached) { return sameName(name, cached.name()); });
    bool answer = false;
    if (!known) {
        answer = true;
    } else if (sameName(name, cachedActiveDeviceNameOnSleep_)) {
        // The sleep-time device is switched to only if it was external and has not used up its
        // permission. Otherwise it is merely remembered as the output to return to.
        answer = shouldAutoConnect_;
        if (!answer && links_.director) {
            links_.director->rememberLastActiveDevice(device);
        }
    } else {
        if (sameName(name, lastActiveDeviceBeforeSleep_) && links_.director) {
            links_.director->rememberLastActiveDevice(device);
        }
        answer = false;
    }
    // Both are used up by the first device that gets here. A USB output active at sleep is
    // switched to on its first return; if it drops out and returns again before the state is
    // cleared, it is only remembered.
    shouldAutoConnect_ = false;
    lastActiveDeviceBeforeSleep_.reset();
    // A display not seen at sleep must also pass the user's auto-switch choice, which is off by
    // default: the answer true from above then becomes false. Displays known from sleep skip this
    // test.
    if (!known && setting(kExternalSoundDeviceFixForSleepWake, true) &&
        isExternalDisplayTransport(transportTypeOfDevice(device))) {
        answer = answer && setting(kAutoSwitchExternalDisplaySoundOutputState, false);
    }
    return answer;
}
