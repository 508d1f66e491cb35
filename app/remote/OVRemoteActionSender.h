#pragma once

#include "app/remote/OVRemoteServices.h"

#include <memory>
#include <vector>

class LTRemoteDevice;

// Tells the connected phone, unasked, about changes made on the computer: its output volume and mute, FaceTime,
// AirPlay, the virtual device's removal and the device profile, one state notice (type 16) per notification. The
// computer-volume notices pause while the phone drags that volume itself. Observes from construction to
// destruction; one per connection, replaced at the next one. Notices are sent on the main thread; a notification
// posted elsewhere is carried there first.
class OVRemoteActionSender {
public:
    explicit OVRemoteActionSender(std::shared_ptr<LTRemoteDevice> remoteDevice, OVRemoteServices services = {});
    ~OVRemoteActionSender();
    OVRemoteActionSender(const OVRemoteActionSender&) = delete;
    OVRemoteActionSender& operator=(const OVRemoteActionSender&) = delete;

    void beginIgnoringVolumeEvents() { ignoringVolumeEvents_ = true; }
    void endIgnoringVolumeEvents() { ignoringVolumeEvents_ = false; }
    bool isIgnoringVolumeEvents() const { return ignoringVolumeEvents_; }

    std::shared_ptr<LTRemoteDevice> remoteDevice() const { return remoteDevice_.lock(); }
    void setRemoteDevice(std::weak_ptr<LTRemoteDevice> device) { remoteDevice_ = std::move(device); }

private:
    void observe();

    bool ignoringVolumeEvents_ = false;
    std::weak_ptr<LTRemoteDevice> remoteDevice_;
    OVRemoteServices services_;
    std::vector<std::shared_ptr<void>> observations_;
    // Reports carried to the main queue find the sender through this; it dies with the sender.
    std::shared_ptr<OVRemoteActionSender*> self_;
};
