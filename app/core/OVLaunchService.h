#pragma once

#include "app/core/ApplicationService.h"
#include "app/core/OVSingleInstanceLock.h"

#include "platform/foundation/Value.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The channel layout that the system-wide player hands to each effect; 1 once the launch service has run.
extern std::atomic<int> gChannelLayout;

// Launch tracking, the single-instance and old-version checks, the channel layout and the partner editions'
// install trackers.
class OVLaunchService : public ApplicationService {
public:
    // The lock shared by every edition of this product: holding it means "this product runs".
    static constexpr const char* kInstanceLockName = "com.lumentide.Orvo3D";
    static const std::vector<std::string>& productIdentifiers();
    // Earlier products of the maker that must not run at the same time.
    static const std::vector<std::string>& earlierProductIdentifiers();
    // Posted on the workspace centre when another application starts; its bundle identifier is in the user info.
    static constexpr const char* kDidLaunchApplicationNotification = "NSWorkspaceDidLaunchApplicationNotification";
    static constexpr const char* kApplicationBundleIdentifierKey = "NSApplicationBundleIdentifier";

    static constexpr int64_t kFirstLaunchEvent = 26;
    static constexpr int64_t kLaunchEvent = 48;

    OVLaunchService();
    ~OVLaunchService() override;

    std::string_view serviceName() const override { return "OVLaunchService"; }
    // Stops the chain when the program may not run: the notice is shown and the application quits.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    void ov_initializeLaunchTrack();
    // False when another copy or an earlier product runs; the notice is shown and termination requested.
    bool ov_confirmRun();
    // Takes this product's instance lock; true when another copy holds it.
    bool ov_areMultipleInstancesActive();
    bool ov_areMultipleVersionsActive();
    // How many of the named applications run (each holds its instance lock).
    static int ov_runningCountForBundleIdentifiers(const std::vector<std::string>& identifiers);
    void ov_postFirstLaunchTrack(const std::string& launchMode);
    void ov_postLaunchTrack(const std::string& launchMode);
    void appDidFinishLaunching_Vendor();
    fnd::Dictionary getVendorSpecificInfo() const;

    bool holdsInstanceLock() const { return instanceLock_ != nullptr; }

private:
    void track(int64_t event, const std::string& launchMode);
    void didLaunchApplication(const Notification& notification);
    void quitForOldVersion();

    std::unique_ptr<OVSingleInstanceLock> instanceLock_;
    // Why the instance lock could not be taken, when it could not.
    std::optional<std::string> lockFailure_;
    std::shared_ptr<fnd::NotificationCenter::Observation> launchObservation_;
    bool trackingPostRunning_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
