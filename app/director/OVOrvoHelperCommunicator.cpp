/*
 * Keeps the program linked to its helper process. Starting the link clears away running helpers,
 * switches the helper's login item on and leaves a repeating timer to look for the connection; the
 * tick that finds it sends the current settings and any playthrough already under way. Later
 * requests go through one send step, which looks the helper up again when the link is lost.
 * Everything outside the class is reached through a set of replaceable functions, and most uses
 * check first that the function is there.
 */
#include "app/director/OVOrvoHelperCommunicator.h"

#include "app/core/OVAppInfo.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OrvoDirector.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/HelperLinkPolicy.h"
#include "frameworks/helperlink/OrvoHelperProtocol.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/Listener.h"
#include "platform/ipc/LoginItem.h"
#include "platform/system/RunningApplications.h"

#include <algorithm>

namespace {

constexpr const char* kLogComponent = "OVOrvoHelperCommunicator";

} // namespace

OVOrvoHelperCommunicator::Services OVOrvoHelperCommunicator::programServices() {
    Services s;
    s.helperIdentifier = OVAppInfo::helperBunleId();
    s.helperIdentifiers = OVAppInfo::helperBunleIds();
    s.helperProgram = HelperLinkPolicy::programPath(HelperLinkNames::kHelperProgram);
    const auto main = fnd::Bundle::main();
    s.helperBundlePath = HelperLinkNames::programBundlePath(main->bundlePath(), HelperLinkNames::kHelperProgram);
    s.ownerIdentifier = main->bundleIdentifier();
    s.ownerVersion = HelperLinkNames::bundleVersion(*main);
    s.helperPolicy = ipc::PeerPolicy({s.helperProgram});
    // Must come after the helper's identifier and program path are set, since useProcesses copies
    // both into the functions it makes.
    useProcesses(s, sys::RunningApplications());
    s.askToQuit = [](pid_t pid) { sys::RunningApplications().askToQuit(pid); };
    s.isPlayingthrough = [] { return OrvoDirector::director().isPlayingthrough(); };
    s.playthroughDevices = [] {
        const auto manager = OrvoDeviceManager::shared();
        return std::make_pair(manager->activeDeviceId(), manager->audioCaptureDevice());
    };
    s.uidOfDevice = [](hal::ObjectID device) { return hal::AudioSession::uidOfDevice(hal::System::shared(), device); };
    return s;
}

void OVOrvoHelperCommunicator::useProcesses(Services& s, const sys::RunningApplications& processes) {
    // Reading the process list is the start's dearest step: each look the link asks for reads it once, and the
    // login item's switches that follow answer from that reading. Switching the item on ends the start; a switch
    // after it (at quit) looks for itself, since a helper started since then is not in the reading.
    struct Reading {
        sys::RunningApplications processes;
        std::optional<sys::RunningApplications> look;
        const sys::RunningApplications& current() const { return look ? *look : processes; }
    };
    // Shared by the functions for switching on, switching off and looking, so that a look taken by
    // one is what the others answer from.
    auto reading = std::make_shared<Reading>(Reading{processes, std::nullopt});
    s.enableLoginItem = [reading](const std::string& identifier, const std::string& program) {
        // The helper is not waited for: the launch monitor links once it serves.
        ipc::LoginItem::Start start;
        start.running = &reading->current();
        start.started = [](const fnd::Expected<pid_t>& started) {
            if (!started) {
                fnd::Log::error(kLogComponent,
                                std::string(kLaunchFailedMessage) + " " + started.error().localizedDescription());
            }
        };
        const fnd::Status enabled = ipc::LoginItem::enable(identifier, program, {}, start);
        // Only after enable has returned: start.running points into this reading. It is dropped
        // whether enabling worked or not.
        reading->look.reset();
        return enabled;
    };
    s.disableLoginItem = [reading](const std::string& identifier) {
        return ipc::LoginItem::disable(identifier, reading->current());
    };
    s.isLoginItemEnabled = [](const std::string& identifier) { return ipc::LoginItem::isEnabled(identifier); };
    const std::string ownHelper = s.helperIdentifier;
    const std::string helperProgram = s.helperProgram;
    s.runningHelpers = [reading, ownHelper, helperProgram](const std::vector<std::string>& identifiers) {
        // A look asked for is a new one: a helper asked to quit may have gone since the last.
        reading->look = reading->processes.withSnapshotLifetime(kReadingLifetime);
        const sys::RunningApplications& look = *reading->look;
        std::map<std::string, std::vector<pid_t>> found;
        const std::vector<sys::RunningApplication> listing = look.applications();
        for (const std::string& identifier : identifiers) {
            // Indexing makes an entry for each identifier asked about, so one with no helper comes
            // back as an empty list.
            std::vector<pid_t>& pids = found[identifier];
            // Our own edition's helper is the program beside us; the others are known to the desktop by identifier.
            if (identifier == ownHelper) {
                pids = ipc::LoginItem::runningProcesses(helperProgram, look);
            }
            // A process that both ways find is kept once: with 41 from the program's path and 41
            // and 57 from the listing, the result is 41, 57.
            for (const sys::RunningApplication& application : listing) {
                // Another session's helper puts its own session's output back when asked to quit.
                if (application.bundleIdentifier == identifier &&
                    std::find(pids.begin(), pids.end(), application.processIdentifier) == pids.end() &&
                    look.sharesRuntimeFolder(application.processIdentifier)) {
                    pids.push_back(application.processIdentifier);
                }
            }
        }
        return found;
    };
}

std::shared_ptr<OVOrvoHelperCommunicator> OVOrvoHelperCommunicator::shared() {
    // Built at the first call, and the program's services with it; install() only registers
    // functions and so builds nothing yet.
    static const std::shared_ptr<OVOrvoHelperCommunicator> communicator =
        std::make_shared<OVOrvoHelperCommunicator>(programServices());
    return communicator;
}

void OVOrvoHelperCommunicator::install() {
    OVCoreEnvironment::setHelperBeginCommunication([] { shared()->beginCommunication(); });
    OVServiceEnvironment::setHelperCommunicator([] { return shared(); });
}

OVOrvoHelperCommunicator::OVOrvoHelperCommunicator(Services services) : services_(std::move(services)) {}

OVOrvoHelperCommunicator::~OVOrvoHelperCommunicator() {
    stopMonitoringDaemonLaunch();
    deathObservation_.reset();
}

std::string OVOrvoHelperCommunicator::helperConnectionName() const {
    return HelperLinkNames::helperConnectionName(services_.helperIdentifier, services_.ownerVersion);
}

// ---- Starting the helper.

void OVOrvoHelperCommunicator::beginCommunication() {
    launchHelperLoginItem();
    startMonitoringDaemonLaunch();
}

std::map<std::string, std::vector<pid_t>>
OVOrvoHelperCommunicator::runningHelpers(const std::vector<std::string>& identifiers) const {
    // Without a way to look, the answer is an empty map, which callers read as no helper running.
    if (!services_.runningHelpers) {
        return {};
    }
    return services_.runningHelpers(identifiers);
}

void OVOrvoHelperCommunicator::launchHelperLoginItem() {
    // Every edition's helper still running goes first, ours included: a fresh start registers the current one. One
    // look answers every edition; only an edition whose helper was asked to quit is looked at again.
    std::map<std::string, std::vector<pid_t>> running = runningHelpers(services_.helperIdentifiers);
    bool askedToQuit = false;
    for (const std::string& identifier : services_.helperIdentifiers) {
        const std::vector<pid_t>& pids = running[identifier];
        if (pids.empty()) {
            continue;
        }
        if (services_.disableLoginItem) {
            services_.disableLoginItem(identifier);
        }
        // Switching the login item off may already have ended the helper, so only processes found
        // in both looks are asked to quit: if 41 and 57 ran before and only 57 is left, only 57 is
        // asked.
        const std::vector<pid_t> still = runningHelpers({identifier})[identifier];
        for (pid_t pid : pids) {
            if (services_.askToQuit && std::find(still.begin(), still.end(), pid) != still.end()) {
                services_.askToQuit(pid);
            }
        }
        // Set whenever a helper was found, even if none had to be asked, because the first look is
        // out of date from here on.
        askedToQuit = true;
    }
    const std::string& own = services_.helperIdentifier;
    // The first look still holds only if no edition had a helper; otherwise our own is looked at
    // again, as it may be gone by now or still on its way out.
    const std::vector<pid_t> ownRunning = askedToQuit ? runningHelpers({own})[own] : running[own];
    const auto bundle = fnd::Bundle::withPath(services_.helperBundlePath);
    const std::optional<std::string> version = bundle ? HelperLinkNames::bundleVersion(*bundle) : std::nullopt;
    // With none of our helpers running, a login item left from before is switched off so that the
    // next step registers it afresh. Without a runningHelpers function an empty list proves
    // nothing, and the step is left out.
    if (services_.runningHelpers && ownRunning.empty() && services_.disableLoginItem) {
        services_.disableLoginItem(services_.helperIdentifier);
    }
    const fnd::Status enabled = services_.enableLoginItem
                                    ? services_.enableLoginItem(services_.helperIdentifier, services_.helperProgram)
                                    : fnd::Status(fnd::Error::make(kLogComponent, 1, "no login items"));
    // Written before the outcome is checked, so it says which version is beside the program, not
    // that it started. A bundle that cannot be read gives a null value.
    fnd::UserDefaults::standardUserDefaults()->setObject(kRunningDaemonVersionKey,
                                                         version ? fnd::Value(*version) : fnd::Value());
    if (!enabled) {
        fnd::Log::error(kLogComponent, kLaunchFailedMessage);
    }
}

void OVOrvoHelperCommunicator::setlaunchAtlogin(bool state) {
    // Only switching on is done here; with false the login item stays as it is until
    // endCommunication decides. The helper is sent the stored defaults, not this argument, so the
    // setting must be saved before the call.
    if (state && !appIsPresentInLoginItems()) {
        launchHelperLoginItem();
        startMonitoringDaemonLaunch();
    }
    updateOwnerAppControlledSettings();
}

bool OVOrvoHelperCommunicator::appIsPresentInLoginItems() const {
    return services_.isLoginItemEnabled && services_.isLoginItemEnabled(services_.helperIdentifier);
}

// ---- The launch monitor.

void OVOrvoHelperCommunicator::startMonitoringDaemonLaunch() {
    // Ends an earlier monitor first, so that there is at most one timer however often this is
    // called.
    stopMonitoringDaemonLaunch();
    // The timer holds a weak handle, so a tick that comes after the communicator is gone does
    // nothing.
    std::weak_ptr<OVOrvoHelperCommunicator*> weak = self_;
    daemonConnectionMonitor_ = fnd::Timer::scheduled(kLaunchMonitorInterval, true, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) {
            (*self)->didLaunchDaemon();
        }
    });
}

void OVOrvoHelperCommunicator::stopMonitoringDaemonLaunch() {
    if (daemonConnectionMonitor_) {
        daemonConnectionMonitor_->invalidate();
        daemonConnectionMonitor_.reset();
    }
}

void OVOrvoHelperCommunicator::didLaunchDaemon() {
    if (!daemonOnDuty()) {
        // A helper asked to quit just before its login item was switched on again may still have been running
        // then, so nothing was started: once it is gone, start it.
        if (appIsPresentInLoginItems() && services_.runningHelpers && services_.enableLoginItem &&
            runningHelpers({services_.helperIdentifier})[services_.helperIdentifier].empty()) {
            // The outcome is not needed: the timer keeps running, and the next tick looks and, if
            // need be, tries again.
            services_.enableLoginItem(services_.helperIdentifier, services_.helperProgram);
        }
        return;
    }
    // The ticks end with the first connection. A helper lost later is looked up by the next
    // request instead.
    stopMonitoringDaemonLaunch();
    // Set before the playthrough is reported below, because playthroughDidStartForDevice returns
    // at once while it is false.
    isDaemonConnected_ = true;
    updateOwnerAppControlledSettings();
    // A playthrough that began before the link was up had its report dropped, so it is reported
    // now.
    if (services_.isPlayingthrough && services_.isPlayingthrough() && services_.playthroughDevices) {
        const auto [output, capture] = services_.playthroughDevices();
        playthroughDidStartForDevice(output, capture);
    }
}

// ---- The connection.

bool OVOrvoHelperCommunicator::daemonOnDuty() {
    // A proxy in hand is used again; only without one is a lookup made, in the configured folder
    // or, if that is empty, in the product's own. One call makes at most one lookup.
    if (!hasProxy_) {
        std::string folder = services_.namesFolder;
        if (folder.empty()) {
            fnd::Expected<std::string> product = ipc::Listener::productFolder();
            folder = product ? *product : std::string();
        }
        fnd::Expected<std::unique_ptr<ipc::Connection>> found =
            folder.empty() ? fnd::Expected<std::unique_ptr<ipc::Connection>>(
                                 fnd::Error::make(kLogComponent, 2, "no folder of names"))
                           : ipc::Connection::lookup(folder, helperConnectionName(), services_.helperPolicy);
        if (found && (*found)->isValid()) {
            daemonConnection_ = std::move(found).value();
            daemonConnection_->activate(fnd::RunLoop::main());
            // The observation is bound to this one connection, so the death of an earlier one does
            // not clear the flag of its successor.
            const void* object = daemonConnection_.get();
            std::weak_ptr<OVOrvoHelperCommunicator*> weak = self_;
            deathObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
                ipc::Connection::kDidDieNotification, object, nullptr, [weak](const auto&) {
                    if (auto self = weak.lock()) {
                        (*self)->hasProxy_ = false;
                    }
                });
            hasProxy_ = true;
        }
    }
    // The flag can still be set when the connection has become invalid without its death being
    // noticed yet. This call then answers false, and the next one looks the helper up.
    if (hasProxy_ && daemonConnection_ && daemonConnection_->isValid()) {
        return true;
    }
    dropProxy();
    return false;
}

void OVOrvoHelperCommunicator::dropProxy() {
    // The connection object itself stays until a later lookup replaces it; the cleared flag is
    // what keeps it from being used.
    hasProxy_ = false;
    deathObservation_.reset();
}

void OVOrvoHelperCommunicator::send(const std::string& selector, const fnd::Array& arguments) {
    // A request with no helper to take it is dropped, neither queued nor reported to the caller.
    // This is why the whole set of settings is sent once the link is up.
    if (!daemonOnDuty()) {
        return;
    }
    fnd::Expected<fnd::Value> outcome = daemonConnection_->call(selector, arguments, HelperLinkPolicy::kRequestTimeout);
    if (!outcome) {
        // A helper that does not answer in time is as good as gone: the next request looks it up again.
        fnd::Log::info(kLogComponent, selector + " failed: " + outcome.error().localizedDescription());
        daemonConnection_->invalidate();
        dropProxy();
    }
}

// ---- Requests.

bool OVOrvoHelperCommunicator::keepHelperRunningSetting() {
    // Hiding the driver outranks the user's wish: with both settings on, the helper is told not to
    // keep running.
    return OVConfig::shouldHideDriverOnOrvoUnload() ? false : OVDefaults::sharedDefaults()->keepHelperRunningState();
}

void OVOrvoHelperCommunicator::updateOwnerAppControlledSettings() {
    const auto defaults = OVDefaults::sharedDefaults();
    // The login state travels as the integer 1 or 0, unlike the settings below, which are sent as
    // booleans.
    send(OrvoHelperProtocol::kSetLaunchAtLoginStateForBundleId,
         {fnd::Value(int64_t{defaults->showOrvoAtLoginState() ? 1 : 0}), fnd::Value(services_.ownerIdentifier)});
    updateKeepHelperRunningState();
    send(OrvoHelperProtocol::kSetHideDrivrState, {fnd::Value(OVConfig::shouldHideDriverOnOrvoUnload())});
    send(OrvoHelperProtocol::kSetInputDeviceMonitorState, {fnd::Value(defaults->shouldMonitorInputDevice())});
}

void OVOrvoHelperCommunicator::updateKeepHelperRunningState() {
    send(OrvoHelperProtocol::kSetKeepHelprRunningState, {fnd::Value(keepHelperRunningSetting())});
}

void OVOrvoHelperCommunicator::playthroughDidStartForDevice(hal::ObjectID outputDevice, hal::ObjectID captureDevice) {
    // Nothing is lost by returning here: didLaunchDaemon reports a running playthrough when it
    // first finds the helper.
    if (!isDaemonConnected_) {
        return;
    }
    // Devices are sent by UID, or as empty strings when there is no function to translate them.
    const auto uid = [this](hal::ObjectID device) {
        return services_.uidOfDevice ? services_.uidOfDevice(device) : std::string();
    };
    send(OrvoHelperProtocol::kPlaythroughStartedWithDeviceFromDevice,
         {fnd::Value(uid(outputDevice)), fnd::Value(uid(captureDevice))});
}

void OVOrvoHelperCommunicator::playthroughDidEnd() {
    send(OrvoHelperProtocol::kPlaythroughDidEnded, {});
}

// ---- The end.

void OVOrvoHelperCommunicator::endCommunication() {
    // Stopped first, since a tick during the ending could start the helper again.
    stopMonitoringDaemonLaunch();
    // Only a helper already linked is addressed; quitting does not go looking for one. The
    // settings go before the request to terminate, so the helper has the latest when it acts on
    // it.
    if (hasProxy_) {
        updateOwnerAppControlledSettings();
        send(OrvoHelperProtocol::kTerminateHelper, {});
    }
    const auto defaults = OVDefaults::sharedDefaults();
    const bool keepRunning = defaults->keepHelperRunningState();
    const bool hideDriver = OVConfig::shouldHideDriverOnOrvoUnload();
    const bool launchAtLogin = defaults->showOrvoAtLoginState();
    // The login item stays if the program is to open at login, or if the helper is to keep running
    // and the driver is not hidden. With login off, keep-running on and hiding off it stays; turn
    // hiding on and it is switched off.
    if (!launchAtLogin && (hideDriver || !keepRunning) && services_.disableLoginItem) {
        services_.disableLoginItem(services_.helperIdentifier);
    }
    dropProxy();
}
