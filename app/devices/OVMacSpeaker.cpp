/*
 * Reads and sets the volume and mute of one output device through its master and two channel
 * elements, and turns changes on that device into notifications. Once begun, the speaker has a
 * default-output monitor and two listener blocks registered; a switch of the default output takes
 * the blocks off the old device and puts new ones on the next. The blocks carry no values: each
 * one makes the speaker read the device again and post the result. currentDeviceId_ names the
 * device the blocks sit on, so it may change only after they are removed. Ending and destruction
 * share one cleanup.
 */
#include "app/devices/OVMacSpeaker.h"

#include "app/devices/SpeakerChannelFunctions.h"
#include "frameworks/audiohelper/LTAudioDeviceMonitor.h"
#include "frameworks/audiohelper/LTMonitorEvent.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <array>

using namespace hal;

namespace {

constexpr bool kOutput = false;
// Element 0 is the master, 1 the left and 2 the right channel. Mutes and listeners go to all
// three, since a device may have a control on some of them and not on others.
constexpr std::array<uint32_t, 3> kElements = {0, 1, 2};

} // namespace

// The default output is looked up once, when the static is initialised; later switches reach this
// speaker only after begin.
std::shared_ptr<OVMacSpeaker> OVMacSpeaker::sharedSpeaker() {
    static const auto speaker = [] {
        ObjectID device = kAudioObjectUnknown;
        speakerDefaultOutputDevice(device);
        return std::make_shared<OVMacSpeaker>(device);
    }();
    return speaker;
}

OVMacSpeaker::OVMacSpeaker(ObjectID deviceId, std::shared_ptr<LTAudioDeviceMonitor> monitor)
    : monitor_(monitor ? std::move(monitor) : LTAudioDeviceMonitor::sharedDeviceMonitor()), currentDeviceId_(deviceId) {
}

OVMacSpeaker::~OVMacSpeaker() {
    cleanup();
}

// The listeners go on the device the speaker already holds; the default output is not looked up
// again here.
void OVMacSpeaker::begin() {
    addDefaultDeviceSwitchMonitor();
    addVolumeListeners(currentDeviceId_);
}

void OVMacSpeaker::end() {
    cleanup();
}

void OVMacSpeaker::cleanup() {
    // The event object is what the monitor is asked to remove, so it is kept from registration
    // until now; clearing it lets a second run skip this step.
    if (defaultDeviceSwitchMonitor_) {
        monitor_->removeDeviceMonitor(defaultDeviceSwitchMonitor_);
        defaultDeviceSwitchMonitor_.reset();
    }
    removeVolumeChangeListeners(currentDeviceId_);
}

float OVMacSpeaker::volume() const {
    float master = 0;
    // A master that reads decides alone: with master 0.4, left 0.9 and right 0.2 the answer is
    // 0.4.
    if (getChannelVolume(currentDeviceId_, kOutput, 0, master) == kAudioHardwareNoError) {
        return master;
    }
    float left = 0;
    float right = 0;
    const bool leftRead = getChannelVolume(currentDeviceId_, kOutput, 1, left) == kAudioHardwareNoError;
    const bool rightRead = getChannelVolume(currentDeviceId_, kOutput, 2, right) == kAudioHardwareNoError;
    if (!leftRead && !rightRead) {
        return 1.0f;
    }
    if (!leftRead) {
        return right;
    }
    if (!rightRead) {
        return left;
    }
    // The louder side matches setVolume, which puts that side on the requested value, so on a
    // device without a master a volume that was set reads back the same.
    return std::max(left, right);
}

void OVMacSpeaker::setVolume(float volume) {
    // Unmuting comes first so that a new volume can be heard after an earlier zero; a zero volume
    // mutes again at the end.
    unMute();
    // Statuses of the writes are ignored on purpose of the control's absence: a device with only a
    // master, or only channels, takes the writes it supports.
    setChannelVolume(currentDeviceId_, kOutput, 0, volume);
    float left = 0;
    float right = 0;
    // Reading stops at the first channel that fails, and either failure means there is no ratio to
    // keep.
    const bool bothRead = getChannelVolume(currentDeviceId_, kOutput, 1, left) == kAudioHardwareNoError &&
                          getChannelVolume(currentDeviceId_, kOutput, 2, right) == kAudioHardwareNoError;
    // At zero the channel elements are not written, so they still hold a ratio for the next volume
    // above zero; the mute below silences the device.
    if (volume > 0) {
        // The louder side lands on the new volume and the other keeps its ratio, so a balance set in the desktop's
        // sound settings survives. Without a usable ratio (a channel that does not read, or both silent) the
        // channels are set level rather than divided by zero.
        if (!bothRead || (left <= 0 && right <= 0)) {
            setChannelVolume(currentDeviceId_, kOutput, 1, volume);
            setChannelVolume(currentDeviceId_, kOutput, 2, volume);
        } else if (left > right) {
            setChannelVolume(currentDeviceId_, kOutput, 1, volume);
            // With left 0.8, right 0.4 and a new volume of 0.5, left becomes 0.5 and right 0.5 *
            // 0.4 / 0.8 = 0.25.
            setChannelVolume(currentDeviceId_, kOutput, 2, volume * right / left);
        } else {
            setChannelVolume(currentDeviceId_, kOutput, 2, volume);
            // Equal channels come here too, with a ratio of 1. The divisor is above zero, because
            // right is at least left and both being silent was handled first.
            setChannelVolume(currentDeviceId_, kOutput, 1, volume * left / right);
        }
    }
    if (volume == 0) {
        mute();
    }
}

void OVMacSpeaker::setAllMutes(uint32_t value) {
    for (uint32_t element : kElements) {
        setChannelMute(currentDeviceId_, kOutput, element, value);
    }
}

void OVMacSpeaker::mute() {
    setAllMutes(1);
}

void OVMacSpeaker::unMute() {
    setAllMutes(0);
}

// Asks the master element alone, although setAllMutes writes all three; a device whose master mute
// does not read counts as not muted.
bool OVMacSpeaker::isMute() const {
    uint32_t muted = 0;
    if (getChannelMute(currentDeviceId_, kOutput, 0, muted) != kAudioHardwareNoError) {
        return false;
    }
    // Only the low byte decides: 1 is muted, 0x100 is not.
    return (muted & 0xffu) != 0;
}

void OVMacSpeaker::volumeDidChange() {
    fnd::NotificationCenter::defaultCenter().post(kSystemVolumeUpdatedNotification, this,
                                                  fnd::Value{{kCurrentMacVolumeKey, fnd::Value(volume())}});
}

// Observers get the mute state first and the volume second, so one mute change leads to two posts.
void OVMacSpeaker::muteDidChange() {
    fnd::NotificationCenter::defaultCenter().post(kMacMuteStateDidChangeNotification, this,
                                                  fnd::Value{{kMacVolumeMuteStateKey, fnd::Value(isMute())}});
    volumeDidChange();
}

void OVMacSpeaker::addDefaultDeviceSwitchMonitor() {
    // A repeated begin replaces the earlier registration, so one switch is not handled twice.
    if (defaultDeviceSwitchMonitor_) {
        monitor_->removeDeviceMonitor(defaultDeviceSwitchMonitor_);
    }
    defaultDeviceSwitchMonitor_ = std::make_shared<LTMonitorEvent>(LTMonitorEvent::kActiveDeviceChanged);
    // The monitor hands events over on the main queue, so the listeners move on the thread that owns them.
    monitor_->addDeviceMonitorEvent(defaultDeviceSwitchMonitor_,
                                    [weak = std::weak_ptr<OVMacSpeaker*>(self_)](ObjectID device) {
                                        if (auto self = weak.lock()) {
                                            OVMacSpeaker& speaker = **self;
                                            // Removal needs the old device's id, so it must run
                                            // before the id is overwritten; otherwise the old
                                            // device would keep its listeners.
                                            speaker.removeVolumeChangeListeners(speaker.currentDeviceId_);
                                            speaker.currentDeviceId_ = device;
                                            speaker.addVolumeListeners(device);
                                        }
                                    });
}

void OVMacSpeaker::addVolumeListeners(ObjectID device) {
    // A second begin must not leave the first blocks registered where nothing can remove them.
    removeVolumeChangeListeners(device);
    const std::weak_ptr<OVMacSpeaker*> weak = self_;
    // The blocks are kept in members because removal has to pass the same ones that were added.
    volumeChangeCallback_ = PropertyListenerBlock([weak](const auto&) {
        if (auto self = weak.lock()) {
            (*self)->volumeDidChange();
        }
    });
    muteChangeCallback_ = PropertyListenerBlock([weak](const auto&) {
        if (auto self = weak.lock()) {
            (*self)->muteDidChange();
        }
    });
    for (uint32_t element : kElements) {
        addChannelVolumeListener(device, kOutput, element, volumeChangeCallback_);
    }
    for (uint32_t element : kElements) {
        addChannelMuteListener(device, kOutput, element, muteChangeCallback_);
    }
}

// The device must be the one the current blocks were added to, as removal is addressed by device,
// element and block together.
void OVMacSpeaker::removeVolumeChangeListeners(ObjectID device) {
    // Nothing registered yet (the first begin) or any more (a second end): nothing to remove, nothing to report.
    if (!volumeChangeCallback_ && !muteChangeCallback_) {
        return;
    }
    for (uint32_t element : kElements) {
        removeChannelVolumeListener(device, kOutput, element, volumeChangeCallback_);
    }
    for (uint32_t element : kElements) {
        removeChannelMuteListener(device, kOutput, element, muteChangeCallback_);
    }
    // Cleared whatever the removals returned, for instance when the device has been unplugged;
    // this is also what turns the next call into the early return above.
    volumeChangeCallback_ = {};
    muteChangeCallback_ = {};
}
