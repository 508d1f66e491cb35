/*
 * Decides when the microphone notice may appear and keeps that decision current. A check leads
 * either to a delayed show on the main queue or to an observer for device-state changes; a change
 * ends the observing and starts a new check with the shorter delay. The conditions are tested
 * again when the delay ends, and a failed test goes back to observing. The stored "shown" flag is
 * read only at launch and written just before the notice is created.
 */
#include "app/alerts/OVUserAlertService.h"

#include "app/alerts/OVMicrophoneIndicatorNotificationController.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"
#include "frameworks/devicekit/LTDeviceInfo.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <utility>

OVUserAlertService::OVUserAlertService(StateSource state) : state_(std::move(state)) {
    if (!state_) {
        state_ = [] {
            auto manager = OrvoDeviceManager::shared();
            return manager ? manager->isSystemwideEnabled() : OVDeviceAccessState::driverUnavailable;
        };
    }
}

// Closures hold the service as a raw pointer, so the flag is cleared first and the observer
// registered under this object is then removed.
OVUserAlertService::~OVUserAlertService() {
    *alive_ = false;
    stopObservingDeviceState();
}

void OVUserAlertService::applicationDidFinishLaunching(const Notification& /*notification*/, Completion completion) {
    // An absent key counts as not shown. With an older version or the flag set, neither a timer
    // nor an observer is started.
    if (LTDeviceInfo::osVersionId() >= kFirstIndicatorVersionId &&
        !OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kIsMontereyMicrophoneIndicationAlertShown, false)) {
        scheduleMicrophoneNotice(kLaunchDelay);
    }
    completion();
}

void OVUserAlertService::didStartPlaythrough(const Notification& /*notification*/) {
    // The old observer goes before the new check, because a failed check registers one again; in
    // the reverse order that fresh registration would be removed.
    stopObservingDeviceState();
    scheduleMicrophoneNotice(kPlaythroughDelay);
}

bool OVUserAlertService::conditionsHold() {
    // Read first: the tap key is stored as NO when absent, whatever the state.
    const bool tap = OVDefaults::sharedDefaults()->shouldUseTapInput();
    return state_() == OVDeviceAccessState::enabled && !tap;
}

void OVUserAlertService::scheduleMicrophoneNotice(double delay) {
    if (!conditionsHold()) {
        observeDeviceState();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    fnd::DispatchQueue::main()->after(delay, [this, alive] {
        if (auto living = alive.lock(); living && *living) {
            showMicrophoneNotice();
        }
    });
}

void OVUserAlertService::showMicrophoneNotice() {
    // The processing may have stopped or moved to a process tap during the delay: then the indicator is not lit and
    // the explanation would be wrong; the next change decides again.
    if (!conditionsHold()) {
        observeDeviceState();
        return;
    }
    fnd::UserDefaults::standardUserDefaults()->setBool(OVDefaults::kIsMontereyMicrophoneIndicationAlertShown, true);
    // Two delays can be pending if a state change is reported directly; the later one finds the
    // notice up and leaves it.
    if (microphoneIndicationAlert_) {
        return;
    }
    microphoneIndicationAlert_ = std::make_shared<OVMicrophoneIndicatorNotificationController>();
    std::weak_ptr<bool> alive = alive_;
    // Dropping the pointer on close lets a later show create a new controller.
    microphoneIndicationAlert_->setNoticeDidClose([this, alive] {
        if (auto living = alive.lock(); living && *living) {
            microphoneIndicationAlert_.reset();
        }
    });
    microphoneIndicationAlert_->showNotice();
}

void OVUserAlertService::observeDeviceState() {
    // Repeated failed checks keep a single registration.
    if (observingDeviceState_) {
        return;
    }
    observingDeviceState_ = true;
    std::weak_ptr<bool> alive = alive_;
    fnd::NotificationCenter::defaultCenter().addObserver(this, OrvoDeviceManager::kOrvoDeviceStateChangeNotification,
                                                         nullptr, [this, alive](const Notification& notification) {
                                                             // The device manager may post from its own thread; the
                                                             // service lives on the main thread.
                                                             auto handle = [this, alive, notification] {
                                                                 // Changes queued from another thread run later. If
                                                                 // two are queued, the first may stop the observing,
                                                                 // and the second then finds the flag false and
                                                                 // starts no second delay.
                                                                 if (auto living = alive.lock();
                                                                     living && *living && observingDeviceState_) {
                                                                     didStartPlaythrough(notification);
                                                                 }
                                                             };
                                                             if (fnd::DispatchQueue::isMainThread()) {
                                                                 handle();
                                                             } else {
                                                                 fnd::DispatchQueue::main()->async(std::move(handle));
                                                             }
                                                         });
}

void OVUserAlertService::stopObservingDeviceState() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    observingDeviceState_ = false;
}
