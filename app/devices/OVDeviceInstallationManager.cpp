/*
 * Runs one installation attempt as a race between the installer's answer, the arrival of the
 * virtual device and, for an attempt from inside the program, a timer. The first to finish sets
 * responseSent_, drops the timer and the device listener, and reports; the others find the flag
 * set and report nothing. performInstallation prepares the listener and timer and queues
 * ov_installDevice, whose outcome passes through ov_evaluateInstallerState to a success or to
 * ov_stopInstallation.
 */
#include "app/devices/OVDeviceInstallationManager.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVInternalDeviceInstaller.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"
#include "frameworks/audiohelper/LTAudioDeviceMonitor.h"
#include "frameworks/audiohelper/LTMonitorEvent.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

OVDeviceInstallationManager::OVDeviceInstallationManager(OVDeviceInstallationType type) : installationType_(type) {
    resetInstaller();
}

OVDeviceInstallationManager::~OVDeviceInstallationManager() {
    invalidateThresholdTimer();
    removeDeviceMonitorEvent();
}

void OVDeviceInstallationManager::resetInstaller() {
    deviceInstaller_ = std::make_shared<OVInternalDeviceInstaller>();
}

OVDeviceInstallerState OVDeviceInstallationManager::installerState() const {
    const OVDeviceInstallerState state =
        deviceInstaller_ ? deviceInstaller_->installerState() : OVDeviceInstallerState::idle;
    // Only the installing state is replaced. An answer the installer has already given, such as
    // succeededWithError or cancelled, passes through unchanged.
    if (deviceAppeared_ && state == OVDeviceInstallerState::installing) {
        return OVDeviceInstallerState::succeeded;
    }
    return state;
}

void OVDeviceInstallationManager::performInstallation() {
    OVDefaults::sharedDefaults()->setEnabledHideMicrophoneIndicatorServiceWithState(false);
    responseSent_ = false;
    deviceAppeared_ = false;
    // Listening begins before the installer is even queued, so a device that appears early in its
    // work is not missed.
    ov_listenForAudioDeviceAddition();
    std::weak_ptr<OVDeviceInstallationManager*> weak = self_;
    fnd::DispatchQueue::main()->async([weak] {
        // The lock keeps the small pointer holder alive, not the manager. That is enough because
        // the manager is destroyed on this same thread, so it cannot go between the check and the
        // call.
        if (auto self = weak.lock()) {
            (*self)->ov_installDevice();
        }
    });
    // Without the timer, an attempt from outside stays open until the installer answers or the
    // device appears.
    if (installationType_ == OVDeviceInstallationType::inApp) {
        invalidateThresholdTimer();
        thresholdTimer_ = fnd::Timer::make(kThresholdInterval, false, [weak](fnd::Timer&) {
            if (auto self = weak.lock()) {
                (*self)->ov_thresholdTimerTick();
            }
        });
        fnd::RunLoop::main().addTimer(thresholdTimer_, fnd::kDefaultRunLoopMode);
    }
}

void OVDeviceInstallationManager::ov_installDevice() {
    // The local copy keeps the installer alive through the call, even if the member is replaced or
    // the manager released meanwhile.
    const std::shared_ptr<OVDeviceInstallerProtocol> installer = deviceInstaller_;
    if (!installer) {
        ov_stopInstallation();
        return;
    }
    if (installer->respondsToPerformInstallationWithCompletion()) {
        std::weak_ptr<OVDeviceInstallationManager*> weak = self_;
        installer->performInstallationWithCompletion([weak] {
            if (auto self = weak.lock()) {
                (*self)->ov_evaluateInstallerState();
            }
        });
        return;
    }
    // An installer without a completion is evaluated as soon as it returns. If it still says
    // installing then, the attempt stays open for the device or the timer to end.
    installer->performInstallation();
    ov_evaluateInstallerState();
}

void OVDeviceInstallationManager::ov_evaluateInstallerState() {
    switch (deviceInstaller_ ? deviceInstaller_->installerState() : OVDeviceInstallerState::idle) {
    case OVDeviceInstallerState::installing:
        return;
    case OVDeviceInstallerState::succeeded:
        deviceInstallationCompletedWithError(false);
        return;
    case OVDeviceInstallerState::succeededWithError:
        deviceInstallationCompletedWithError(true);
        return;
    // Failed, cancelled, idle and a missing installer all end here; ov_stopInstallation tells a
    // cancellation from the rest.
    default:
        ov_stopInstallation();
        return;
    }
}

void OVDeviceInstallationManager::ov_listenForAudioDeviceAddition() {
    // One listener per manager: a second event would overwrite the reference that is needed to
    // remove the first.
    if (deviceMonitorEvent_) {
        return;
    }
    deviceMonitorEvent_ = std::make_shared<LTMonitorEvent>(LTMonitorEvent::kDeviceInstalled);
    std::weak_ptr<OVDeviceInstallationManager*> weak = self_;
    LTAudioDeviceMonitor::sharedDeviceMonitor()->addDeviceMonitorEvent(deviceMonitorEvent_,
                                                                       [weak](hal::ObjectID device) {
                                                                           if (auto self = weak.lock()) {
                                                                               (*self)->ov_deviceAdded(device);
                                                                           }
                                                                       });
}

void OVDeviceInstallationManager::ov_deviceAdded(hal::ObjectID device) {
    // In the check below, the unknown id is turned away before the comparison because deviceForUID
    // gives the same id for a device that is not there, and two unknown ids would match.
    if (responseSent_) {
        return;
    }
    // Only the product's own device ends the wait: a headset plugged in meanwhile is no answer, and during an
    // upgrade the device manager may still name the device being replaced.
    if (device == hal::kAudioObjectUnknown || device != deviceForUID(OrvoDeviceManager::kVirtualDeviceUID)) {
        return;
    }
    // Both flags are set before the delegate is called, so a delegate that asks for the state sees
    // a finished attempt.
    responseSent_ = true;
    deviceAppeared_ = true;
    invalidateThresholdTimer();
    removeDeviceMonitorEvent();
    // This is the attempt's only report, so it carries the installer's flag when the installer has answered.
    const OVDeviceInstallerState answered =
        deviceInstaller_ ? deviceInstaller_->installerState() : OVDeviceInstallerState::idle;
    if (auto delegate = delegate_.lock(); delegate && (answered == OVDeviceInstallerState::succeeded ||
                                                       answered == OVDeviceInstallerState::succeededWithError)) {
        delegate->setIsSuuccededWithError(answered == OVDeviceInstallerState::succeededWithError);
    }
    reportSuccess();
}

void OVDeviceInstallationManager::deviceInstallationCompletedWithError(bool succeededWithError) {
    // The device may have appeared first, or the time-out may have ended the attempt: either was its one report.
    if (responseSent_) {
        return;
    }
    responseSent_ = true;
    invalidateThresholdTimer();
    removeDeviceMonitorEvent();
    if (auto delegate = delegate_.lock()) {
        // The flag goes first because the delegate may read it while handling the success report.
        delegate->setIsSuuccededWithError(succeededWithError);
    }
    reportSuccess();
}

void OVDeviceInstallationManager::reportSuccess() {
    // The delegate may release this manager from its report; the notification names the manager only as an object
    // to match, never to use.
    const void* object = this;
    if (auto delegate = delegate_.lock()) {
        delegate->deviceInstallationDidSucceeded();
    }
    // No member is read after the delegate's call, only a static name and the saved address, so
    // this line works even when the manager has just been destroyed.
    fnd::NotificationCenter::defaultCenter().post(kDeviceInstallationDidSucceeded, object);
}

void OVDeviceInstallationManager::ov_stopInstallation() {
    invalidateThresholdTimer();
    removeDeviceMonitorEvent();
    if (responseSent_) {
        return;
    }
    responseSent_ = true;
    const auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    // On a time-out the installer usually still says installing, which is not cancelled, so the
    // delegate hears of a failure.
    if (installerState() == OVDeviceInstallerState::cancelled) {
        delegate->deviceInstallationDidCancelled();
    } else {
        delegate->deviceInstallationDidFailed();
    }
}

void OVDeviceInstallationManager::ov_thresholdTimerTick() {
    ov_stopInstallation();
}

void OVDeviceInstallationManager::invalidateThresholdTimer() {
    if (thresholdTimer_) {
        thresholdTimer_->invalidate();
        thresholdTimer_.reset();
    }
}

void OVDeviceInstallationManager::removeDeviceMonitorEvent() {
    // Clearing the pointer makes a repeated call harmless, which matters because each ending and
    // the destructor come through here.
    if (deviceMonitorEvent_) {
        LTAudioDeviceMonitor::sharedDeviceMonitor()->removeDeviceMonitor(deviceMonitorEvent_);
        deviceMonitorEvent_.reset();
    }
}
