#pragma once

#include "app/core/ApplicationService.h"
#include "app/settings/OVConfig.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

namespace ipc {
class Connection;
class Server;
} // namespace ipc

class OVFilePlayerProcess;

// The link to the player program: at launch it serves the owner's name for the player's reports, restarts the
// player through its login item and, two seconds later, looks the player up once; the launch chain goes on then
// whether or not it was found. The music player asks `playerHandle` when it makes a player: with a handle it plays
// through an OVFilePlayerProcess, without one in-process, and a link that dies is never looked up again.
//
// Only the player program may send reports and only the player program is accepted under the player's name. Every
// request has a time-out, and a player that lets one expire counts as dead. At the end the login item goes off, so
// that the player does not outlive the program.
//
// Threads: main thread; the connections are served by the main run loop.
class OVPlayerProcessService : public ApplicationService,
                               public std::enable_shared_from_this<OVPlayerProcessService> {
public:
    static constexpr const char* kServiceName = "OVPlayerProcessService";
    static constexpr double kLaunchDelay = 2.0;
    static constexpr const char* kBeginMessage = "slow launch debug playerProcess begin";
    static constexpr const char* kEndMessage = "slow launch debug playerProcess end";
    static constexpr const char* kOwnerRegistrationErrorMessage = "player connection owner error";

    struct Options {
        // The folder of registered names; empty: the product's.
        std::string folder;
        // The player program; empty: OrvoPlayer beside this program.
        std::string playerProgram;
        // Empty: the edition's identifier.
        std::string loginItemIdentifier;
        // Empty: the player's name with the main bundle's version.
        std::string playerName;
        double requestTimeout = 2.0;
    };

    // The one instance, made on first use with the standard options.
    static std::shared_ptr<OVPlayerProcessService> sharedPlayerProcessService();
    // Fills the service list's place with the shared instance (the list takes it only under its own condition).
    static void install();
    // The player's login item in each edition.
    static std::string loginItemIdentifier(OVConfig::Edition edition);

    OVPlayerProcessService();
    explicit OVPlayerProcessService(Options options);
    ~OVPlayerProcessService() override;

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    void applicationWillTerminate(const Notification& notification) override;

    // The player's end of the link, or null while it is not reachable.
    std::shared_ptr<ipc::Connection> playerHandle() const { return daemonProxy_; }
    bool isDaemonConnected() const { return isDaemonConnected_; }
    bool isServingOwnerName() const { return playerOwnerConnection_ != nullptr; }

    // Where the player's reports go: the music player's current item.
    void setDelegate(const std::shared_ptr<OVFilePlayerProcess>& delegate) { delegate_ = delegate; }
    std::shared_ptr<OVFilePlayerProcess> delegate() const { return delegate_.lock(); }
    // A new item for the player with the handle and this service's time-out, made the delegate; null without a
    // handle (the music player then plays in-process).
    std::shared_ptr<OVFilePlayerProcess> makeFilePlayer(const std::string& url, bool radio);

    // Steps of the launch, for the timer and tests.
    void didLaunchDaemon();
    void generateDeaemonProxy();

private:
    void registerReports();
    void connectionDidDie();
    void end();
    std::string playerProgram() const;
    std::string identifier() const;

    Options options_;
    bool isDaemonConnected_ = false;
    // The launch step ran: the login item is ours to switch off.
    bool launched_ = false;
    std::weak_ptr<OVFilePlayerProcess> delegate_;
    std::shared_ptr<ipc::Connection> daemonProxy_;
    std::shared_ptr<fnd::NotificationCenter::Observation> daemonDeath_;
    std::optional<uint64_t> daemonConnectionMonitor_;
    std::unique_ptr<ipc::Server> playerOwnerConnection_;
    Completion completion_;
};
