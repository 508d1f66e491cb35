/*
 * Reports output-device changes and the start and end of FaceTime through a single state callback,
 * and passes a device's left and right levels on to the capture device. Device events arrive in
 * handleEvent: a new device is reported through the main queue, a repeated one only after a delay
 * and a check in timerFired. FaceTime's start comes from a launch notification or a check at the
 * start of monitoring, its end from a notification or a polling timer, whichever notices first.
 * Deferred blocks check a shared alive flag before they touch the object.
 */
#include "app/devices/OVOutputDeviceMonitor.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/OrvoDeviceMonitor.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/system/WorkspaceNotifications.h"

#include <algorithm>
#include <array>

using namespace hal;

namespace {

// notifydriverOnDeviceSwitch writes this property as an array with one dictionary, which holds the
// two levels under the keys below.
constexpr PropertySelector kDeviceLevels = au::fourcc("rdbl");
constexpr const char* kLeftLevelKey = "dlvl";
constexpr const char* kRightLevelKey = "drvl";

PropertyAddress volumeAddress(bool isInput, uint32_t channel) {
    return {kAudioDevicePropertyVolumeScalar,
            isInput ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, channel};
}

// The workspace observers hear about every application, so the bundle identifier picks out the one
// that matters.
bool isFaceTime(const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value& application = notification.userInfo[sys::kWorkspaceApplicationKey];
    return application[sys::kApplicationBundleIdentifierKey].stringValue() ==
           OVOutputDeviceMonitor::kFaceTimeBundleIdentifier;
}

} // namespace

// The manager is held weakly: each use locks it again and has to cope with its being gone.
OVOutputDeviceMonitor::OVOutputDeviceMonitor(std::weak_ptr<OrvoDeviceManager> manager, sys::RunningApplications running)
    : manager_(std::move(manager)), running_(running.withSnapshotLifetime(kRunningApplicationsLifetime)) {}

OVOutputDeviceMonitor::~OVOutputDeviceMonitor() {
    *alive_ = false;
    // The alive flag is already false here, so a block that is still queued does nothing while the
    // members are torn down.
    stopMonitoring();
    // stopMonitoring does not touch the repeat timer, so it is ended here.
    if (timer_) {
        timer_->invalidate();
    }
}

void OVOutputDeviceMonitor::startMonitoring(StateCallback callback) {
    auto manager = manager_.lock();
    deviceMonitor_ = std::make_unique<OrvoDeviceMonitor>(manager ? manager->firstOutputDevice() : 0);
    stateUpdateCallback_ = std::move(callback);

    // Reset before the check at the end of this function, so that a FaceTime already running is
    // treated as newly started.
    facetimeRunningState_ = false;
    applicationsObservation_ = running_.observe();
    launchObserver_ = fnd::NotificationCenter::workspaceCenter().addObserver(
        sys::kWorkspaceDidLaunchApplicationNotification, nullptr, fnd::DispatchQueue::main(),
        [this, alive = alive_](const auto& notification) {
            // The flag keeps a launch notification from activating a second time when the start-up
            // check has already done so.
            if (*alive && isFaceTime(notification) && !facetimeRunningState_) {
                handleFacetimeActivation();
            }
        });

    std::weak_ptr<bool> alive = alive_;
    deviceMonitor_->startMonitoringWithHandler([this, alive](int64_t event, ObjectID device) {
        if (auto still = alive.lock(); still && *still) {
            handleEvent(event, device);
        }
    });
    // A FaceTime that was open beforehand sends no launch notification. The check comes last
    // because activation calls the state callback at once.
    if (isFaceTimeRunning()) {
        handleFacetimeActivation();
    }
}

void OVOutputDeviceMonitor::stopMonitoring() {
    deviceMonitor_.reset();
    launchObserver_.reset();
    terminateObserver_.reset();
    applicationsObservation_.reset();
    // Blocks already queued on the main queue test the callback before calling it, so clearing it
    // silences them.
    stateUpdateCallback_ = nullptr;
    if (facetimeTimer_) {
        facetimeTimer_->invalidate();
        facetimeTimer_.reset();
    }
}

void OVOutputDeviceMonitor::handleEvent(int64_t event, ObjectID device) {
    // Only event 3 goes through the repeat filter; other events are handed on at once, on the
    // calling thread.
    if (event != 3) {
        if (stateUpdateCallback_) {
            stateUpdateCallback_(event, device);
        }
        return;
    }
    if (device == kAudioObjectUnknown) {
        return;
    }
    if (device != prevDeviceId_) {
        // Recorded before the block is queued, so a repeat that arrives before the block has run
        // already takes the delayed path. For devices 40, 40, 52 the first and last are reported
        // right away and the second waits.
        prevDeviceId_ = device;
        fnd::DispatchQueue::main()->async([this, alive = std::weak_ptr<bool>(alive_), device] {
            if (auto still = alive.lock(); still && *still && stateUpdateCallback_) {
                stateUpdateCallback_(3, device);
            }
        });
        return;
    }
    // The same device again: the system repeats the event while a device settles; pass it on only once the moment
    // has passed and only when a switch back is wanted.
    // One re-check is pending at a time: a burst of repeats is passed on once.
    if (timer_) {
        timer_->invalidate();
    }
    std::weak_ptr<bool> alive = alive_;
    // The device travels in the timer's user info, and the block hops to the main queue so that
    // timerFired runs there whichever thread the timer fires on.
    timer_ = fnd::Timer::scheduled(
        kRepeatDelay, false,
        [this, alive](fnd::Timer& timer) {
            const auto repeated = static_cast<ObjectID>(timer.userInfo()[kDeviceIdKey].intValue());
            fnd::DispatchQueue::main()->async([this, alive, repeated] {
                if (auto still = alive.lock(); still && *still) {
                    timerFired(repeated);
                }
            });
        },
        fnd::Value{{kDeviceIdKey, fnd::Value(static_cast<int64_t>(device))}});
}

void OVOutputDeviceMonitor::timerFired(ObjectID device) {
    auto manager = manager_.lock();
    // Nothing is reported when the manager is gone, the driver is unavailable or the manager's own
    // device is already the active one, as there is then nothing to switch back to.
    if (!manager || manager->isSystemwideEnabled() == OVDeviceAccessState::driverUnavailable ||
        manager->activeDeviceId() == manager->orvoDeviceId()) {
        return;
    }
    prevDeviceId_ = device;
    if (stateUpdateCallback_) {
        stateUpdateCallback_(3, device);
    }
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

bool OVOutputDeviceMonitor::isFaceTimeRunning() const {
    return !running_.applicationsWithBundleIdentifier(kFaceTimeBundleIdentifier).empty();
}

void OVOutputDeviceMonitor::handleFacetimeActivation() {
    // Set before anything else, so that a launch notification arriving later is ignored.
    facetimeRunningState_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Polls beside the terminate notification, so the end is noticed even if that notification
    // does not come. Whichever sees it first clears the flag, and the other then does nothing.
    facetimeTimer_ = fnd::Timer::make(kFaceTimeCheckInterval, true, [this, alive](fnd::Timer&) {
        if (auto still = alive.lock(); still && *still) {
            facetimeTerminateAction();
        }
    });
    fnd::RunLoop::main().addTimer(facetimeTimer_, fnd::kRunLoopCommonModes);
    terminateObserver_ = fnd::NotificationCenter::workspaceCenter().addObserver(
        sys::kWorkspaceDidTerminateApplicationNotification, nullptr, fnd::DispatchQueue::main(),
        [this, alive = alive_](const auto& notification) {
            if (*alive && isFaceTime(notification) && facetimeRunningState_) {
                notifyFaceTimeDeactivation();
            }
        });
    fnd::NotificationCenter::defaultCenter().post(kFaceTimeIsStartedNotification, this);
    auto manager = manager_.lock();
    if (stateUpdateCallback_) {
        // Calls the callback directly under event 3, past the repeat filter and without changing
        // prevDeviceId_, so the report goes out even for an unchanged device.
        stateUpdateCallback_(3, manager ? manager->activeDeviceId() : 0);
    }
}

void OVOutputDeviceMonitor::facetimeTerminateAction() {
    if (facetimeRunningState_ && !isFaceTimeRunning()) {
        notifyFaceTimeDeactivation();
    }
}

void OVOutputDeviceMonitor::notifyFaceTimeDeactivation() {
    // Cleared first, so that the end is announced once although two paths can lead here.
    facetimeRunningState_ = false;
    if (facetimeTimer_) {
        facetimeTimer_->invalidate();
        facetimeTimer_.reset();
    }
    terminateObserver_.reset();
    fnd::NotificationCenter::defaultCenter().post(kFaceTimeEndedNotification);
    if (stateUpdateCallback_) {
        // Asks the system for its current default output, whereas activation reports the manager's
        // active device.
        stateUpdateCallback_(3, defaultOutputDevice());
    }
}

// Works out the two side levels from master and pan when the device has a master volume, else
// reads them from its preferred stereo channels.
void OVOutputDeviceMonitor::notifydriverOnDeviceSwitch(ObjectID device) {
    auto& system = System::shared();
    float left = 0;
    float right = 0;
    float main = 0;
    if (getVolumeScalar(device, false, kAudioObjectPropertyElementMain, main) == kAudioHardwareNoError) {
        float pan = 0;
        if (system.getProperty(device, {kAudioDevicePropertyStereoPan, kAudioObjectPropertyScopeOutput, 0}, pan) !=
            kAudioHardwareNoError) {
            // Without a pan control there is no balance to apply, so both sides get the master
            // level.
            left = right = main;
        } else {
            const float l = (1 - pan) * main;
            const float r = pan * main;
            // The side the pan favours keeps the full master level and the other is scaled down.
            // With master 0.8 and pan 0.25, l is 0.6 and r is 0.2, so left is 0.8 and right 2 *
            // 0.25 * 0.8 = 0.4. A pan of 0.5 gives both sides 0.8.
            left = l > r ? main : l < r ? 2 * (1 - pan) * main : main;
            right = l > r ? 2 * pan * main : main;
        }
    } else {
        // The device names its own stereo pair, which need not be channels 1 and 2; it must be
        // read before the levels, as they are looked up by it.
        uint32_t channels[2] = {0, 0};
        // A device that is already gone reads nothing; levels made up for it would only mislead the driver.
        if (getPreferredChannelForStereoForDevice(device, false, channels) != kAudioHardwareNoError ||
            getVolumeScalar(device, false, channels[0], left) != kAudioHardwareNoError ||
            getVolumeScalar(device, false, channels[1], right) != kAudioHardwareNoError) {
            return;
        }
    }
    auto manager = manager_.lock();
    const ObjectID capture = manager ? manager->audioCaptureDevice() : 0;
    fnd::Value levels = fnd::Value::array();
    levels.push_back(fnd::Value{{kLeftLevelKey, fnd::Value(static_cast<double>(left))},
                                {kRightLevelKey, fnd::Value(static_cast<double>(right))}});
    system.setPropertyValue(capture, PropertyAddress{kDeviceLevels}, levels);
}

void OVOutputDeviceMonitor::ResetBalanceToCenter(ObjectID device, const std::function<void(bool)>& completion) {
    float volume = 0;
    if (getVolumeScalar(device, false, kAudioObjectPropertyElementMain, volume) != kAudioHardwareNoError) {
        float left = 0;
        float right = 0;
        getVolumeScalar(device, false, 1, left);
        getVolumeScalar(device, false, 2, right);
        // Without a master the louder side sets the common level: left 0.3 and right 0.6 both
        // become 0.6.
        volume = std::max(left, right);
    }
    bool anyChannelSettable = false;
    for (uint32_t element : {0u, 1u, 2u}) {
        bool settable = false;
        // Each element is asked first, since a device may have a volume that can be read but not
        // set.
        if (getIsVolumeScalarSettableForDevice(device, false, element, settable) == kAudioHardwareNoError && settable) {
            setVolumeScalar(device, false, element, volume);
            // The master does not count here: setting it leaves the balance between the sides as
            // it was.
            anyChannelSettable = anyChannelSettable || element != 0;
        }
    }
    // When neither side can be set, the pan control is what remains; 0.5 is its centre, where the
    // two sides come out equal in the calculation above.
    if (!anyChannelSettable) {
        System::shared().setProperty(device, {kAudioDevicePropertyStereoPan, kAudioObjectPropertyScopeOutput, 0}, 0.5f);
    }
    if (completion) {
        // Runs before this function returns, and its argument does not depend on the statuses of
        // the writes.
        completion(true);
    }
}

OSStatus OVOutputDeviceMonitor::getVolumeScalar(ObjectID device, bool isInput, uint32_t channel, float& outVolume) {
    return System::shared().getProperty(device, volumeAddress(isInput, channel), outVolume);
}

OSStatus OVOutputDeviceMonitor::setVolumeScalar(ObjectID device, bool isInput, uint32_t channel, float volume) {
    return System::shared().setProperty(device, volumeAddress(isInput, channel), volume);
}

OSStatus OVOutputDeviceMonitor::getIsVolumeScalarSettableForDevice(ObjectID device, bool isInput, uint32_t channel,
                                                                   bool& outSettable) {
    return System::shared().isPropertySettable(device, volumeAddress(isInput, channel), outSettable);
}

OSStatus OVOutputDeviceMonitor::getPreferredChannelForStereoForDevice(ObjectID device, bool isInput,
                                                                      uint32_t (&channels)[2]) {
    // Read into a local pair first, so the caller's channels change only on success.
    std::array<uint32_t, 2> pair{};
    const OSStatus status =
        System::shared().getProperty(device,
                                     {kAudioDevicePropertyPreferredChannelsForStereo,
                                      isInput ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, 0},
                                     pair);
    if (status == kAudioHardwareNoError) {
        channels[0] = pair[0];
        channels[1] = pair[1];
    }
    return status;
}
