#pragma once

#include "app/director/OVOrvoHelperLink.h"

#include "platform/audio/hal/Types.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/PeerPolicy.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace sys {
class RunningApplications;
}

// The main program's side of the link to Orvo3DHelper: makes the helper a login item (which starts it), finds it
// under its registered name within the launch monitor's 2 s ticks, hands it the owner's settings, tells it when
// system-wide playthrough starts and ends (devices by UID) and when to finish. Every request has a time-out; a
// helper that does not answer in time counts as gone, and the next request looks it up again.
// It starts, counts and stops only helpers of this desktop session (the same runtime folder), so one session's
// start never ends another session's helper. Main thread only.
class OVOrvoHelperCommunicator : public OVOrvoHelperLink {
public:
    static constexpr const char* kRunningDaemonVersionKey = "RunningDaemonVersionKey";
    static constexpr const char* kLaunchFailedMessage = "LTDebug Failed to launch OrvoDaemon!";
    static constexpr double kLaunchMonitorInterval = 2.0;
    // The longest one reading of the processes answers the start's questions after a look (seconds of
    // Clock::current()).
    static constexpr double kReadingLifetime = 0.5;

    // What the link asks of the system around it; tests replace each.
    struct Services {
        // The edition's helper identifier, and those of every edition's helper in order.
        std::string helperIdentifier;
        std::vector<std::string> helperIdentifiers;
        // The helper program and the folder of its Info values.
        std::string helperProgram;
        std::string helperBundlePath;
        // The main bundle's identifier and "CFBundleVersion" (nullopt when missing).
        std::string ownerIdentifier;
        std::optional<std::string> ownerVersion;
        // Folder of registered names; empty: the product's.
        std::string namesFolder;
        // Which program may answer under the helper's name.
        ipc::PeerPolicy helperPolicy;
        // Login items by identifier.
        std::function<fnd::Status(const std::string& identifier, const std::string& program)> enableLoginItem;
        std::function<fnd::Status(const std::string& identifier)> disableLoginItem;
        std::function<bool(const std::string& identifier)> isLoginItemEnabled;
        // Running processes of each helper identifier asked about, from one look at the process list (every
        // identifier asked about has an entry), and asking one to quit.
        std::function<std::map<std::string, std::vector<pid_t>>(const std::vector<std::string>& identifiers)>
            runningHelpers;
        std::function<void(pid_t pid)> askToQuit;
        // Whether the director plays through, and the devices it plays to and captures from.
        std::function<bool()> isPlayingthrough;
        std::function<std::pair<hal::ObjectID, hal::ObjectID>()> playthroughDevices;
        // A device's UID (device ids belong to one process).
        std::function<std::string(hal::ObjectID device)> uidOfDevice;
    };

    // The program's own services: login items in the XDG autostart folder, the helper beside orvo3d.
    static Services programServices();
    // Fills the login items and the looks at the running helpers over `processes` (the program's: /proc): each look
    // the link asks for reads the processes once, and the login item's switches up to the next switch-on answer
    // from that reading. The helper's identifier and program must be set; a started helper is not waited for.
    static void useProcesses(Services& services, const sys::RunningApplications& processes);
    // The one communicator of the program.
    static std::shared_ptr<OVOrvoHelperCommunicator> shared();
    // Makes the shared communicator the core environment's helper link start.
    static void install();

    explicit OVOrvoHelperCommunicator(Services services);
    ~OVOrvoHelperCommunicator() override;
    OVOrvoHelperCommunicator(const OVOrvoHelperCommunicator&) = delete;
    OVOrvoHelperCommunicator& operator=(const OVOrvoHelperCommunicator&) = delete;

    void beginCommunication();
    void setlaunchAtlogin(bool state);
    void endCommunication();

    // ---- OVOrvoHelperLink.
    void playthroughDidStartForDevice(hal::ObjectID outputDevice, hal::ObjectID captureDevice) override;
    void playthroughDidEnd() override;

    void updateOwnerAppControlledSettings();
    void updateKeepHelperRunningState();
    bool appIsPresentInLoginItems() const;
    std::string helperConnectionName() const;

    void startMonitoringDaemonLaunch();
    void stopMonitoringDaemonLaunch();
    void didLaunchDaemon();

    bool isDaemonConnected() const { return isDaemonConnected_; }
    bool isMonitoringDaemonLaunch() const { return daemonConnectionMonitor_ != nullptr; }
    // The helper is reachable now (looking it up when needed).
    bool daemonOnDuty();

private:
    void launchHelperLoginItem();
    // The running processes of the helper identifiers, one look for all of them; none without the service.
    std::map<std::string, std::vector<pid_t>> runningHelpers(const std::vector<std::string>& identifiers) const;
    // Sends one request through daemonOnDuty; dropped without a helper. An error ends the link (time-outs too).
    void send(const std::string& selector, const fnd::Array& arguments);
    void dropProxy();
    static bool keepHelperRunningSetting();

    Services services_;
    std::unique_ptr<ipc::Connection> daemonConnection_;
    bool hasProxy_ = false;
    bool isDaemonConnected_ = false;
    std::shared_ptr<fnd::Timer> daemonConnectionMonitor_;
    std::shared_ptr<fnd::NotificationCenter::Observation> deathObservation_;
    std::shared_ptr<OVOrvoHelperCommunicator*> self_ = std::make_shared<OVOrvoHelperCommunicator*>(this);
};
