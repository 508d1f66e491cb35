#pragma once

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/PeerPolicy.h"
#include "platform/ipc/Server.h"
#include "platform/system/RunningApplication.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The helper program's one object: it serves the owner's requests under its registered name, keeps the virtual
// device from staying the default output (and input) while no program that uses it runs, and puts the real output
// back when the owner ends or dies. Main thread only; every listener, notice and request arrives on the main run
// loop.
//
// - Requests (OrvoHelperProtocol) are served under the versioned name to the install's programs only: the same user,
//   and the executables orvo3d, Orvo3DHelper and OrvoPlayer beside this one.
// - Only the end of a connection whose peer is the orvo3d beside it counts as the owner's death, and only once that
//   process has ended (a process descriptor tells; a connection the owner closed while it runs is no death). Then it
//   destroys the playthrough aggregate, reclaims the dead owner's sinks, hides the virtual device when asked, puts
//   the recorded real output back (and the event-sound output when that named the virtual device), and ends or
//   keeps watching.
// - It watches the default output and input (and a built-in output's data source) and switches away from the
//   virtual device while no program that uses it runs; without a built-in output it falls back to the first real
//   one (the device side is in OrvoHelperControllerDevices.cpp).
// - At a session end (SIGTERM, SIGINT) or power-off (logind) it puts the real output back and ends at once; a plain
//   terminate request waits for the owner's end, and still ends the helper when it came in the last 300 s.
// - At start it may start the owner 15 s later (launch at login), or put the cached device back and end.
class OrvoHelperController {
public:
    // ---- The helper's own defaults.
    static constexpr const char* kLaunchAtLogin = "LaunchAtLogin";
    static constexpr const char* kLaunchableBundleId1 = "LaunchableBundleId1";
    static constexpr const char* kCachedTransportType = "CachedTransportType";
    static constexpr const char* kCachedDeviceName = "CachedDeviceName";
    static constexpr const char* kInputDeviceMonitorState = "InputDeviceMonitorState";

    static constexpr const char* kVirtualDeviceUID = "LTAudioDevice_UID";
    static constexpr const char* kPlaythroughAggregateUID = "Orvo Playthrough Aggregate";
    // No real output device recorded.
    static constexpr hal::ObjectID kNoDevice = 0xFFFFFFFFu;
    static constexpr double kOwnerLaunchDelay = 15.0;
    // A terminate request this recent still ends the helper once the owner has ended.
    static constexpr double kTerminateRequestWindow = 300.0;
    // Device names are read into ten bytes: nine characters and the terminator.
    static constexpr size_t kDeviceNameBytes = 10;

    // What the controller asks of the program and the system around it; tests replace each.
    struct Services {
        // The helper's bundle identifier and "CFBundleVersion".
        std::string helperIdentifier;
        std::optional<std::string> version;
        // The helper's own defaults domain.
        std::shared_ptr<fnd::UserDefaults> defaults;
        // Folder of registered names; empty: the product's.
        std::string namesFolder;
        // Who may make requests, and who may be looked up as the owner.
        ipc::PeerPolicy peerPolicy;
        ipc::PeerPolicy ownerPolicy;
        // Whether a peer's executable is the owner program: only such a peer's end counts as the owner's.
        std::function<bool(const std::string& executable)> isOwnerProgram;
        // Whether the owner program runs now.
        std::function<bool()> isOwnerProgramRunning;
        // Running applications of a bundle identifier, and the short version of one ("CFBundleShortVersionString"
        // of its Info values; nullopt when it has none).
        std::function<std::vector<sys::RunningApplication>(const std::string& bundleIdentifier)> runningApplications;
        std::function<std::optional<std::string>(const sys::RunningApplication&)> shortVersion;
        // Starts the owner program.
        std::function<void()> launchOwner;
        // Removes what a dead owner left on the sound server.
        std::function<void()> reclaimOrphans;
        // Ends the program: stops the main run loop.
        std::function<void()> terminate;
    };

    enum class TerminateReason {
        // The session ends or the machine powers off (on this system every outside quit request is one).
        SessionEnd,
        // Any other request to quit.
        Request,
    };

    // Runs the start-up: may launch the owner later, restore the default output and end the program at once, or
    // start monitoring; then vends the connection unless it ended.
    explicit OrvoHelperController(Services services);
    ~OrvoHelperController();
    OrvoHelperController(const OrvoHelperController&) = delete;
    OrvoHelperController& operator=(const OrvoHelperController&) = delete;

    // ---- Names.
    std::string helperConnectionName() const;
    std::string ownerConnectionName() const;
    bool isRelatedLauchableBundleId(const std::string& identifier) const;

    // ---- Requests (what the connection's handlers run).
    void setLaunchAtLoginState(int64_t state, const std::optional<std::string>& bundleIdentifier);
    void playthroughStartedWithDevice(hal::ObjectID device, hal::ObjectID fromDevice);
    void playthroughDidEnded();
    void terminateHelper();
    void setKeepHelprRunningState(bool state) { keepHelperRunning_ = state; }
    void setHideDrivrState(bool state) { hideDriverOnQuit_ = state; }
    void setInputDeviceMonitorState(bool state);
    std::string testNewConnection() const { return helperConnectionName(); }

    // ---- Ends.
    void didDieConnection();
    void didTerminateMainApp();
    // Answers whether the program ends now (it then has restored the default output and told the services).
    bool applicationShouldTerminate(TerminateReason reason);

    // ---- The owner-running check: the owner or another program that uses the virtual device runs.
    bool isOrvoAudioDriverOwnerAppRunning() const;

    // ---- Devices.
    hal::ObjectID orvoDeviceId() const;
    hal::ObjectID getDefaultOutputDevice() const;
    void setDefaultOutputDevice(hal::ObjectID device);
    hal::ObjectID getActiveInputDevice() const;
    void setDefaultInputDevice(hal::ObjectID device);
    bool ov_IsExternalSpeaker(hal::ObjectID device) const;
    uint32_t ov_countChannelsforDevice(hal::ObjectID device, bool input = false) const;
    bool ov_isDeviceExistsWithId(hal::ObjectID device) const;
    hal::ObjectID getFirstValidDeviceId() const;
    hal::ObjectID getFirstValidInputDeviceId() const;
    std::string getDeviceName(hal::ObjectID device, bool isInput, uint32_t channel) const;
    hal::ObjectID getdeviceIdFor(uint32_t transportType, const std::string& name) const;
    void setCachedDevice(hal::ObjectID device);
    hal::ObjectID getCachedDevice();

    // ---- Monitoring.
    void monitorDeviceSwitching();
    void monitorInputDeviceSwitching();
    void startMonitoringDeviceSwitch();
    void stopMonitoringDeviceSwitch();
    void startMonitoringInputDeviceSwitch();
    void stopMonitoringInputDeviceSwitch();
    bool shouldMonitorInputDeviceSwitching() const;
    void didSwitchOutput();
    void didSwitchInput();
    void usersessionDidResignActive();
    void usersessionDidActive();

    // ---- State, for the program and tests.
    bool keepHelperRunning() const { return keepHelperRunning_; }
    bool hideDriverOnQuit() const { return hideDriverOnQuit_; }
    bool isMainAppTerminated() const { return isMainAppTerminated_; }
    bool isHelperTerminateInitiated() const { return isHelperTerminateInitiated_; }
    bool hasTerminated() const { return terminated_; }
    hal::ObjectID playthroughDeviceId() const { return playthroughDeviceId_; }
    hal::ObjectID fromDevice() const { return fromDevice_; }
    hal::ObjectID lastActiveInputDevice() const { return lastActiveInputDevice_; }
    bool isMonitoringOutput() const { return static_cast<bool>(defaultDeviceChangeBlock_); }
    bool isMonitoringDataSource() const { return static_cast<bool>(dataSourceChangeListenerBlock_); }
    bool isMonitoringInput() const { return static_cast<bool>(defaultInputDeviceChangeBlock_); }
    const ipc::Server* server() const { return server_.get(); }

private:
    void startUp();
    void vendObject();
    void installHandlers();
    void observeConnectionDeath();
    void stopObservingConnectionDeath();
    void connectionDidDie(const fnd::NotificationCenter::Notification& notification);
    // The owner's process ended: its connection is gone and so is the process behind it.
    void watchOwnerProcess(pid_t pid);
    void terminate();
    // The real output to fall back to: the first built-in output, else the first real one.
    hal::ObjectID fallbackOutputDevice() const;
    // Puts a real output device back when the virtual device is the default output (and the event-sound output).
    void restoreDefaultOutput(hal::ObjectID device);
    void destroyPlaythroughAggregate();
    std::vector<hal::ObjectID> devices() const;
    uint32_t transportType(hal::ObjectID device) const;

    Services services_;
    bool keepHelperRunning_ = true;
    bool hideDriverOnQuit_ = false;
    std::unique_ptr<ipc::Server> server_;
    std::unique_ptr<ipc::Connection> ownerConnection_;
    hal::ObjectID fromDevice_ = 0;
    bool isMainAppTerminated_ = false;
    bool isHelperTerminateInitiated_ = false;
    double helperTerminateTimeStamp_ = 0;
    hal::ObjectID playthroughDeviceId_ = kNoDevice;
    hal::ObjectID lastActiveInputDevice_ = 0;
    hal::PropertyListenerBlock dataSourceChangeListenerBlock_;
    hal::ObjectID dataSourceDevice_ = 0;
    hal::PropertyListenerBlock defaultDeviceChangeBlock_;
    hal::PropertyListenerBlock defaultInputDeviceChangeBlock_;
    std::shared_ptr<fnd::NotificationCenter::Observation> deathObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> resignObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> becomeActiveObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> powerOffObservation_;
    std::map<pid_t, std::unique_ptr<fnd::RunLoop::Source>> ownerProcessWatches_;
    std::map<pid_t, int> ownerProcessFds_;
    bool terminated_ = false;
    // Listener blocks and queued work hold this weakly: a reaction that arrives after the controller is gone
    // does nothing.
    std::shared_ptr<OrvoHelperController*> self_ = std::make_shared<OrvoHelperController*>(this);
};
