// The system-wide player's volume follower, balance relay and mono-channel handling.
#include "app/director/OVSystemPlayerVolume.h"

#include "app/director/OVSystemPlayer.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/settings/OVDefaults.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>

using namespace hal;
using namespace playerfacts;

std::optional<double> OVSystemPlayerVolume::cachedVirtualVolumeLevel() {
    auto defaults = OVDefaults::sharedDefaults();
    const fnd::Value level =
        defaults->objectForKeyRegisteringDefault(OVSystemPlayer::kCachedVirtualVolumeLevel, fnd::Value(1.0));
    if (!level.isNumber()) {
        return std::nullopt;
    }
    const double value = level.doubleValue();
    if (!std::isfinite(value) || value < 0 || value > 1) {
        return std::nullopt;
    }
    // Silence is what a failed read used to leave behind; it stands only when the device itself said so.
    if (value == 0) {
        const fnd::Value read = fnd::UserDefaults::standardUserDefaults()->object(kUserSetVirtualVolumeLevel);
        if (!read.isNumber() || read.doubleValue() != 0) {
            return std::nullopt;
        }
    }
    return value;
}

bool OVSystemPlayerVolume::cachedVirtualVolumeMuteState() {
    return setting(OVSystemPlayer::kCachedVirtualVolumeMuteState, false);
}

double OVSystemPlayerVolume::systemVolumeFactor() {
    return cachedVirtualVolumeMuteState() ? 0.0 : cachedVirtualVolumeLevel().value_or(1.0);
}

void OVSystemPlayerVolume::cache(std::optional<float> level, std::optional<bool> muted) {
    if (!level) {
        return;
    }
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setDouble(OVSystemPlayer::kCachedVirtualVolumeLevel, *level);
    defaults->setDouble(kUserSetVirtualVolumeLevel, *level);
    if (muted) {
        defaults->setBool(OVSystemPlayer::kCachedVirtualVolumeMuteState, *muted);
    }
}

void OVSystemPlayer::startVolumeControl() {
    stopVolumeControl();
    if (!isTapMode()) {
        volumeControl_ = std::make_unique<LTVolumeLeveller>(captureDevice(), activeDevice());
        volumeControl_->setLockBalanceToCenter(setting(kLockCenterBalanceState, false));
        volumeControl_->setEnableVirtualVolumeControlFlow(true);
        // Without a trustworthy level the played device keeps the volume it has.
        volumeControl_->setCachedVirtualVolumeLevel(OVSystemPlayerVolume::cachedVirtualVolumeLevel());
        volumeControl_->setCachedVirtualVolumeMuteState(OVSystemPlayerVolume::cachedVirtualVolumeMuteState());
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
    // A level that cannot be read (the sound server is going down) is neither stored nor applied: it would leave the
    // user's speakers silent at every later start.
    const std::optional<float> level = volumeOfDevice(capture);
    if (!level) {
        return;
    }
    OVSystemPlayerVolume::cache(level, isDeviceMuted(capture));
    systemPlayer_->setSystemVolumeFactor(OVSystemPlayerVolume::systemVolumeFactor());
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
