#pragma once

#include "app/core/ApplicationService.h"
#include "app/devices/OVDeviceAccessState.h"

#include <functional>
#include <memory>

class OVMicrophoneIndicatorNotificationController;

// Explains the desktop's recording indicator once: five minutes after launch, or ten seconds after the system-wide
// processing starts, it shows the microphone-indicator notice while the processing runs on the virtual device's
// input (access state 3, no process tap). The conditions are checked when the notice is scheduled and again when
// it is due; when they no longer hold, the service waits for the next device-state change. Main thread.
class OVUserAlertService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVUserAlertService";
    static constexpr double kLaunchDelay = 300.0;
    static constexpr double kPlaythroughDelay = 10.0;
    // The first platform version whose recording indicator lights for the product.
    static constexpr int64_t kFirstIndicatorVersionId = 7;

    // The access state of the system-wide processing; the device manager's by default.
    using StateSource = std::function<OVDeviceAccessState()>;

    explicit OVUserAlertService(StateSource state = nullptr);
    ~OVUserAlertService() override;
    OVUserAlertService(const OVUserAlertService&) = delete;
    OVUserAlertService& operator=(const OVUserAlertService&) = delete;

    std::string_view serviceName() const override { return kServiceName; }
    // Schedules the notice when it is still to be shown; always lets the chain go on before returning.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    // A device-state change: checks the conditions again.
    void didStartPlaythrough(const Notification& notification);

    // The notice while it is on screen.
    const std::shared_ptr<OVMicrophoneIndicatorNotificationController>& microphoneIndicationAlert() const {
        return microphoneIndicationAlert_;
    }
    // Whether the service waits for a device-state change.
    bool isObservingDeviceState() const { return observingDeviceState_; }

private:
    void scheduleMicrophoneNotice(double delay);
    void showMicrophoneNotice();
    bool conditionsHold();
    void observeDeviceState();
    void stopObservingDeviceState();

    StateSource state_;
    std::shared_ptr<OVMicrophoneIndicatorNotificationController> microphoneIndicationAlert_;
    bool observingDeviceState_ = false;
    // Delayed steps check it, as they may outlive the service.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
