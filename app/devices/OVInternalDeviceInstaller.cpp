/*
 * Installs the audio driver through a privileged helper and, when asked, puts the former output
 * device back afterwards. The steps run in order: running owner applications are quit with the
 * user's consent, the helper installs the preferred variant off the main thread, its outcome
 * becomes a state, the audio host reloads the driver, and the old output is looked up by its UID.
 * Steps that run later hold the installer weakly, so destroying it ends the chain, and the
 * caller's completion is then not called.
 */
#include "app/devices/OVInternalDeviceInstaller.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVOwnerAppsHandler.h"
#include "app/devices/OrvoDeviceManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PrivilegedOperations.h"

namespace {

constexpr const char* kLogComponent = "OVInternalDeviceInstaller";
// The helper's words when the bundle in place could not be taken away for the new one: the previous bundle's
// removal failed and the old bundle stays.
constexpr const char* kPreviousBundleRemovalFailure = "could not move aside";

// One set of links for the process, made on first use. An installer copies it when constructed, so
// a later setLinks() reaches only installers made after it.
OVInternalDeviceInstaller::Links& processLinks() {
    static OVInternalDeviceInstaller::Links links;
    return links;
}

// Both states leave a matching driver in place, either the new bundle or an old one whose version
// already fits, so the output may be restored.
bool isFinalSuccess(OVDeviceInstallerState state) {
    return state == OVDeviceInstallerState::succeeded || state == OVDeviceInstallerState::succeededWithError;
}

} // namespace

void OVInternalDeviceInstaller::setLinks(Links links) {
    processLinks() = std::move(links);
}

OVInternalDeviceInstaller::Links OVInternalDeviceInstaller::links() {
    return processLinks();
}

OVInternalDeviceInstaller::OVInternalDeviceInstaller() : OVInternalDeviceInstaller(links()) {}

OVInternalDeviceInstaller::OVInternalDeviceInstaller(Links links) : links_(std::move(links)) {}

OVInternalDeviceInstaller::~OVInternalDeviceInstaller() {
    // The run loop was given the timer too, so dropping the member alone need not stop it.
    if (restoreTimer_) {
        restoreTimer_->invalidate();
    }
}

OrvoDeviceManager& OVInternalDeviceInstaller::deviceManager() const {
    return links_.deviceManager ? *links_.deviceManager : *OrvoDeviceManager::shared();
}

std::string OVInternalDeviceInstaller::preferredVariant() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Read as stored: an absent choice is no choice, and nothing is written here.
    const bool multiChannelDeclined = !defaults->object(OrvoDeviceManager::kIsMultiChannelDriver).isNull() &&
                                      !defaults->boolForKey(OrvoDeviceManager::kIsMultiChannelDriver);
    const bool stereoChosen = defaults->boolForKey(OrvoDeviceManager::kHasOptedToDownloadStereoDriver);
    // Either key is enough for stereo: a stored false for multichannel, or the stereo choice set
    // to true. With nothing stored both tests are false and the multichannel variant is taken.
    return multiChannelDeclined || stereoChosen ? sys::PrivilegedOperations::kStereoVariant
                                                : sys::PrivilegedOperations::kMultichannelVariant;
}

// The order decides: success and cancellation are settled by the outcome alone. Only then is the
// message searched, and the installed version is asked for only if the phrase is found. A failed
// removal thus counts as succeededWithError when the old bundle is already the preferred version,
// and as failed when it is not.
OVDeviceInstallerState OVInternalDeviceInstaller::stateForOutcome(const sys::PrivilegedHelper::Outcome& outcome) const {
    if (outcome.succeeded()) {
        return OVDeviceInstallerState::succeeded;
    }
    if (outcome.status == sys::PrivilegedHelper::kUserCancelled) {
        return OVDeviceInstallerState::cancelled;
    }
    if (outcome.message.find(kPreviousBundleRemovalFailure) != std::string::npos &&
        deviceManager().doesDeviceVersionMatchesPreferredCompatibleVersion()) {
        return OVDeviceInstallerState::succeededWithError;
    }
    return OVDeviceInstallerState::failed;
}

void OVInternalDeviceInstaller::performInstallation() {
    install(false, nullptr);
}

void OVInternalDeviceInstaller::performInstallationWithCompletion(std::function<void()> completion) {
    install(true, std::move(completion));
}

// Common path of both public calls. The block may run before this returns, when no owner
// application is running, or only after kOwnerQuitDelay, so the state is set to installing first.
// A refusal ends as cancelled and still calls the completion, without touching the output device.
void OVInternalDeviceInstaller::install(bool restoresOutput, std::function<void()> completion) {
    installerState_ = OVDeviceInstallerState::installing;
    std::weak_ptr<OVInternalDeviceInstaller*> weak = self_;
    handlePreInstallActionWithCompletion([weak, restoresOutput, completion](bool proceed) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        if (!proceed) {
            (*self)->installerState_ = OVDeviceInstallerState::cancelled;
            if (completion) {
                completion();
            }
            return;
        }
        (*self)->runHelper(restoresOutput, completion);
    });
}

void OVInternalDeviceInstaller::runHelper(bool restoresOutput, std::function<void()> completion) {
    // The output is noted before the helper starts, because the new device may become the default
    // once the host loads it. A UID is kept rather than an object ID, as the ID can change when
    // the host reloads its devices.
    const std::optional<std::string> uid =
        restoresOutput ? OrvoDeviceManager::currentOutputDeviceUID() : std::optional<std::string>();
    const std::shared_ptr<sys::PrivilegedHelper> helper = links_.helper;
    if (!helper) {
        // Goes through the usual ending, so the state is set and the completion called as after
        // any other failure.
        finishInstallation({sys::PrivilegedOperations::kFailed, "no privileged helper is configured"}, uid,
                           restoresOutput, std::move(completion));
        return;
    }
    const std::string source = helper->driverSource();
    const std::string variant = preferredVariant();
    std::weak_ptr<OVInternalDeviceInstaller*> weak = self_;
    isAwaitingHelper_ = true;
    // The helper waits for the user's authorisation, so it runs off the main thread; its answer comes back to it.
    fnd::DispatchQueue::global(fnd::QoS::UserInitiated)
        ->async([weak, helper, source, variant, uid, restoresOutput, completion] {
            // Blocks this queue's thread until the helper answers. The block owns the helper,
            // which therefore outlives an installer destroyed meanwhile, and everything else it
            // needs was copied on the main thread.
            const sys::PrivilegedHelper::Outcome outcome = helper->installDriver(source, variant);
            fnd::DispatchQueue::main()->async([weak, outcome, uid, restoresOutput, completion] {
                if (const auto self = weak.lock()) {
                    (*self)->finishInstallation(outcome, uid, restoresOutput, completion);
                }
            });
        });
}

void OVInternalDeviceInstaller::finishInstallation(const sys::PrivilegedHelper::Outcome& outcome,
                                                   const std::optional<std::string>& uid, bool restoresOutput,
                                                   std::function<void()> completion) {
    isAwaitingHelper_ = false;
    OVDeviceInstallerState state = stateForOutcome(outcome);
    if (!outcome.succeeded()) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "the driver was not installed (%d): %s",
                         static_cast<int>(outcome.status), outcome.message.c_str());
    }
    // A new bundle is in place only after a plain success; with state 5 the old one stayed, and it is the one the
    // host runs already.
    if (state == OVDeviceInstallerState::succeeded) {
        if (!links_.reloadDriver) {
            fnd::Log::info(kLogComponent, "no audio host to reload: the device comes with its next start");
        } else if (const fnd::Status loaded = links_.reloadDriver(); !loaded) {
            fnd::Log::error(kLogComponent,
                            "the installed driver did not load: " + loaded.error().localizedDescription());
            // A bundle that was installed but did not load counts as failed, which also keeps the
            // output from being restored below.
            state = OVDeviceInstallerState::failed;
        }
    }
    // Stored before the completion is called, so the caller reads the final state there.
    installerState_ = state;
    if (restoresOutput) {
        handleResetSyystemOutputDevice(uid, state, std::move(completion));
    } else if (completion) {
        completion();
    }
}

// Answers true when no owner application is running, at once or after quitting them, and false
// when the user declines or one keeps running. The answer comes within this call unless
// applications had to be quit.
void OVInternalDeviceInstaller::handlePreInstallActionWithCompletion(std::function<void(bool proceed)> completion) {
    const std::vector<sys::RunningApplication> owners = OVOwnerAppsHandler::runningOwnerAppsWithIsOSDependent(false);
    if (owners.empty()) {
        completion(true);
        return;
    }
    if (!confirmInStall()) {
        completion(false);
        return;
    }
    // The name is built before quitting, since afterwards the applications may be gone from the
    // running list while the alert still needs it.
    const std::string name = OVOwnerAppsHandler::generateCombinedOwnerAppNameWithRunningOwnerApps(owners);
    OVOwnerAppsHandler::quitOwnerAppsWithRunningApps(OVOwnerAppsHandler::runningOwnerAppsWithIsOSDependent(false));
    std::weak_ptr<OVInternalDeviceInstaller*> weak = self_;
    fnd::DispatchQueue::main()->after(kOwnerQuitDelay, [weak, name, completion] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        bool stillRunning = !OVOwnerAppsHandler::runningOwnerAppsWithIsOSDependent(false).empty();
        if (stillRunning) {
            if ((*self)->links_.showQuitOwnerAppsAlert) {
                (*self)->links_.showQuitOwnerAppsAlert(name);
            } else {
                fnd::Log::info(kLogComponent, name + " still runs; the installation stops");
            }
            // Asked again after the alert, so the installation goes on if the last owner
            // application quit in the meantime.
            stillRunning = !OVOwnerAppsHandler::runningOwnerAppsWithIsOSDependent(false).empty();
        }
        completion(!stillRunning);
    });
}

bool OVInternalDeviceInstaller::confirmInStall() {
    const std::string name = OVOwnerAppsHandler::generateCombinedOwnerAppNameWithRunningOwnerApps(
        OVOwnerAppsHandler::runningOwnerAppsWithIsOSDependent(false));
    if (name.empty()) {
        return false;
    }
    if (!links_.confirmInstallation) {
        fnd::Log::info(kLogComponent, "nobody to ask whether " + name + " may be quit: not installing");
        // Without anyone to ask, the answer is no, so applications are not quit without consent.
        return false;
    }
    return links_.confirmInstallation(name);
}

// Starts two independent things: a repeating timer that looks for the old output, and a single
// delayed call of the completion. The completion therefore does not tell whether the output was
// found. After a failure or cancellation neither starts and the completion is called at once.
void OVInternalDeviceInstaller::handleResetSyystemOutputDevice(const std::optional<std::string>& uid,
                                                               OVDeviceInstallerState state,
                                                               std::function<void()> completion) {
    if (!isFinalSuccess(state)) {
        if (completion) {
            completion();
        }
        return;
    }
    std::weak_ptr<OVInternalDeviceInstaller*> weak = self_;
    if (uid && !uid->empty()) {
        if (restoreTimer_) {
            // A search left from an earlier installation would compete with the new one over the
            // default output.
            restoreTimer_->invalidate();
        }
        // Shared, so the count carries over from one firing of the timer to the next.
        auto ticks = std::make_shared<int>(0);
        // The new device may take the default output when the host loads it, and the old output may take a while
        // to be listed again; the timer keeps asking after the completion until it found it or gave up.
        restoreTimer_ = fnd::Timer::make(kRestoreInterval, true, [weak, uid = *uid, ticks](fnd::Timer& timer) {
            const auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            ++*ticks;
            OrvoDeviceManager& manager = (*self)->deviceManager();
            // The list is read anew at each tick, because a device that returns after the reload
            // would be missing from an older one.
            manager.reloadAudioDevicelist();
            const hal::ObjectID device = manager.deviceIDForUID(uid);
            setDefaultOutputDevice(device);
            // Ends at the first tick that finds the device, or at tick kRestoreMaximumTicks
            // without it. If it is listed again by the third tick, the timer fires three times.
            if (device != hal::kAudioObjectUnknown || *ticks >= kRestoreMaximumTicks) {
                timer.invalidate();
            }
        });
        // The common modes let the timer fire while the main run loop is in a tracking or modal
        // mode, such as during an open alert.
        fnd::RunLoop::main().addTimer(restoreTimer_, fnd::kRunLoopCommonModes);
    }
    fnd::DispatchQueue::main()->after(kRestoreCompletionDelay, [weak, completion] {
        if (weak.lock() && completion) {
            completion();
        }
    });
}
