/*
 * Registers device events with an audio-helper monitor and passes each on to one handler under its
 * own code. Starting picks the monitor and adds the events; stopping takes them off that same
 * monitor, so both work on the same stored pointers.
 */
#include "app/devices/OrvoDeviceMonitor.h"

#include "app/settings/OVDefaults.h"
#include "frameworks/audiohelper/LTAudioDeviceMonitor.h"
#include "frameworks/audiohelper/LTMonitorEvent.h"

void OrvoDeviceMonitor::startMonitoringWithHandler(Handler handler) {
    // Drops the events of an earlier start, so a restart does not report a change twice.
    stopMonitoring();
    // The shared monitor keeps one set of listeners for the whole program; a monitor of its own was the older
    // behaviour, kept for users who turned the fix off.
    deviceMonitor_ = OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kShouldApplyBTNoAudioFix, true)
                         ? LTAudioDeviceMonitor::sharedDeviceMonitor()
                         : std::make_shared<LTAudioDeviceMonitor>();
    auto add = [&](int type, int64_t code, hal::ObjectID device) {
        auto event = std::make_shared<LTMonitorEvent>(type);
        event->setDeviceId(device);
        deviceMonitor_->addDeviceMonitorEvent(event, [handler, code](hal::ObjectID id) { handler(code, id); });
        return event;
    };
    activeDeviceChangeEvent_ = add(LTMonitorEvent::kActiveDeviceChanged, 3, 0);
    // This event watches one given device, so with id 0 it is left out and its pointer stays
    // empty.
    if (activeDevice_ != 0) {
        dataSourceChangeEvent_ = add(LTMonitorEvent::kDataSourceChanged, 2, activeDevice_);
    }
    newDeviceInstallEvent_ = add(LTMonitorEvent::kDeviceInstalled, 0, 0);
    deviceUninstallEvent_ = add(LTMonitorEvent::kDeviceUninstalled, 1, 0);
}

void OrvoDeviceMonitor::stopMonitoring() {
    if (deviceMonitor_) {
        for (const auto* event :
             {&activeDeviceChangeEvent_, &dataSourceChangeEvent_, &newDeviceInstallEvent_, &deviceUninstallEvent_}) {
            if (*event) {
                deviceMonitor_->removeDeviceMonitor(*event);
            }
        }
    }
    // Cleared only after the removal above, which needs them; a second stop then finds nothing to
    // do.
    activeDeviceChangeEvent_.reset();
    dataSourceChangeEvent_.reset();
    newDeviceInstallEvent_.reset();
    deviceUninstallEvent_.reset();
    deviceMonitor_.reset();
}
