#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/host/PlugInLoader.h"
#include "platform/foundation/Expected.h"

#include <memory>
#include <optional>
#include <string>

namespace hal {

class PlugInHost;
class System;

// What the main program starts so that the desktop's applications can play into its virtual device: the desktop
// back end joins the system, the driver is loaded into a paced plug-in host, and the bridge makes the virtual device
// a sink of the desktop's server. Without a server the program runs on: the back end keeps trying and the bridge
// appears when a server does. Ending it unloads what the bridge loaded and takes both back ends out again.
//
// A startup may also run without a driver (none installed yet): the desktop back end alone, until reloadDriver()
// loads the bundle that has since been put in place.
class DesktopAudioStartup {
public:
    struct Options {
        // The driver bundle (in the program's plug-ins folder), or a driver already loaded (tests).
        std::string driverBundlePath;
        std::optional<LoadedPlugIn> driver;
        std::string sinkName;
        std::string description;
        // The UID other processes know the virtual device by; empty: the one the driver answers.
        std::string deviceUID;
        DesktopBackend::Options backend;
        // Empty: the host's default storage.
        std::string storagePath;
        // The bridge's cycles, at 48 kHz; the device runs as many more frames a cycle at a higher rate.
        uint32_t cycleFrames = 256;
        // A driver that cannot be loaded leaves the startup running on the back end alone (driverError() says why)
        // instead of failing it.
        bool startWithoutDriver = false;
    };

    static fnd::Expected<std::unique_ptr<DesktopAudioStartup>> start(System& system, Options options);
    ~DesktopAudioStartup();
    DesktopAudioStartup(const DesktopAudioStartup&) = delete;
    DesktopAudioStartup& operator=(const DesktopAudioStartup&) = delete;

    DesktopBackend& backend() { return *backend_; }
    // Null while no driver is loaded.
    PlugInHost* host() { return host_.get(); }
    // The virtual device the bridge stands for; kAudioObjectUnknown while no driver is loaded.
    ObjectID virtualDevice() const { return virtualDevice_; }
    // Why the last load of the driver failed; empty while one is loaded.
    const std::string& driverError() const { return driverError_; }

    // Stops the bridge, takes the driver's host out of the system and loads the bundle at driverBundlePath again
    // (the installed copy, which may be new), then starts the bridge for it; the device list changes twice (the old
    // device goes, the new one comes), so device-added listeners hear the new device once. The same library file
    // as the one loaded is kept as it is (a driver is initialised once in a process). On failure the startup runs
    // on without a driver. Not on a real-time thread.
    fnd::Status reloadDriver(System& system);

private:
    DesktopAudioStartup() = default;
    fnd::Status loadDriver(System& system);
    void startBridge(System& system);
    void unloadDriver();

    Options options_;
    std::shared_ptr<DesktopBackend> backend_;
    std::shared_ptr<PlugInHost> host_;
    ObjectID virtualDevice_ = kAudioObjectUnknown;
    std::string driverError_;
};

} // namespace hal
