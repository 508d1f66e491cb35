// The system-wide player's volume follower, balance relay and mono-channel handling.
#include "app/director/OVSystemPlayer.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/settings/OVDefaults.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

using namespace hal;
using namespace playerfacts;

void OVSystemPlayer::startVolumeControl() {
    stopVolumeControl();
    if (!isTapMode()) {
        volumeControl_ = std::make_unique<LTVolumeLeveller>(captureDevice(), activeDevice());
        volumeControl_->setLockBalanceToCenter(setting(kLockCenterBalanceState, false));
        volumeControl_->setEnableVirtualVolumeControlFlow(true);
        volumeControl_->setCachedVirtualVolumeLevel(number(kCachedVirtualVolumeLevel, 1.0));
        volumeControl_->setCachedVirtualVolumeMuteState(setting(kCachedVirtualVolumeMuteState, false));
        volumeControl_->setContinuousVolumeChangeFix(setting(kApplyContinuousVolumeChangeFixState, true));
        volumeControl_->startMonitoring();
    }
    observeVolumeNotifications();
}

void OVSystemPlayer::observeVolumeNotifications() {
    // The follower posts from wherever its listeners run; the handlers write settings and engine setters, so they
    // run on the main queue.
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    auto& center = fnd::NotificationCenter::defaultCenter();
    volumeChangeObservation_ =
        center.addObserver(LTVolumeLeveller::kFromDeviceVolumeChangeNotification, nullptr, fnd::DispatchQueue::main(),
                           [weak](const fnd::NotificationCenter::Notification&) {
                               if (auto self = weak.lock()) {
                                   self->volumeChanged();
                               }
                           });
    balanceShiftObservation_ =
        center.addObserver(LTVolumeLeveller::kDeviceBalanceShiftNotification, nullptr, fnd::DispatchQueue::main(),
                           [weak](const fnd::NotificationCenter::Notification& notification) {
                               if (auto self = weak.lock()) {
                                   self->didReceiveBalanceShift(notification.userInfo);
                               }
                           });
}

void OVSystemPlayer::stopVolumeControl() {
    volumeChangeObservation_.reset();
    balanceShiftObservation_.reset();
    if (volumeControl_) {
        volumeControl_->stopMonitoring();
        volumeControl_.reset();
    }
}

void OVSystemPlayer::volumeChanged() {
    // Only a real device whose own volume cannot be set lets the virtual device's volume scale the sound.
    if (!systemPlayer_ || !systemPlayer_->useSystemVolumeFactor()) {
        return;
    }
    const ObjectID capture = captureDevice();
    const float level = volumeOfDevice(capture);
    const bool muted = isDeviceMuted(capture);
    fnd::UserDefaults::standardUserDefaults()->setDouble(kCachedVirtualVolumeLevel, level);
    fnd::UserDefaults::standardUserDefaults()->setBool(kCachedVirtualVolumeMuteState, muted);
    systemPlayer_->setSystemVolumeFactor(muted ? 0.0 : double(level));
}

void OVSystemPlayer::didReceiveBalanceShift(const fnd::Value& userInfo) {
    fnd::NotificationCenter::defaultCenter().post(kDeviceBalanceShiftNotification, this, userInfo);
}

void OVSystemPlayer::didUpdateMonoChannelState(const fnd::Value& userInfo) {
    if (!userInfo.isDictionary()) {
        return;
    }
    const fnd::Value state = userInfo[kMonoChannelStateKey];
    if (!state.isNumber()) {
        return;
    }
    if (systemPlayer_ && isBluetoothTransport(transportTypeOfDevice(activeDevice()))) {
        systemPlayer_->setEnableInterruptionCallback(!state.boolValue());
    }
}
