#pragma once

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"

#include <array>
#include <optional>

// Carries the volume and mute that the user sets on the capture device (the virtual device, which the system's
// volume keys reach) over to the real device that plays, and watches that device's left-right balance (0 all left,
// 0.5 centre, 1 all right). Main thread only; its listeners run on the main queue.
class LTVolumeLeveller {
public:
    // Posted when the first device's volume or mute changed; user info "volume" (number) and "mute" (Boolean), each
    // only when it could be read (a change whose device reads neither is not posted).
    static constexpr const char* kFromDeviceVolumeChangeNotification = "LTFromDeviceVolumeChangeNotification";
    // Posted when the leveller wants the product's own volume, with the first device's volume as "volume" when it
    // could be read.
    static constexpr const char* kDriverVolumeCheckNotification = "LTDriverVolumeCheckNotification";
    // Posted each time the played device's balance changes, locked or not; user info "DeviceId" (the played
    // device) and "DeviceBalance" (its new balance). Whether a change matters is the balance monitor's call.
    static constexpr const char* kDeviceBalanceShiftNotification = "LTDeviceBalanceShiftNotification";
    static constexpr const char* kDeviceIdKey = "DeviceId";
    static constexpr const char* kDeviceBalanceKey = "DeviceBalance";

    LTVolumeLeveller(hal::ObjectID fromDevice, hal::ObjectID toDevice);
    ~LTVolumeLeveller();
    LTVolumeLeveller(const LTVolumeLeveller&) = delete;
    LTVolumeLeveller& operator=(const LTVolumeLeveller&) = delete;

    // While locked, a balance that moves off centre is reported and then put back to the centre.
    void setLockBalanceToCenter(bool lock) { lockBalanceToCenter_ = lock; }
    void setEnableVirtualVolumeControlFlow(bool enable) { enableVirtualVolumeControlFlow_ = enable; }
    // The level the user last set on the first device; none when no trustworthy level is known, and the played
    // device then keeps the volume it had.
    void setCachedVirtualVolumeLevel(std::optional<double> level) { cachedVirtualVolumeLevel_ = level; }
    void setCachedVirtualVolumeMuteState(bool muted) { cachedVirtualVolumeMuteState_ = muted; }
    // Drops the volume changes that come while one is being carried over, so a dragged slider lands once.
    void setContinuousVolumeChangeFix(bool fix) { continuousVolumeChangeFix_ = fix; }

    void startMonitoring();
    void stopMonitoring();
    // Remembers the played device's volume before playthrough starts (not when it cannot be read).
    void cacheDeviceVolume();
    // Sets the played device to the cached virtual level (or, with none, the volume remembered by
    // cacheDeviceVolume; with neither its volume is left alone), and its mute to the cached mute state. A volume or
    // mute of the first device that cannot be read is never carried over.
    void setDeviceVolume();
    // Puts the played device's balance back to the centre (its stereo pan, else its two channel volumes levelled
    // at the louder one). The centring itself is not reported as a shift.
    void resetBalance();

    std::optional<double> cachedDeviceVolume() const { return cachedDeviceVolume_; }
    bool isMonitoring() const { return static_cast<bool>(volumeBlock_); }
    bool lockBalanceToCenter() const { return lockBalanceToCenter_; }

private:
    void fromDeviceChanged();
    void toDeviceBalanceChanged();
    static std::array<hal::PropertyAddress, 3> balanceAddresses();

    hal::ObjectID fromDevice_ = 0;
    hal::ObjectID toDevice_ = 0;
    bool lockBalanceToCenter_ = false;
    bool enableVirtualVolumeControlFlow_ = true;
    std::optional<double> cachedVirtualVolumeLevel_;
    bool cachedVirtualVolumeMuteState_ = false;
    bool continuousVolumeChangeFix_ = false;
    bool applying_ = false;
    std::optional<double> cachedDeviceVolume_;
    // The played device's balance as last reported, so that a listener call without a change posts nothing.
    std::optional<float> lastBalance_;
    hal::PropertyListenerBlock volumeBlock_;
    hal::PropertyListenerBlock balanceBlock_;
};
