/*
 * Keeps two channels with the player program: a server under the owner's name takes its reports
 * in, and daemonProxy_ carries requests out. Launch starts the server first, restarts the player
 * through its login item, then leaves a timer whose step looks the player up and releases the
 * launch completion. makeFilePlayer() gives the handle to each new item and makes that item the
 * weakly held delegate the reports reach. When the connection dies the handle is dropped and the
 * delegate told; end() cancels the timer, switches the login item off and drops the handle, at
 * quit or on destruction.
 */
#include "app/core/OVPlayerProcessService.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVFilePlayerProcess.h"
#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/HelperLinkPolicy.h"
#include "frameworks/helperlink/OrvoPlayerOwnerProtocol.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/Listener.h"
#include "platform/ipc/LoginItem.h"
#include "platform/ipc/PeerPolicy.h"
#include "platform/ipc/Server.h"

using Owner = OrvoPlayerOwnerProtocol;

namespace {

constexpr const char* kLogComponent = "OVPlayerProcessService";

} // namespace

std::shared_ptr<OVPlayerProcessService> OVPlayerProcessService::sharedPlayerProcessService() {
    // Must be owned by a shared_ptr: the timer, the death observer and the report handlers use
    // weak_from_this(), which is empty for an unowned object, and the launch completion would then
    // never run.
    static const std::shared_ptr<OVPlayerProcessService> shared = std::make_shared<OVPlayerProcessService>();
    return shared;
}

void OVPlayerProcessService::install() {
    AppDelegate::setServiceFactory(kServiceName, [] { return sharedPlayerProcessService(); });
}

std::string OVPlayerProcessService::loginItemIdentifier(OVConfig::Edition edition) {
    switch (edition) {
    case OVConfig::Edition::PlatformStore:
        return "com.lumentide.OrvoPlayerXAS";
    case OVConfig::Edition::SubscriptionStore:
        return "com.lumentide.OrvoPlayerSuitely";
    case OVConfig::Edition::GameStore:
        return "com.lumentide.OrvoPlayerPlaydock";
    // Standard leaves the switch for the common return below it.
    case OVConfig::Edition::Standard:
        break;
    }
    return HelperLinkNames::kPlayerBundleIdentifier;
}

OVPlayerProcessService::OVPlayerProcessService() : OVPlayerProcessService(Options()) {}

// Folder and player name are settled once, here, while program and identifier are worked out on
// each call. If the product folder cannot be had, the folder stays empty and nothing is reported
// at this point.
OVPlayerProcessService::OVPlayerProcessService(Options options) : options_(std::move(options)) {
    if (options_.folder.empty()) {
        if (auto folder = ipc::Listener::productFolder()) {
            options_.folder = folder.value();
        }
    }
    if (options_.playerName.empty()) {
        options_.playerName =
            HelperLinkNames::playerConnectionName(HelperLinkNames::bundleVersion(*fnd::Bundle::main()));
    }
}

OVPlayerProcessService::~OVPlayerProcessService() {
    end();
}

std::string OVPlayerProcessService::playerProgram() const {
    return options_.playerProgram.empty() ? HelperLinkPolicy::programPath(HelperLinkNames::kPlayerProgram)
                                          : options_.playerProgram;
}

std::string OVPlayerProcessService::identifier() const {
    return options_.loginItemIdentifier.empty() ? loginItemIdentifier(OVConfig::currentBuild().edition)
                                                : options_.loginItemIdentifier;
}

void OVPlayerProcessService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    fnd::Log::info(kLogComponent, kBeginMessage);
    // Only the player program may report here.
    auto server = ipc::Server::start(options_.folder, HelperLinkNames::kPlayerOwnerConnectionName,
                                     ipc::PeerPolicy({playerProgram()}), fnd::RunLoop::main());
    if (server) {
        playerOwnerConnection_ = std::move(server.value());
        // Needs playerOwnerConnection_ to be set, since the handlers are attached to it. A server
        // that fails to start is only logged, and the launch goes on without reports.
        registerReports();
    } else {
        fnd::Log::error(kLogComponent, std::string(kOwnerRegistrationErrorMessage) + ": " +
                                           server.error().localizedDescription());
    }
    // Kept until didLaunchDaemon(), so the launch chain waits for the lookup.
    completion_ = std::move(completion);
    isDaemonConnected_ = false;

    // Off, then on: a player left from an earlier run ends, and a fresh one starts that finds this owner.
    const std::string program = playerProgram();
    // Set before the item is switched on, so end() switches it off even if enabling reports a
    // failure.
    launched_ = true;
    ipc::LoginItem::disable(identifier());
    if (fnd::Status enabled =
            ipc::LoginItem::enable(identifier(), program, {"--owner-program", fnd::Process::executablePath()});
        !enabled) {
        fnd::Log::error(kLogComponent, "the player did not start: " + enabled.error().localizedDescription());
    }
    std::weak_ptr<OVPlayerProcessService> weak = weak_from_this();
    // The timer is set even when the player did not start, because its step is what lets the
    // launch chain continue. The identifier is kept so that end() can cancel it.
    daemonConnectionMonitor_ = fnd::RunLoop::main().performAfterDelay(kLaunchDelay, [weak] {
        if (auto self = weak.lock()) {
            self->didLaunchDaemon();
        }
    });
}

void OVPlayerProcessService::didLaunchDaemon() {
    // The timer has fired, so end() must no longer try to cancel it.
    daemonConnectionMonitor_.reset();
    generateDeaemonProxy();
    if (daemonProxy_) {
        isDaemonConnected_ = true;
    }
    fnd::Log::info(kLogComponent, kEndMessage);
    if (completion_) {
        // The member is emptied before the call, so a second didLaunchDaemon(), even from inside
        // the completion, does not run it again.
        std::exchange(completion_, nullptr)();
    }
}

void OVPlayerProcessService::generateDeaemonProxy() {
    // With a handle already held, a repeated call keeps it and its death observer.
    if (daemonProxy_) {
        return;
    }
    // The name alone is not enough: the policy accepts only a peer running the player program. A
    // failed lookup is not an error for the caller; the handle just stays null.
    auto found = ipc::Connection::lookup(options_.folder, options_.playerName, ipc::PeerPolicy({playerProgram()}));
    if (!found) {
        fnd::Log::info(kLogComponent, "the player is not reachable; music plays in-process: " +
                                          found.error().localizedDescription());
        return;
    }
    daemonProxy_ = std::shared_ptr<ipc::Connection>(std::move(found.value()));
    daemonProxy_->activate(fnd::RunLoop::main());
    std::weak_ptr<OVPlayerProcessService> weak = weak_from_this();
    // Observes this connection only, and holds the service weakly so that the observer does not
    // keep it alive.
    daemonDeath_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ipc::Connection::kDidDieNotification, daemonProxy_.get(), nullptr,
        [weak](const fnd::NotificationCenter::Notification&) {
            if (auto self = weak.lock()) {
                self->connectionDidDie();
            }
        });
}

void OVPlayerProcessService::connectionDidDie() {
    // Without a handle the death has already been dealt with, and the delegate is not told twice.
    if (!daemonProxy_) {
        return;
    }
    fnd::Log::info(kLogComponent, "the player went away; music plays in-process from now on");
    daemonDeath_.reset();
    daemonProxy_->invalidate();
    daemonProxy_.reset();
    // The handle is cleared before the delegate hears of it, so an item requested in response gets
    // null from makeFilePlayer() instead of a dead link.
    if (auto delegate = delegate_.lock()) {
        delegate->daemonDidDie();
    }
}

std::shared_ptr<OVFilePlayerProcess> OVPlayerProcessService::makeFilePlayer(const std::string& url, bool radio) {
    if (!daemonProxy_ || url.empty()) {
        return nullptr;
    }
    const auto parsed = url.front() == '/' ? std::optional(fnd::Url::fileURLWithPath(url)) : fnd::Url::parse(url);
    if (!parsed) {
        return nullptr;
    }
    auto player = radio ? OVFilePlayerProcess::initWithRadioPlayerItemURL(*parsed)
                        : OVFilePlayerProcess::initWithPlayerItemURL(*parsed);
    if (player) {
        player->setDaemonProxy(daemonProxy_);
        player->setRequestTimeout(options_.requestTimeout);
        // The newest item replaces the previous delegate. Only a weak reference is kept, so the
        // caller must hold the returned item or its reports are dropped.
        delegate_ = player;
    }
    return player;
}

void OVPlayerProcessService::registerReports() {
    using Type = ipc::Connection::ArgumentType;
    std::weak_ptr<OVPlayerProcessService> weak = weak_from_this();
    // Wraps a report's body in a handler that finds the delegate when the report arrives, not when
    // it is registered, so one registration serves every later item.
    auto on = [&](const char* selector, std::vector<Type> types,
                  std::function<void(OVFilePlayerProcess&, const fnd::Array&)> body) {
        playerOwnerConnection_->setHandler(
            selector, std::move(types),
            [weak, body = std::move(body)](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
                auto self = weak.lock();
                // A report that arrives with the service or the item gone is still answered with a
                // null value, but its body does not run.
                if (auto delegate = self ? self->delegate_.lock() : nullptr) {
                    body(*delegate, arguments);
                }
                return fnd::Value();
            });
    };
    // The type list declares one integer, which the body reads as arguments[0] and narrows to 32
    // bits.
    on(Owner::kDidPrepareWithStatus, {Type::Integer}, [](OVFilePlayerProcess& player, const fnd::Array& arguments) {
        player.didPrepareWithStatus(static_cast<int32_t>(arguments[0].intValue()));
    });
    on(Owner::kPlayerStatusDidChange, {Type::Integer}, [](OVFilePlayerProcess& player, const fnd::Array& arguments) {
        player.playerStatusDidChange(static_cast<int32_t>(arguments[0].intValue()));
    });
    on(Owner::kHandlePlaybackError, {Type::Dictionary},
       [](OVFilePlayerProcess& player, const fnd::Array& arguments) {
           // A dictionary that does not decode to an error is dropped without telling the item.
           if (auto error = Owner::decodeError(arguments[0])) {
               player.handlePlaybackError(*error);
           }
       });
    on(Owner::kShowProgress, {}, [](OVFilePlayerProcess& player, const fnd::Array&) { player.showProgress(); });
    on(Owner::kStopProgress, {}, [](OVFilePlayerProcess& player, const fnd::Array&) { player.stopProgress(); });
}

void OVPlayerProcessService::applicationWillTerminate(const Notification&) {
    end();
}

void OVPlayerProcessService::end() {
    // Cancelling a pending launch step also means that its completion is never run.
    if (daemonConnectionMonitor_) {
        fnd::RunLoop::main().cancelPerform(*daemonConnectionMonitor_);
        daemonConnectionMonitor_.reset();
    }
    // The player does not outlive the program, reached or not.
    if (std::exchange(launched_, false)) {
        ipc::LoginItem::disable(identifier());
    }
    // The observer goes before the connection is invalidated, so a deliberate end is not passed to
    // the delegate as the player's death.
    daemonDeath_.reset();
    if (daemonProxy_) {
        daemonProxy_->invalidate();
        daemonProxy_.reset();
    }
}
