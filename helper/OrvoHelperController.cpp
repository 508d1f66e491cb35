/*
 * Drives the life of a helper process that guards the system's default audio output around a
 * virtual device. The constructor lets startUp decide first: launch the owner later, watch the
 * devices, or put the output back and end; if it has not ended, vendObject registers the name and
 * begins to watch for the owner's end. Requests then set the flags and recorded devices that the
 * ending paths read later. An owner's end, told by a connection notice or a process descriptor,
 * runs through didDieConnection into didTerminateMainApp, which ends the program or resumes
 * monitoring. Callbacks and queued work reach the controller through a weak self_.
 */
#include "helper/OrvoHelperController.h"

#include "frameworks/audiohelper/OVAudioHelperUtility.h"
#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/HelperLinkPolicy.h"
#include "frameworks/helperlink/OrvoHelperProtocol.h"
#include "helper/OrvoHelperVersion.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/system/WorkspaceNotifications.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char* kLogComponent = "Orvo3DHelper";

// Programs that use the virtual device besides the owners: another product's helper and the earlier edition, each
// from the version on that speaks the device's current properties.
struct SiblingList {
    // Bundle identifiers that share the one minimum version below; a single running match is
    // enough.
    std::vector<const char*> identifiers;
    const char* minimumVersion;
};
// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<SiblingList>& siblingLists() {
    static const std::vector<SiblingList> lists = {
        {{"com.lumentide.Framly-suitely.FramlyHelper", "com.lumentide.FramlyHelper"}, "1.2.23"},
        {{"com.lumentide.Orvo2XAS", "com.lumentide.Orvo2"}, "1.6.13"},
    };
    return lists;
}

// Turns a UID from a request into this process's object ID. An empty UID is answered without
// asking the system, and a failed translation gives the same kAudioObjectUnknown, so callers have
// one value to test for.
hal::ObjectID deviceWithUID(const std::string& uid) {
    hal::ObjectID device = hal::kAudioObjectUnknown;
    if (uid.empty() ||
        hal::System::shared().getProperty(hal::kAudioObjectSystemObject,
                                          {hal::kAudioHardwarePropertyTranslateUIDToDevice}, device,
                                          fnd::Value(uid)) != hal::kAudioHardwareNoError) {
        return hal::kAudioObjectUnknown;
    }
    return device;
}

} // namespace

// self_ is set by its member initializer before this body runs, so the weak copies taken here and
// in startUp are already valid.
OrvoHelperController::OrvoHelperController(Services services) : services_(std::move(services)) {
    if (!services_.defaults) {
        services_.defaults = fnd::UserDefaults::standardUserDefaults();
    }
    // A power-off ends the helper at once, after the real output is back; it never waits for the owner.
    std::weak_ptr<OrvoHelperController*> weak = self_;
    powerOffObservation_ = fnd::NotificationCenter::workspaceCenter().addObserver(
        sys::kWorkspaceWillPowerOffNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock()) {
                (*self)->applicationShouldTerminate(TerminateReason::SessionEnd);
            }
        });
    // Must come before vendObject: startUp can call terminate, and then no name may be registered
    // for a program that is about to end. It also means services_.terminate can run before the
    // constructor has returned.
    startUp();
    if (!terminated_) {
        vendObject();
    }
}

// Observers and listeners are taken down by hand because self_ lives until after this body: a
// callback arriving during it could still lock the weak pointer and reach a half-dismantled
// controller.
OrvoHelperController::~OrvoHelperController() {
    powerOffObservation_.reset();
    stopObservingConnectionDeath();
    becomeActiveObservation_.reset();
    stopMonitoringDeviceSwitch();
    stopMonitoringInputDeviceSwitch();
    // An input listener left while input monitoring was switched off goes with the controller.
    if (defaultInputDeviceChangeBlock_) {
        hal::System::shared().removePropertyListener(hal::kAudioObjectSystemObject,
                                                     {hal::kAudioHardwarePropertyDefaultInputDevice},
                                                     fnd::DispatchQueue::main(), defaultInputDeviceChangeBlock_);
    }
    ownerConnection_.reset();
    server_.reset();
}

// ---- Names.

std::string OrvoHelperController::helperConnectionName() const {
    return HelperLinkNames::helperConnectionName(services_.helperIdentifier, services_.version);
}

std::string OrvoHelperController::ownerConnectionName() const {
    return HelperLinkNames::ownerConnectionName(services_.helperIdentifier, services_.version);
}

// A helper identifier that has no owner paired with it matches nothing, so startUp then leaves the
// devices alone whatever the defaults hold.
bool OrvoHelperController::isRelatedLauchableBundleId(const std::string& identifier) const {
    const std::optional<std::string> owner = HelperLinkNames::ownerIdentifierForHelper(services_.helperIdentifier);
    return owner && *owner == identifier;
}

// ---- Start-up.

void OrvoHelperController::startUp() {
    // Both values were stored by setLaunchAtLoginState in an earlier run. If the identifier is
    // absent or names a program other than this helper's owner, nothing is launched, restored or
    // monitored here, and the helper goes on to serve requests.
    const fnd::Value launchable = services_.defaults->object(kLaunchableBundleId1);
    const int64_t launchAtLogin = services_.defaults->integerForKey(kLaunchAtLogin);
    if (!launchable.isString() || !isRelatedLauchableBundleId(*launchable.asString())) {
        return;
    }
    // An unset service counts as an owner that is not running.
    const bool ownerRunning = services_.isOwnerProgramRunning && services_.isOwnerProgramRunning();
    // Only the exact value 1 means launch at login; any other number falls through to the checks
    // below. With 1 and the owner already up, there is nothing to schedule.
    if (launchAtLogin == 1) {
        if (!ownerRunning && services_.launchOwner) {
            std::weak_ptr<OrvoHelperController*> weak = self_;
            fnd::DispatchQueue::main()->after(kOwnerLaunchDelay, [weak] {
                if (auto self = weak.lock()) {
                    (*self)->services_.launchOwner();
                }
            });
        }
        return;
    }
    if (ownerRunning) {
        // The owner was up before this helper, so no request has named a device yet. The current
        // default output is recorded and cached as if playthroughStartedWithDevice had been called
        // with it.
        playthroughDeviceId_ = getDefaultOutputDevice();
        setCachedDevice(playthroughDeviceId_);
        monitorDeviceSwitching();
        monitorInputDeviceSwitching();
        return;
    }
    const hal::ObjectID orvo = orvoDeviceId();
    // The test for an unknown ID is needed because a missing virtual device and a missing default
    // output could both read as unknown and compare equal.
    if (orvo != hal::kAudioObjectUnknown && getDefaultOutputDevice() == orvo) {
        // playthroughDeviceId_ is still kNoDevice in a fresh process, so the device can only come
        // from the cache, or from the fallback when the cached one cannot be found.
        hal::ObjectID device = getCachedDevice();
        if (device == hal::kAudioObjectUnknown) {
            device = fallbackOutputDevice();
        }
        restoreDefaultOutput(device);
    }
    terminate();
}

// ---- The connection.

void OrvoHelperController::vendObject() {
    // If neither the services nor the product give a folder, both the server and the lookup are
    // skipped, but connection ends are still observed. A failed registration is logged and does
    // not stop the lookup of the owner.
    std::string folder = services_.namesFolder;
    if (folder.empty()) {
        fnd::Expected<std::string> product = ipc::Listener::productFolder();
        folder = product ? *product : std::string();
    }
    if (!folder.empty()) {
        fnd::Expected<std::unique_ptr<ipc::Server>> started =
            ipc::Server::start(folder, helperConnectionName(), services_.peerPolicy);
        if (started) {
            server_ = std::move(started).value();
            installHandlers();
        } else {
            fnd::Log::error(kLogComponent,
                            "could not register " + helperConnectionName() + ": " +
                                started.error().localizedDescription());
        }
    }
    // Finding the owner here is optional. Whether ownerConnection_ is set decides how
    // connectionDidDie later recognises the owner's end.
    if (!ownerConnection_ && !folder.empty()) {
        fnd::Expected<std::unique_ptr<ipc::Connection>> owner =
            ipc::Connection::lookup(folder, ownerConnectionName(), services_.ownerPolicy);
        if (owner) {
            ownerConnection_ = std::move(owner).value();
            ownerConnection_->activate(fnd::RunLoop::main());
        }
    }
    observeConnectionDeath();
}

void OrvoHelperController::installHandlers() {
    std::weak_ptr<OrvoHelperController*> weak = self_;
    // Each handler runs its request only while the controller lives; the answer goes back after it ran.
    auto handler = [weak](std::function<fnd::Value(OrvoHelperController&, const fnd::Array&)> body) {
        return [weak, body = std::move(body)](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
            auto self = weak.lock();
            if (!self) {
                // The controller has gone: the caller gets an empty value, not an error.
                return fnd::Value();
            }
            return body(**self, arguments);
        };
    };
    using P = OrvoHelperProtocol;
    // Bodies read their arguments by position and dereference them unchecked, so each must agree
    // with the argumentTypes of its message. A new selector in requests() needs an entry here too,
    // or bodies.at below throws std::out_of_range.
    std::map<std::string_view, std::function<fnd::Value(OrvoHelperController&, const fnd::Array&)>> bodies = {
        {P::kSetLaunchAtLoginStateForBundleId,
         [](OrvoHelperController& c, const fnd::Array& a) {
             const std::string identifier = *a[1].asString();
             // The wire form has no missing string, so an empty identifier stands for none and is
             // stored as an empty value, which startUp does not accept as a string.
             c.setLaunchAtLoginState(a[0].intValue(),
                                     identifier.empty() ? std::nullopt : std::optional<std::string>(identifier));
             return fnd::Value();
         }},
        {P::kPlaythroughStartedWithDeviceFromDevice,
         [](OrvoHelperController& c, const fnd::Array& a) {
             // A UID that cannot be resolved arrives as kAudioObjectUnknown, which
             // didDieConnection treats like no recorded device.
             c.playthroughStartedWithDevice(deviceWithUID(*a[0].asString()), deviceWithUID(*a[1].asString()));
             return fnd::Value();
         }},
        {P::kPlaythroughDidEnded,
         [](OrvoHelperController& c, const fnd::Array&) {
             c.playthroughDidEnded();
             return fnd::Value();
         }},
        {P::kTerminateHelper,
         [](OrvoHelperController& c, const fnd::Array&) {
             c.terminateHelper();
             return fnd::Value();
         }},
        {P::kSetKeepHelprRunningState,
         [](OrvoHelperController& c, const fnd::Array& a) {
             c.setKeepHelprRunningState(a[0].boolValue());
             return fnd::Value();
         }},
        {P::kSetHideDrivrState,
         [](OrvoHelperController& c, const fnd::Array& a) {
             c.setHideDrivrState(a[0].boolValue());
             return fnd::Value();
         }},
        {P::kSetInputDeviceMonitorState,
         [](OrvoHelperController& c, const fnd::Array& a) {
             c.setInputDeviceMonitorState(a[0].boolValue());
             return fnd::Value();
         }},
        {P::kTestNewConnection,
         [](OrvoHelperController& c, const fnd::Array&) { return fnd::Value(c.testNewConnection()); }},
    };
    for (const HelperLinkMessage& message : P::requests()) {
        server_->setHandler(std::string(message.selector), message.argumentTypes, handler(bodies.at(message.selector)));
    }
}

void OrvoHelperController::observeConnectionDeath() {
    std::weak_ptr<OrvoHelperController*> weak = self_;
    deathObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ipc::Connection::kDidDieNotification, nullptr, nullptr, [weak](const auto& notification) {
            if (auto self = weak.lock()) {
                (*self)->connectionDidDie(notification);
            }
        });
}

void OrvoHelperController::stopObservingConnectionDeath() {
    deathObservation_.reset();
    // Watches go before their descriptors are closed: otherwise the run loop could poll a closed
    // number, or one the system has already handed out again.
    ownerProcessWatches_.clear();
    for (const auto& [pid, fd] : ownerProcessFds_) {
        close(fd);
    }
    ownerProcessFds_.clear();
}

void OrvoHelperController::connectionDidDie(const fnd::NotificationCenter::Notification& notification) {
    // While we hold a connection to the owner, only its end counts and every other notice is
    // ignored. This path goes straight to didDieConnection, without watching a process.
    if (ownerConnection_) {
        if (notification.object == ownerConnection_.get()) {
            // Dropped before reacting, so later notices are judged by the name and executable
            // checks below.
            ownerConnection_.reset();
            didDieConnection();
        }
        return;
    }
    // Only a connection made to our own name by the owner program speaks for the owner; any other peer's end, or
    // a connection of ours to somewhere else, says nothing about it.
    const fnd::Value& info = notification.userInfo;
    if (!info[ipc::Connection::kNameKey].isString() ||
        *info[ipc::Connection::kNameKey].asString() != helperConnectionName() ||
        !info[ipc::Connection::kExecutablePathKey].isString() || !services_.isOwnerProgram ||
        !services_.isOwnerProgram(*info[ipc::Connection::kExecutablePathKey].asString())) {
        return;
    }
    watchOwnerProcess(static_cast<pid_t>(info[ipc::Connection::kProcessIdentifierKey].intValue()));
}

void OrvoHelperController::watchOwnerProcess(pid_t pid) {
    // Several connections from one owner process may end; the first one sets up the watch and the
    // rest find the pid already present.
    if (pid <= 0 || ownerProcessFds_.contains(pid)) {
        return;
    }
    // A connection the owner closed while it still runs (a request of its own that expired) is no death: the
    // owner has died when its process has ended, which the process descriptor reports, zombie or reaped.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // No descriptor, for example ESRCH because the process was already reaped, is taken as the
    // owner having ended.
    if (fd < 0) {
        didDieConnection();
        return;
    }
    ownerProcessFds_[pid] = fd;
    std::weak_ptr<OrvoHelperController*> weak = self_;
    ownerProcessWatches_[pid] = fnd::RunLoop::main().addFileDescriptor(fd, POLLIN, [weak, pid](short) {
        // Removing the watch destroys the source that is calling us: it goes on the next turn.
        fnd::DispatchQueue::main()->async([weak, pid] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            OrvoHelperController& controller = **self;
            // The entry may be gone by now: stopObservingConnectionDeath can have cleared it, or
            // the descriptor, which stays readable, may have queued this work twice. Only the turn
            // that finds the entry closes the descriptor and reports the death.
            auto found = controller.ownerProcessFds_.find(pid);
            if (found == controller.ownerProcessFds_.end()) {
                return;
            }
            controller.ownerProcessWatches_.erase(pid);
            close(found->second);
            controller.ownerProcessFds_.erase(found);
            controller.didDieConnection();
        });
    });
}

// ---- Requests.

void OrvoHelperController::setLaunchAtLoginState(int64_t state, const std::optional<std::string>& bundleIdentifier) {
    // Takes effect at the next start, when startUp reads both keys; the running helper does not
    // act on them.
    services_.defaults->setInteger(kLaunchAtLogin, state);
    services_.defaults->setObject(kLaunchableBundleId1, bundleIdentifier ? fnd::Value(*bundleIdentifier) : fnd::Value());
    services_.defaults->synchronize();
}

void OrvoHelperController::playthroughStartedWithDevice(hal::ObjectID device, hal::ObjectID fromDevice) {
    // During playthrough the virtual device is meant to be the default output, so the watch that
    // would switch away from it is paused. playthroughDidEnded starts it again under the same
    // flag.
    if (keepHelperRunning_) {
        stopMonitoringDeviceSwitch();
        stopMonitoringInputDeviceSwitch();
    }
    playthroughDeviceId_ = device;
    // The cached copy outlives this process and is what startUp restores from;
    // playthroughDeviceId_ serves the ending paths of this run.
    setCachedDevice(device);
    fromDevice_ = fromDevice;
}

void OrvoHelperController::playthroughDidEnded() {
    if (keepHelperRunning_) {
        monitorDeviceSwitching();
        monitorInputDeviceSwitching();
    }
    playthroughDeviceId_ = kNoDevice;
    fromDevice_ = 0;
}

void OrvoHelperController::terminateHelper() {
    // The owner is about to quit in an orderly way, so its connection closing must not run the
    // clean-up of didDieConnection.
    stopObservingConnectionDeath();
    // After the answer has gone back to the owner.
    std::weak_ptr<OrvoHelperController*> weak = self_;
    // Despite the request's name the helper may go on running: didTerminateMainApp ends it only
    // when it is not to be kept, or a recent terminate request is pending.
    fnd::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            (*self)->didTerminateMainApp();
        }
    });
}

void OrvoHelperController::setInputDeviceMonitorState(bool state) {
    services_.defaults->setBool(kInputDeviceMonitorState, state);
}

// ---- Ends.

void OrvoHelperController::didDieConnection() {
    // An end that was already handled, by an earlier notice or by terminateHelper, must not repeat
    // the clean-up.
    if (isMainAppTerminated_ || terminated_) {
        return;
    }
    destroyPlaythroughAggregate();
    if (services_.reclaimOrphans) {
        services_.reclaimOrphans();
    }
    // Copied first, because the member is cleared before the restore. Both kNoDevice and
    // kAudioObjectUnknown mean there is no real device to return to, and then the virtual device
    // is not hidden either.
    hal::ObjectID device = playthroughDeviceId_;
    if (device != kNoDevice && device != hal::kAudioObjectUnknown) {
        if (hideDriverOnQuit_ && fromDevice_ != hal::kAudioObjectUnknown) {
            OVAudioHelperUtility().hideDevice(true, fromDevice_);
        }
        playthroughDeviceId_ = kNoDevice;
    } else {
        // The owner died before it told us a device: the virtual device must still not stay the default.
        device = fallbackOutputDevice();
    }
    restoreDefaultOutput(device);
    didTerminateMainApp();
}

void OrvoHelperController::didTerminateMainApp() {
    if (terminated_) {
        return;
    }
    isMainAppTerminated_ = true;
    if (!keepHelperRunning_) {
        terminate();
        return;
    }
    // A request at second 1000 ends the helper if the owner ends by second 1300; at 1301 it keeps
    // watching instead. The flag is tested too because the time stamp starts at 0, and a clock
    // reading below 300 would otherwise look like a recent request.
    const double since = fnd::Clock::current()->now() - helperTerminateTimeStamp_;
    if (isHelperTerminateInitiated_ && since <= kTerminateRequestWindow) {
        terminate();
        return;
    }
    monitorDeviceSwitching();
    monitorInputDeviceSwitching();
}

bool OrvoHelperController::applicationShouldTerminate(TerminateReason reason) {
    if (terminated_) {
        return true;
    }
    // Recorded before the reason is looked at, so a plain request that is refused below still
    // takes effect when didTerminateMainApp runs within the window.
    isHelperTerminateInitiated_ = true;
    helperTerminateTimeStamp_ = fnd::Clock::current()->now();
    if (reason == TerminateReason::SessionEnd) {
        const hal::ObjectID orvo = orvoDeviceId();
        if (orvo != hal::kAudioObjectUnknown && getDefaultOutputDevice() == orvo) {
            // The recorded device may have been unplugged since the owner named it, so it is used
            // only if it still exists. The restore has to come before terminate, which stops the
            // main run loop.
            const bool recorded = playthroughDeviceId_ != kNoDevice && ov_isDeviceExistsWithId(playthroughDeviceId_);
            restoreDefaultOutput(recorded ? playthroughDeviceId_ : fallbackOutputDevice());
        }
        terminate();
        return true;
    }
    if (isMainAppTerminated_) {
        terminate();
        return true;
    }
    // The owner still runs, so the helper stays to put the output back after it.
    return false;
}

void OrvoHelperController::terminate() {
    if (terminated_) {
        return;
    }
    // Set before the service is called, so an ending path entered again from within it returns at
    // once.
    terminated_ = true;
    fnd::Log::info(kLogComponent, "ending");
    if (services_.terminate) {
        services_.terminate();
    }
}

// ---- The owner-running check.

bool OrvoHelperController::isOrvoAudioDriverOwnerAppRunning() const {
    if (services_.isOwnerProgramRunning && services_.isOwnerProgramRunning()) {
        return true;
    }
    if (!services_.runningApplications) {
        return false;
    }
    // A running owner of any edition counts, whatever its version; the siblings below must also
    // meet a minimum.
    for (const HelperLinkNames::Edition& edition : HelperLinkNames::editions()) {
        if (!services_.runningApplications(edition.ownerIdentifier).empty()) {
            return true;
        }
    }
    for (const SiblingList& list : siblingLists()) {
        for (const char* identifier : list.identifiers) {
            const std::vector<sys::RunningApplication> running = services_.runningApplications(identifier);
            // Without a way to read versions a sibling cannot qualify, and one whose version is
            // missing does not count either. Only the first running instance of each identifier is
            // examined.
            if (running.empty() || !services_.shortVersion) {
                continue;
            }
            const std::optional<std::string> version = services_.shortVersion(running.front());
            if (version && OrvoHelperVersion::isAtLeast(*version, list.minimumVersion)) {
                return true;
            }
        }
    }
    return false;
}
