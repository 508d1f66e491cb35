#include "platform/audio/hal/desktop/DesktopAudioStartup.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInHost.h"

#include <vector>

namespace hal {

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
    bridge.host = startup->host_;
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
