#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/desktop/DesktopAudioStartup.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/desktop/DesktopSystemOutput.h"
#include "platform/foundation/Expected.h"

#include <memory>
#include <string>

namespace hal {

class PlugInHost;
class System;

// How a program of the user joins the desktop's audio. The desktop's server is already the one place all of them
// share (one device list, one default output, change events to everyone), so each process connects its own back
// end; only the driver with its bridge must live in exactly one process. The host session is that process: it holds
// a per-user lock in the runtime folder its program names, so a second host is refused before it touches the first
// one's sinks. A peer session connects the back end alone.
class AudioSession {
public:
    struct Options {
        // The program's own runtime folder (created 0700 when missing); the host lock lives in it.
        std::string runtimeFolder;
        // What the host loads and bridges; a peer uses only `startup.backend`.
        DesktopAudioStartup::Options startup;
    };

    static constexpr const char* kHostLockName = "audio-host.lock";
    // The code of the error a second host gets.
    static constexpr int64_t kHostRunningError = 20;

    static fnd::Expected<std::unique_ptr<AudioSession>> startHost(System& system, Options options);
    static std::unique_ptr<AudioSession> startPeer(System& system, Options options);
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    bool isHost() const { return startup_ != nullptr; }
    DesktopBackend& backend() { return *backend_; }
    // The plug-in host of the virtual device; null in a peer and in a host without a driver.
    PlugInHost* host();
    // A host started with `startup.startWithoutDriver` runs without a driver when none could be loaded; this loads
    // the installed bundle (startup.driverBundlePath) anew: the bridge stops, the old driver leaves the system, the
    // new one joins it (device-added listeners hear the virtual device once) and its bridge starts. A peer answers an
    // error and changes nothing. Main thread.
    fnd::Status reloadDriver();
    // Why the host runs without a driver; empty when it has one (and in a peer).
    std::string driverError() const;
    // The hosted virtual device; kAudioObjectUnknown in a peer.
    ObjectID startupVirtualDevice() const { return startup_ ? startup_->virtualDevice() : kAudioObjectUnknown; }
    // Removes what owners that no longer run left on the server; sinks of running owners stay untouched. A shared
    // event-sound choice that named a reclaimed virtual device follows the default output again.
    OSStatus reclaimOrphans();
    // The event-sound device shared by the user's programs.
    DesktopSystemOutput& systemOutput() { return *systemOutput_; }

    // Device ids belong to one process; UIDs are the same in every process.
    static std::string uidOfDevice(const System& system, ObjectID device);
    static ObjectID deviceWithUID(const System& system, const std::string& uid);

private:
    AudioSession() = default;
    void followSystemOutput();
    void forgetReclaimedDevices(Options& options);

    int lockFile_ = -1;
    std::unique_ptr<DesktopAudioStartup> startup_;
    std::shared_ptr<DesktopBackend> backend_;
    std::unique_ptr<DesktopSystemOutput> systemOutput_;
    std::shared_ptr<fnd::DispatchQueue> notices_;
    System* system_ = nullptr;
};

} // namespace hal
