#include "platform/audio/hal/desktop/DesktopAudioStartup.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>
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
    startup->options_ = std::move(options);
    fnd::Status loaded = startup->loadDriver(system);
    if (!loaded && !startup->options_.startWithoutDriver) {
        return loaded.error();
    }
    startup->backend_ = DesktopBackend::install(startup->options_.backend, system);
    if (loaded) {
        startup->startBridge(system);
    } else {
        fnd::Log::error("hal.desktop", "running without the virtual device: " + startup->driverError_);
    }
    return startup;
}

fnd::Status DesktopAudioStartup::loadDriver(System& system) {
    PlugInHost::Options hostOptions;
    hostOptions.clockMode = PlugInHost::ClockMode::Paced;
    hostOptions.bufferFrameSize = options_.cycleFrames;
    hostOptions.storagePath = options_.storagePath;
    // A driver given loaded is used once; whatever loads later comes from the bundle.
    std::optional<LoadedPlugIn> given = std::move(options_.driver);
    options_.driver.reset();
    auto host =
        given ? PlugInHost::make(*given, hostOptions) : PlugInHost::load(options_.driverBundlePath, hostOptions);
    if (!host) {
        driverError_ = host.error().localizedDescription();
        return host.error();
    }
    host_ = host.value();
    host_->install(system);
    std::vector<ObjectID> devices;
    uint32_t size = 0;
    if (host_->getPropertyDataSize(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, {}, size) ==
            kAudioHardwareNoError &&
        size >= sizeof(ObjectID)) {
        devices.resize(size / sizeof(ObjectID));
        host_->getPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, {}, size, devices.data());
    }
    if (devices.empty()) {
        host_->uninstall();
        host_.reset();
        fnd::Error error = fnd::Error::make("hal.desktop", 3, "the driver publishes no device");
        driverError_ = error.localizedDescription();
        return error;
    }
    virtualDevice_ = devices.front();
    driverError_.clear();
    return {};
}

void DesktopAudioStartup::startBridge(System& system) {
    DesktopBackend::BridgeOptions bridge;
    bridge.sinkName = options_.sinkName;
    bridge.description = options_.description;
    bridge.virtualDevice = virtualDevice_;
    bridge.deviceUID = options_.deviceUID;
    if (bridge.deviceUID.empty()) {
        system.getPropertyString(bridge.virtualDevice, {kAudioDevicePropertyDeviceUID}, bridge.deviceUID);
    }
    bridge.host = host_;
    // The sink takes the real output's rate, and takes it again when the user's output changes.
    bridge.rateChanging = [&system, host = std::weak_ptr<PlugInHost>(host_), device = virtualDevice_,
                           cycle = options_.cycleFrames](uint32_t rate) {
        if (auto running = host.lock()) {
            matchRate(system, *running, device, rate);
            // The cycle keeps its length in time: at 192 kHz the 48 kHz cycle's frames would come four times as often,
            // more than a loaded desktop keeps up with.
            const uint32_t frames = std::clamp<uint32_t>(
                static_cast<uint32_t>(uint64_t{cycle} * rate / DesktopBackend::kFallbackBridgeRate),
                PlugInHost::kMinimumBufferFrameSize, PlugInHost::kMaximumBufferFrameSize);
            running->setPropertyData(device, {kAudioDevicePropertyBufferFrameSize}, {}, sizeof(frames), &frames);
        }
    };
    backend_->startBridge(bridge);
}

void DesktopAudioStartup::unloadDriver() {
    if (!host_) {
        return;
    }
    backend_->stopBridge();
    host_->uninstall();
    host_.reset();
    virtualDevice_ = kAudioObjectUnknown;
}

fnd::Status DesktopAudioStartup::reloadDriver(System& system) {
    if (host_ && host_->plugIn().bundlePath == options_.driverBundlePath &&
        PlugInLoader::isLoadedFile(options_.driverBundlePath)) {
        // The same library is the same driver, initialised once in a process: the device stays as it is.
        return {};
    }
    unloadDriver();
    if (fnd::Status loaded = loadDriver(system); !loaded) {
        fnd::Log::error("hal.desktop", "the virtual device could not be loaded again: " + driverError_);
        return loaded;
    }
    startBridge(system);
    return {};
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
