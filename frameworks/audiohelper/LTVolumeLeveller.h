#pragma once

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"

// Carries the volume and mute that the user sets on the capture device (the virtual device, which the system's
// volume keys reach) over to the real device that plays. Main thread only; its listeners run on the main queue.
class LTVolumeLeveller {
public:
    // Posted when the first device's volume or mute changed; user info "volume" (number) and "mute" (Boolean).
    static constexpr const char* kFromDeviceVolumeChangeNotification = "LTFromDeviceVolumeChangeNotification";
    // Posted when the leveller wants the product's own volume, with the first device's volume as "volume".
    static constexpr const char* kDriverVolumeCheckNotification = "LTDriverVolumeCheckNotification";
    // Posted when the played device's balance moved off centre while the balance is locked there; user info
    // "balance".
    static constexpr const char* kDeviceBalanceShiftNotification = "LTDeviceBalanceShiftNotification";

    LTVolumeLeveller(hal::ObjectID fromDevice, hal::ObjectID toDevice);
    ~LTVolumeLeveller();
    LTVolumeLeveller(const LTVolumeLeveller&) = delete;
    LTVolumeLeveller& operator=(const LTVolumeLeveller&) = delete;

    void setLockBalanceToCenter(bool lock) { lockBalanceToCenter_ = lock; }
    void setEnableVirtualVolumeControlFlow(bool enable) { enableVirtualVolumeControlFlow_ = enable; }
    void setCachedVirtualVolumeLevel(double level) { cachedVirtualVolumeLevel_ = level; }
    void setCachedVirtualVolumeMuteState(bool muted) { cachedVirtualVolumeMuteState_ = muted; }
    // Drops the volume changes that come while one is being carried over, so a dragged slider lands once.
    void setContinuousVolumeChangeFix(bool fix) { continuousVolumeChangeFix_ = fix; }

    void startMonitoring();
    void stopMonitoring();
    // Remembers the played device's volume before playthrough starts.
    void cacheDeviceVolume();
    // Sets the played device to the cached virtual level (or, with none, the volume remembered by
    // cacheDeviceVolume), and its mute to the cached mute state.
    void setDeviceVolume();

    double cachedDeviceVolume() const { return cachedDeviceVolume_; }
    bool isMonitoring() const { return static_cast<bool>(volumeBlock_); }

private:
    void fromDeviceChanged();
    void toDeviceBalanceChanged();

    hal::ObjectID fromDevice_ = 0;
    hal::ObjectID toDevice_ = 0;
    bool lockBalanceToCenter_ = false;
    bool enableVirtualVolumeControlFlow_ = true;
    double cachedVirtualVolumeLevel_ = -1;
    bool cachedVirtualVolumeMuteState_ = false;
    bool continuousVolumeChangeFix_ = false;
    bool applying_ = false;
    double cachedDeviceVolume_ = -1;
    hal::PropertyListenerBlock volumeBlock_;
    hal::PropertyListenerBlock balanceBlock_;
};
