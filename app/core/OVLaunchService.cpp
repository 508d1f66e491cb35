/*
 * Runs the launch steps in a fixed order: report the launch, decide whether the program may run,
 * set the channel layout, watch for earlier products, call the partner tracker and only then let
 * the chain go on. The decision rests on instance locks: the service takes its own product's lock
 * and tests those of the earlier products. Notices, event tracking and posting are reached through
 * the callbacks in OVCoreEnvironment, which may be unset, so each is tested before it is called.
 * Refusals end in a termination request, and the completion is then not called.
 */
#include "app/core/OVLaunchService.h"

#include "app/core/OVAppInfo.h"
#include "app/core/OVAppState.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OrvoApplication.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Log.h"

#include <algorithm>

std::atomic<int> gChannelLayout{0};

namespace {

constexpr const char* kLogComponent = "OVLaunchService";
constexpr const char* kFirstLaunchMode = "First Launch";
constexpr const char* kUpdateMode = "Update";

} // namespace

const std::vector<std::string>& OVLaunchService::productIdentifiers() {
    static const std::vector<std::string> identifiers = {"com.lumentide.Orvo3DXAS", "com.lumentide.Orvo3D",
                                                         "com.lumentide.Orvo3D-suitely"};
    return identifiers;
}

// Each entry serves twice: as the lock name tested at launch and as the bundle identifier compared
// when another application starts. An identifier added here is covered by both checks.
const std::vector<std::string>& OVLaunchService::earlierProductIdentifiers() {
    static const std::vector<std::string> identifiers = {"com.lumentide.Orvo", "com.lumentide.OrvoXAS",
                                                         "com.lumentide.Orvo2", "com.lumentide.Orvo2XAS"};
    return identifiers;
}

OVLaunchService::OVLaunchService() = default;

OVLaunchService::~OVLaunchService() = default;

void OVLaunchService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    ov_initializeLaunchTrack();
    if (!ov_confirmRun()) {
        // The program is quitting: the rest of the chain must not start.
        return;
    }
    // Set only after the run is confirmed, so a refused launch leaves the value as it was.
    gChannelLayout = 1;
    // ov_confirmRun sees only the earlier products that already run; this observer catches one
    // that starts afterwards.
    launchObservation_ = fnd::NotificationCenter::workspaceCenter().addObserver(
        kDidLaunchApplicationNotification, nullptr, nullptr,
        [this](const Notification& notification) { didLaunchApplication(notification); });
    appDidFinishLaunching_Vendor();
    completion();
}

// A changed version reports one launch event; a first launch reports the first-launch event and
// then the launch event. Other launches report neither, but still retry a post left pending by an
// earlier launch.
void OVLaunchService::ov_initializeLaunchTrack() {
    const OVCoreEnvironment environment = OVCoreEnvironment::current();
    const int64_t launchType = OVAppState::sharedAppState().launchType();
    if (launchType == OVAppState::kVersionChanged) {
        if (environment.setTrackPostPending) {
            environment.setTrackPostPending(true);
        }
        ov_postLaunchTrack(kUpdateMode);
    } else if (launchType == OVAppState::kFirstLaunch) {
        if (environment.setTrackPostPending) {
            environment.setTrackPostPending(true);
        }
        ov_postFirstLaunchTrack(kFirstLaunchMode);
        ov_postLaunchTrack(kFirstLaunchMode);
    }
    // Read after the branches above, so a post marked pending in this launch goes out at once. The
    // running flag keeps a second call from starting another post before the first has answered.
    if (environment.isTrackPostPending && environment.isTrackPostPending() && environment.postTrackingInfo &&
        !trackingPostRunning_) {
        // Set before the call, because a reply that arrives during the call clears it; set
        // afterwards, it would stay true.
        trackingPostRunning_ = true;
        // A failed post stays pending for the next launch.
        std::weak_ptr<int> alive = alive_;
        environment.postTrackingInfo([this, alive, setPending = environment.setTrackPostPending](bool succeeded) {
            // The reply may come after the service is gone, so the member is touched only while
            // alive_ still exists. The setPending callback is a copy held by the lambda and works
            // either way.
            if (alive.lock()) {
                trackingPostRunning_ = false;
            }
            if (succeeded && setPending) {
                setPending(false);
            }
        });
    }
}

// Checks in order: the lock could not be taken, another copy holds it, an earlier product runs.
// The first that applies shows its notice, or logs an error when no notice is set, and requests
// termination, so the user sees one reason at most.
bool OVLaunchService::ov_confirmRun() {
    const OVCoreEnvironment environment = OVCoreEnvironment::current();
    // Must come before the test of lockFailure_, which this call fills in.
    const bool multipleInstances = ov_areMultipleInstancesActive();
    // A failed lock also makes the call above return false, so without this test it would pass for
    // "no other copy runs".
    if (lockFailure_) {
        if (environment.runtimeFolderNotice) {
            environment.runtimeFolderNotice(*lockFailure_);
        } else {
            fnd::Log::error(kLogComponent, "Orvo 3D cannot start: " + *lockFailure_);
        }
        OrvoApplication::sharedApplication().terminate();
        return false;
    }
    if (multipleInstances) {
        if (environment.multipleInstancesNotice) {
            environment.multipleInstancesNotice();
        } else {
            fnd::Log::error(kLogComponent, "Orvo 3D is already running. Quit the running Orvo 3D app to continue.");
        }
        OrvoApplication::sharedApplication().terminate();
        return false;
    }
    if (ov_areMultipleVersionsActive()) {
        quitForOldVersion();
        return false;
    }
    return true;
}

bool OVLaunchService::ov_areMultipleInstancesActive() {
    // Once the lock is held, a repeated call answers without trying to acquire it again.
    if (instanceLock_) {
        return false;
    }
    OVSingleInstanceLock::Result result = OVSingleInstanceLock::acquire(kInstanceLockName);
    if (result.outcome == OVSingleInstanceLock::Outcome::Failed) {
        // The false here does not mean that the program may run; the caller has to look at
        // lockFailure_ as well.
        lockFailure_ = result.failure;
        return false;
    }
    // Kept in the member, since holding the lock is how other copies learn that this one runs.
    instanceLock_ = std::move(result.lock);
    return result.outcome == OVSingleInstanceLock::Outcome::HeldElsewhere;
}

bool OVLaunchService::ov_areMultipleVersionsActive() {
    return ov_runningCountForBundleIdentifiers(earlierProductIdentifiers()) > 0;
}

// Counts the identifiers whose lock is held elsewhere, so two copies of one application would
// count once. An empty list gives 0.
int OVLaunchService::ov_runningCountForBundleIdentifiers(const std::vector<std::string>& identifiers) {
    return static_cast<int>(std::count_if(identifiers.begin(), identifiers.end(), [](const std::string& identifier) {
        return OVSingleInstanceLock::isHeldElsewhere(identifier);
    }));
}

// Compares the whole identifier, so another product with the same prefix, such as
// "com.lumentide.Player", does not end the program.
void OVLaunchService::didLaunchApplication(const Notification& notification) {
    const std::string identifier = notification.userInfo[kApplicationBundleIdentifierKey].stringValue();
    const auto& earlier = earlierProductIdentifiers();
    if (std::find(earlier.begin(), earlier.end(), identifier) != earlier.end()) {
        quitForOldVersion();
    }
}

// Shared by the check at launch and by the observer, so both show the same notice and request
// termination the same way.
void OVLaunchService::quitForOldVersion() {
    if (const auto& notice = OVCoreEnvironment::current().multipleVersionsNotice) {
        notice();
    } else {
        fnd::Log::error(kLogComponent, "Quit Older version of Orvo. Orvo and Orvo 3D cannot run simultaneously.");
    }
    OrvoApplication::sharedApplication().terminate();
}

void OVLaunchService::ov_postFirstLaunchTrack(const std::string& launchMode) {
    track(kFirstLaunchEvent, launchMode);
}

void OVLaunchService::ov_postLaunchTrack(const std::string& launchMode) {
    track(kLaunchEvent, launchMode);
}

// Does nothing when no tracking callback is set, and then skips gathering the properties too.
void OVLaunchService::track(int64_t event, const std::string& launchMode) {
    const auto& trackEvent = OVCoreEnvironment::current().trackEvent;
    if (!trackEvent) {
        return;
    }
    fnd::Dictionary properties = {{"Vendor Name", OVConfig::resellerName()},
                                  {"App Version", OVAppInfo::applicationVersionString()},
                                  {"Launch Mode", launchMode}};
    // Merged last, so a vendor entry replaces a common property of the same name.
    for (auto& [key, value] : getVendorSpecificInfo()) {
        properties.insert_or_assign(key, value);
    }
    trackEvent(event, properties);
}

fnd::Dictionary OVLaunchService::getVendorSpecificInfo() const {
    const bool loggedIn = !OVAppStateRegistry::appStateRegistry().activeUserAccount().isNull();
    return {{"Login State", loggedIn ? "Logged-in" : "Not Logged-in"}};
}

// At most one tracker is called, and other editions call none.
void OVLaunchService::appDidFinishLaunching_Vendor() {
    const OVCoreEnvironment environment = OVCoreEnvironment::current();
    if (OVConfig::isQuillmarkBuild() && environment.postQuillmarkTrack) {
        environment.postQuillmarkTrack();
    } else if (OVConfig::isTavoliBuild() && environment.postTavoliVendorTrack) {
        environment.postTavoliVendorTrack();
    }
}
