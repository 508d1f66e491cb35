#include "platform/audio/hal/desktop/DesktopAudioStartup.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace hal {

namespace {

// The sink's monitor paces the device frame for frame, so both must run at one rate, else what applications play
// would come out at another pitch: the device takes the sink's (the server converts whatever plays into it). The
// driver changes its rate through a configuration change of its own; waiting for it here keeps that restart away
// from whoever starts the device afterwards.
void matchRate(System& system, PlugInHost& host, ObjectID device, uint32_t sinkRate) {
    const PropertyAddress nominalRate{kAudioDevicePropertyNominalSampleRate};
    auto current = [&] {
        double rate = 0;
        uint32_t size = sizeof(rate);
        host.getPropertyData(device, nominalRate, {}, size, &rate);
        return rate;
    };
    const double wanted = sinkRate;
    if (current() == wanted) {
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    const auto queue = fnd::DispatchQueue::serial("hal.desktop.startup");
    const PropertyListenerBlock block([&](const std::vector<PropertyAddress>&) {
        std::lock_guard lock(mutex);
        changed.notify_all();
    });
    system.addPropertyListener(device, nominalRate, queue, block);
    if (host.setPropertyData(device, nominalRate, {}, sizeof(wanted), &wanted) == kAudioHardwareNoError) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(2), [&] { return current() == wanted; })) {
            fnd::Log::error("hal.desktop", "the virtual device did not take the sink's rate in time");
        }
    } else {
        fnd::Log::error("hal.desktop", "the virtual device does not take the sink's rate");
    }
    system.removePropertyListener(device, nominalRate, queue, block);
    // The listener may still be running on its queue; it must not outlive what it locks.
    queue->sync([] {});
}

} // namespace

fnd::Expected<std::unique_ptr<DesktopAudioStartup>> DesktopAudioStartup::start(System& system, Options options) {
    std::unique_ptr<DesktopAudioStartup> startup(new DesktopAudioStartup());
    PlugInHost::Options hostOptions;
    hostOptions.clockMode = PlugInHost::ClockMode::Paced;
    hostOptions.bufferFrameSize = options.cycleFrames;
    hostOptions.storagePath = options.storagePath;
    auto host = options.driver ? PlugInHost::make(*options.driver, hostOptions)
                               : PlugInHost::load(options.driverBundlePath, hostOptions);
    if (!host) {
        return host.error();
    }
    startup->host_ = host.value();
    startup->host_->install(system);
    std::vector<ObjectID> devices;
    uint32_t size = 0;
    if (startup->host_->getPropertyDataSize(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, {}, size) ==
            kAudioHardwareNoError &&
        size >= sizeof(ObjectID)) {
        devices.resize(size / sizeof(ObjectID));
        startup->host_->getPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, {}, size,
                                        devices.data());
    }
    if (devices.empty()) {
        startup->host_->uninstall();
        return fnd::Error::make("hal.desktop", 3, "the driver publishes no device");
    }
    startup->virtualDevice_ = devices.front();

    startup->backend_ = DesktopBackend::install(options.backend, system);
    DesktopBackend::BridgeOptions bridge;
    bridge.sinkName = options.sinkName;
    bridge.description = options.description;
    bridge.virtualDevice = startup->virtualDevice_;
    bridge.deviceUID = options.deviceUID;
    if (bridge.deviceUID.empty()) {
        system.getPropertyString(bridge.virtualDevice, {kAudioDevicePropertyDeviceUID}, bridge.deviceUID);
    }
    bridge.host = startup->host_;
    matchRate(system, *startup->host_, bridge.virtualDevice, bridge.sampleRate);
    startup->backend_->startBridge(bridge);
    return startup;
}

DesktopAudioStartup::~DesktopAudioStartup() {
    if (backend_) {
        backend_->stopBridge();
        backend_->uninstall();
    }
    if (host_) {
        host_->uninstall();
    }
}

} // namespace hal
