/*
 * Keeps a list of registrations, each tying an event object to a property listener on the main
 * queue. Adding picks the object, address and block from the event type; removal and destruction
 * hand the same values back to the device layer. A device-list change does not say what changed,
 * so those blocks compare the list with a remembered copy.
 */
#include "frameworks/audiohelper/LTAudioDeviceMonitor.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"

#include <algorithm>

using namespace hal;

namespace {

// Returned as an ordered set because std::set_difference needs both ranges sorted.
std::set<ObjectID> deviceSet() {
    std::vector<ObjectID> ids;
    System::shared().getPropertyList(kAudioObjectSystemObject, PropertyAddress{kAudioHardwarePropertyDevices}, ids);
    return {ids.begin(), ids.end()};
}

ObjectID defaultOutput() {
    ObjectID device = kAudioObjectUnknown;
    System::shared().getProperty(kAudioObjectSystemObject, PropertyAddress{kAudioHardwarePropertyDefaultOutputDevice},
                                 device);
    return device;
}

} // namespace

std::shared_ptr<LTAudioDeviceMonitor> LTAudioDeviceMonitor::sharedDeviceMonitor() {
    static const auto monitor = std::make_shared<LTAudioDeviceMonitor>();
    return monitor;
}

LTAudioDeviceMonitor::~LTAudioDeviceMonitor() {
    // Without this the listeners would outlive the monitor and go on calling handlers whose
    // captures may be gone.
    for (const Registration& registration : registrations_) {
        unregister(registration);
    }
}

void LTAudioDeviceMonitor::addDeviceMonitorEvent(std::shared_ptr<LTMonitorEvent> event, Handler handler) {
    if (!event || !handler) {
        return;
    }
    Registration registration;
    registration.event = event;
    registration.object = kAudioObjectSystemObject;
    switch (event->eventType()) {
    case LTMonitorEvent::kDeviceInstalled:
    case LTMonitorEvent::kDeviceUninstalled: {
        registration.address = PropertyAddress{kAudioHardwarePropertyDevices};
        // Each registration diffs against the list it saw last, so every added or removed device is told once.
        auto known = std::make_shared<std::set<ObjectID>>(deviceSet());
        // The direction is the only difference between the two events: with known {1, 2} and now
        // {1, 2, 5}, installed yields 5 and uninstalled yields nothing.
        const bool added = event->eventType() == LTMonitorEvent::kDeviceInstalled;
        // The list is held by shared pointer, so copies of the block update one and the same set.
        registration.block = PropertyListenerBlock([known, added, handler](const auto&) {
            std::set<ObjectID> now = deviceSet();
            std::vector<ObjectID> changed;
            const auto& from = added ? now : *known;
            const auto& against = added ? *known : now;
            // Has to run before known is replaced, as from and against refer to it. The new list
            // is stored before the handlers run, so they do not delay the update.
            std::set_difference(from.begin(), from.end(), against.begin(), against.end(), std::back_inserter(changed));
            *known = std::move(now);
            for (ObjectID device : changed) {
                handler(device);
            }
        });
        break;
    }
    case LTMonitorEvent::kActiveDeviceChanged:
        registration.address = PropertyAddress{kAudioHardwarePropertyDefaultOutputDevice};
        registration.block = PropertyListenerBlock([handler](const auto&) { handler(defaultOutput()); });
        break;
    case LTMonitorEvent::kDataSourceChanged: {
        // Read now and captured: a later setDeviceId on the event does not move this listener.
        const ObjectID device = event->deviceId();
        registration.object = device;
        registration.address = {kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeOutput,
                                kAudioObjectPropertyElementMain};
        registration.block = PropertyListenerBlock([handler, device](const auto&) { handler(device); });
        break;
    }
    // An unknown event type registers nothing.
    default:
        return;
    }
    System::shared().addPropertyListener(registration.object, registration.address, fnd::DispatchQueue::main(),
                                         registration.block);
    registrations_.push_back(std::move(registration));
}

void LTAudioDeviceMonitor::removeDeviceMonitor(const std::shared_ptr<LTMonitorEvent>& event) {
    auto it = std::remove_if(registrations_.begin(), registrations_.end(), [&](const Registration& registration) {
        // Compares pointers, so the caller passes the very event object it added; an equal copy
        // matches nothing. An event added several times loses all its registrations.
        if (registration.event != event) {
            return false;
        }
        // Done inside the predicate, while the element is still intact; remove_if may later
        // overwrite it with one that stays.
        unregister(registration);
        return true;
    });
    registrations_.erase(it, registrations_.end());
}

void LTAudioDeviceMonitor::unregister(const Registration& registration) {
    System::shared().removePropertyListener(registration.object, registration.address, fnd::DispatchQueue::main(),
                                            registration.block);
}
