/*
 * Turns notifications posted inside the app into packets and sends them. The constructor registers
 * one observer per notification name through observe(), and each observer carries its notification
 * to the main thread, looks the sender up through a shared cell and runs a small handler. The
 * handler reads the notification's values or asks the services for current state, has the
 * generator build a packet and passes it to send(). The destructor drops the observers and empties
 * the cell, so deliveries still queued at that point end without effect.
 */
#include "app/remote/OVRemoteActionSender.h"

#include "app/devices/OVMacSpeaker.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVRemotePacketSendAction.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace {

using Generator = OVMacPacketGenerator;
using Notification = fnd::NotificationCenter::Notification;

// An empty optional means there is no packet for this change, and it is skipped without an error.
void send(const std::optional<OVRemotePacket>& packet) {
    if (packet) {
        OVRemotePacketSendAction(*packet).execute();
    }
}

} // namespace

OVRemoteActionSender::OVRemoteActionSender(std::shared_ptr<LTRemoteDevice> remoteDevice, OVRemoteServices services)
    : remoteDevice_(remoteDevice), services_(std::move(services)),
      self_(std::make_shared<OVRemoteActionSender*>(this)) {
    // Registration comes last because the observers take a weak reference to self_, which has to
    // exist by then.
    observe();
}

OVRemoteActionSender::~OVRemoteActionSender() {
    // The tokens go first, then the cell is emptied, so a block that has already locked the cell
    // finds null instead of a dangling pointer.
    observations_.clear();
    *self_ = nullptr;
}

void OVRemoteActionSender::observe() {
    // Each notice is sent on the main thread, where the session lives; a notification posted elsewhere is carried
    // there and finds the sender only while it still exists.
    const std::weak_ptr<OVRemoteActionSender*> weakSelf = self_;
    // The captured `this` is used just for storing the token while observe() runs. The stored
    // observer holds the weak cell and the handler instead, so it neither keeps the sender alive
    // nor touches it unchecked.
    const auto on = [this, weakSelf](const char* name,
                                     std::function<void(OVRemoteActionSender&, const Notification&)> handle) {
        observations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, nullptr, [weakSelf, handle](const Notification& notification) {
                // Everything is captured by value because the block may run after the post has
                // returned. The sender is looked up when the block runs, not when the notification
                // arrives.
                const auto deliver = [weakSelf, handle, notification] {
                    if (const auto cell = weakSelf.lock(); cell && *cell) {
                        handle(**cell, notification);
                    }
                };
                if (fnd::DispatchQueue::isMainThread()) {
                    deliver();
                } else {
                    fnd::DispatchQueue::main()->async(deliver);
                }
            }));
    };

    on(OrvoDirector::kOutputDeviceSwitchNotification, [](OVRemoteActionSender& self, const Notification& n) {
        const auto device = static_cast<uint32_t>(n.userInfo[kDeviceID].intValue());
        send(Generator::packetForNotifyingAirplayStateChange(self.services_.airplayConnectedTo(device)));
    });
    on(OVOutputDeviceMonitor::kFaceTimeIsStartedNotification, [](OVRemoteActionSender&, const Notification&) {
        send(Generator::packetForNotifyingFaceTimeStateChange(true));
    });
    on(OVOutputDeviceMonitor::kFaceTimeEndedNotification, [](OVRemoteActionSender&, const Notification&) {
        send(Generator::packetForNotifyingFaceTimeStateChange(false));
    });
    on(OVMacSpeaker::kSystemVolumeUpdatedNotification, [](OVRemoteActionSender& self, const Notification& n) {
        // The flag is read at delivery. A volume change posted on another thread before the pause
        // began is therefore still dropped if its block runs during the pause.
        if (self.ignoringVolumeEvents_) {
            return;
        }
        send(Generator::packetForNotifyingMacVolumeChange(
            static_cast<float>(n.userInfo[Generator::kCurrentMacVolumeKey].doubleValue())));
    });
    on(OVMacSpeaker::kMacMuteStateDidChangeNotification, [](OVRemoteActionSender&, const Notification& n) {
        send(
            Generator::packetForNotifyingMacMuteStateChange(n.userInfo[Generator::kMacVolumeMuteStateKey].boolValue()));
    });
    on(OrvoDirector::kOrvoDeviceUninstalledNotification, [](OVRemoteActionSender&, const Notification&) {
        send(Generator::packetForNotifyingOrvoPlaythroughStateChange(false));
    });
    on(oveffects::kDeviceProfileUpdatedNotification, [](OVRemoteActionSender& self, const Notification&) {
        // Profile 0 makes the first argument true and any other profile makes it false. Both
        // values are asked for at delivery, since the notification itself is not read.
        send(Generator::packetForNotifyingShouldShowHeadphoneChange(self.services_.currentDeviceProfile() == 0,
                                                                    self.services_.disable3D()));
    });
}
