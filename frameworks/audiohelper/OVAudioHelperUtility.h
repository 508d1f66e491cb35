#pragma once

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"

#include <functional>
#include <string>

// The product's side of the virtual device's own properties: each request becomes one write on the device, and the
// device's I/O activity, visibility and liveness come back as callbacks on the main queue. It keeps no device of
// its own; every call names the device. Main thread only.
class OVAudioHelperUtility {
public:
    using StateCallback = std::function<void(bool state)>;

    OVAudioHelperUtility() = default;
    ~OVAudioHelperUtility();
    OVAudioHelperUtility(const OVAudioHelperUtility&) = delete;
    OVAudioHelperUtility& operator=(const OVAudioHelperUtility&) = delete;

    // ---- Writes; results are ignored (a device without the property, or one that is gone, keeps its state).
    void updateIOState(int state, hal::ObjectID device);
    // Only on the virtual device.
    void updateHostPlayerActiveState(int state, hal::ObjectID device);
    // The running program's bundle identifier; only on the virtual device.
    void updateHostInfoForDevice(hal::ObjectID device);
    void hideDevice(bool hide, hal::ObjectID device);
    void resetBufferDataForDevice(hal::ObjectID device);
    void setDeviceLatency(unsigned latency, hal::ObjectID device);
    // Only when the device has the per-channel volume property.
    void setLeftVolume(float left, float right, hal::ObjectID orvoDeviceId);
    void upgradeTo5_1ChannelMode(bool, hal::ObjectID) {}

    // Whether the device's name begins with "OrvoAudio": the name is read into ten bytes, so a longer one arrives
    // cut to its first nine characters.
    static bool isOrvoDeviceId(hal::ObjectID device);

    // ---- Listeners: at most one of each kind at a time; adding one removes the one before.
    void addIOStateChangeCallback(StateCallback callback, hal::ObjectID device);
    void removeIOStateChangeCallback(hal::ObjectID device);
    void removeAllIOStateChangeCallback(hal::ObjectID device) { removeIOStateChangeCallback(device); }
    // Registers only on the virtual device; the callback gets true when the device is hidden.
    void addHideStateChangeCallback(StateCallback callback, hal::ObjectID device);
    void removeHideStateChangeCallback(hal::ObjectID device);
    // The callback gets true when the device is alive.
    void addRunningStateChangeListeners(StateCallback callback, hal::ObjectID device);
    void removeRunningStateChangeListeners(hal::ObjectID device);

    const hal::PropertyListenerBlock& deviceStateChangeCallback() const { return deviceStateChangeCallback_; }
    const hal::PropertyListenerBlock& hideStateChangeCallback() const { return hideStateChangeCallback_; }
    const hal::PropertyListenerBlock& runningStateListenerBlock() const { return runningStateListenerBlock_; }

private:
    // The blocks handed to the system, kept so that the same block removes its registration.
    hal::PropertyListenerBlock deviceStateChangeCallback_;
    hal::ObjectID ioStateDevice_ = 0;
    hal::PropertyListenerBlock hideStateChangeCallback_;
    hal::ObjectID hideStateDevice_ = 0;
    hal::PropertyListenerBlock runningStateListenerBlock_;
    hal::ObjectID runningStateDevice_ = 0;
};
