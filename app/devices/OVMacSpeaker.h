#pragma once

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"

#include <memory>

class LTAudioDeviceMonitor;
class LTMonitorEvent;

// The default output device's volume and mute, read, set with the user's balance kept, and every change (by the
// keyboard, the desktop's sound settings or this program) posted on the default notification centre with the
// speaker as sender. Follows the default output once begun. Main thread only.
class OVMacSpeaker {
public:
    static constexpr const char* kSystemVolumeUpdatedNotification = "kSystemVolumeUpdatedNotification";
    static constexpr const char* kMacMuteStateDidChangeNotification = "MacMuteStateDidChangeNotification";
    // Shared with the remote-control payloads, which carry the same values under the same keys.
    static constexpr const char* kCurrentMacVolumeKey = "CurrentMacVolume";
    static constexpr const char* kMacVolumeMuteStateKey = "MacVolumeMuteState";

    // Made on first use, for the default output of that moment.
    static std::shared_ptr<OVMacSpeaker> sharedSpeaker();

    // `monitor` reports default-output switches; the process-wide one unless a test brings its own.
    explicit OVMacSpeaker(hal::ObjectID deviceId, std::shared_ptr<LTAudioDeviceMonitor> monitor = nullptr);
    ~OVMacSpeaker();
    OVMacSpeaker(const OVMacSpeaker&) = delete;
    OVMacSpeaker& operator=(const OVMacSpeaker&) = delete;

    void begin();
    void end();
    // Safe to run twice: removes only what is registered.
    void cleanup();

    float minimumVolume() const { return 0.0f; }
    float maximumVolume() const { return 1.0f; }
    // The master's scalar, else the louder channel that reads, else 1.0.
    float volume() const;
    void setVolume(float volume);
    void mute();
    void unMute();
    bool isMute() const;

    hal::ObjectID currentDeviceId() const { return currentDeviceId_; }
    const hal::PropertyListenerBlock& volumeChangeCallback() const { return volumeChangeCallback_; }
    const hal::PropertyListenerBlock& muteChangeCallback() const { return muteChangeCallback_; }

    void volumeDidChange();
    void muteDidChange();

private:
    void addDefaultDeviceSwitchMonitor();
    void addVolumeListeners(hal::ObjectID device);
    void removeVolumeChangeListeners(hal::ObjectID device);
    void setAllMutes(uint32_t mute);

    std::shared_ptr<LTAudioDeviceMonitor> monitor_;
    std::shared_ptr<LTMonitorEvent> defaultDeviceSwitchMonitor_;
    hal::ObjectID currentDeviceId_ = 0;
    hal::PropertyListenerBlock volumeChangeCallback_;
    hal::PropertyListenerBlock muteChangeCallback_;
    // Blocks hold the speaker weakly through this token, so a late delivery after release does nothing.
    std::shared_ptr<OVMacSpeaker*> self_ = std::make_shared<OVMacSpeaker*>(this);
};
