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
        // The bridge's cycles.
        uint32_t cycleFrames = 256;
    };

    static fnd::Expected<std::unique_ptr<DesktopAudioStartup>> start(System& system, Options options);
    ~DesktopAudioStartup();
    DesktopAudioStartup(const DesktopAudioStartup&) = delete;
    DesktopAudioStartup& operator=(const DesktopAudioStartup&) = delete;

    DesktopBackend& backend() { return *backend_; }
    PlugInHost& host() { return *host_; }
    // The virtual device the bridge stands for.
    ObjectID virtualDevice() const { return virtualDevice_; }

private:
    DesktopAudioStartup() = default;

    std::shared_ptr<DesktopBackend> backend_;
    std::shared_ptr<PlugInHost> host_;
    ObjectID virtualDevice_ = kAudioObjectUnknown;
};

} // namespace hal
