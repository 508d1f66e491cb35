#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/system/RunningApplications.h"

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"

namespace fnd {
class Timer;
}

class OrvoDeviceManager;
class OrvoDeviceMonitor;

// Follows the output devices for the device manager: filters repeated default-output events, adds FaceTime calls
// as default-output events, tells the virtual device the levels of a newly chosen device, and resets a device's
// balance. Main thread only.
class OVOutputDeviceMonitor {
public:
    using StateCallback = std::function<void(int64_t event, hal::ObjectID device)>;

    static constexpr const char* kFaceTimeIsStartedNotification = "kFaceTimeIsStartedNotification";
    static constexpr const char* kFaceTimeEndedNotification = "kFaceTimeEndedNotification";
    static constexpr const char* kFaceTimeBundleIdentifier = "com.apple.FaceTime";
    static constexpr const char* kDeviceIdKey = "DeviceId";
    // How long a repeated default-output event waits before it is passed on.
    static constexpr double kRepeatDelay = 0.1;
    static constexpr double kFaceTimeCheckInterval = 60.0;
    // How long one reading of the running programs answers every question about them: the start asks several at
    // one moment, while the launch notices' polls, a second apart, each read anew.
    static constexpr double kRunningApplicationsLifetime = 0.5;

    // `manager` is not owned; the running applications are read from `running` (a fixture tree in tests).
    explicit OVOutputDeviceMonitor(std::weak_ptr<OrvoDeviceManager> manager,
                                   sys::RunningApplications running = sys::RunningApplications());
    ~OVOutputDeviceMonitor();
    OVOutputDeviceMonitor(const OVOutputDeviceMonitor&) = delete;
    OVOutputDeviceMonitor& operator=(const OVOutputDeviceMonitor&) = delete;

    void startMonitoring(StateCallback callback);
    void stopMonitoring();

    // Writes the device's left and right levels to the capture device's 'rdbl'; nothing when neither the main
    // volume nor the preferred stereo channels read.
    void notifydriverOnDeviceSwitch(hal::ObjectID device);
    void ResetBalanceToCenter(hal::ObjectID device, const std::function<void(bool)>& completion);
    bool isFaceTimeRunning() const;
    // Ends a recorded call that is no longer running: the recorded state clears and the default output is passed
    // on as a call-end event. Nothing while a call runs or none was recorded.
    void facetimeTerminateAction();

    bool facetimeRunningState() const { return facetimeRunningState_; }
    void setFacetimeRunningState(bool running) { facetimeRunningState_ = running; }
    const StateCallback& stateUpdateCallback() const { return stateUpdateCallback_; }
    void setStateUpdateCallback(StateCallback callback) { stateUpdateCallback_ = std::move(callback); }
    const std::shared_ptr<fnd::Timer>& timer() const { return timer_; }
    const std::shared_ptr<fnd::Timer>& facetimeTimer() const { return facetimeTimer_; }
    OrvoDeviceMonitor* deviceMonitor() const { return deviceMonitor_.get(); }

    // One element's volume of a device, as the platform's status.
    static hal::OSStatus getVolumeScalar(hal::ObjectID device, bool isInput, uint32_t channel, float& outVolume);
    static hal::OSStatus setVolumeScalar(hal::ObjectID device, bool isInput, uint32_t channel, float volume);
    static hal::OSStatus getIsVolumeScalarSettableForDevice(hal::ObjectID device, bool isInput, uint32_t channel,
                                                            bool& outSettable);
    static hal::OSStatus getPreferredChannelForStereoForDevice(hal::ObjectID device, bool isInput,
                                                               uint32_t (&channels)[2]);

private:
    void handleEvent(int64_t event, hal::ObjectID device);
    void timerFired(hal::ObjectID device);
    void handleFacetimeActivation();
    void notifyFaceTimeDeactivation();

    std::weak_ptr<OrvoDeviceManager> manager_;
    sys::RunningApplications running_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    hal::ObjectID prevDeviceId_ = 0;
    std::unique_ptr<OrvoDeviceMonitor> deviceMonitor_;
    bool facetimeRunningState_ = false;
    StateCallback stateUpdateCallback_;
    std::shared_ptr<fnd::Timer> timer_;
    std::shared_ptr<fnd::Timer> facetimeTimer_;
    std::unique_ptr<sys::RunningApplications::Observation> applicationsObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> launchObserver_;
    std::shared_ptr<fnd::NotificationCenter::Observation> terminateObserver_;
};
