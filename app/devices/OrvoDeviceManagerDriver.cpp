// The device manager's driver checks, access state and the virtual device's own properties.
#include "app/core/OVAppState.h"
#include "app/core/VersionComparison.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"
#include "frameworks/audiohelper/OVAudioHelperUtility.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"
#include "platform/system/PrivilegedLocations.h"

#include <cstdio>

using namespace hal;

namespace {

// Compared in the two driver checks, where a compareVersions result of 1 means the first version
// is older. So 1.1.9 is refused, while 1.2.0 itself and 2.0 pass; a bare "1.2" counts as older
// than 1.2.0 and is refused too.
constexpr const char* kMinimumDriverVersion = "1.2.0";
constexpr const char* kChannelCountKey = "channelCount";
constexpr const char* kChannelsFile = "Resources/Channels.plist";
constexpr const char* kInfoFile = "Info.plist";
constexpr PropertySelector kVisible = au::fourcc("gaav");
constexpr PropertySelector kBalanceSet = au::fourcc("sdbl");
constexpr PropertySelector kBalanceShiftFix = au::fourcc("blFx");
constexpr PropertySelector kChannelVolumes = au::fourcc("svls");
// Compared with the count before it is raised, and with <=, so stored counts of 0 and 1 both still
// relaunch: two relaunches in a row, and the third failure resets the count.
constexpr int64_t kMaximumRelaunches = 1;

PropertyAddress global(PropertySelector selector) {
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

// The installed copy beside the program, or in the folder the program's tests name instead (the audio host follows
// the same override, so both see the same driver).
std::string defaultDriverBundlePath() {
    const std::string overridden = sys::PrivilegedLocations::driverFolderOverride();
    return (overridden.empty() ? fnd::Bundle::main()->builtInPlugInsPath() : overridden) + "/" +
           sys::PrivilegedLocations::fromBuild().driverBundleName;
}

// None covers a missing file, one that is not a dictionary, and a count that is absent or not an
// integer. Callers differ in what they make of none: the two driver checks accept the driver,
// while driverChannelCount falls back to 2.
std::optional<int64_t> channelCountOf(const std::string& bundle) {
    auto channels = fnd::PropertyList::readFile(bundle + "/" + kChannelsFile);
    if (!channels || !channels->isDictionary()) {
        return std::nullopt;
    }
    const fnd::Value* count = channels->find(kChannelCountKey);
    if (count == nullptr || !count->isInteger()) {
        return std::nullopt;
    }
    return count->intValue();
}

bool userWants(const char* key, bool defaultValue) {
    return OVDefaults::sharedDefaults()->boolForKey(key, defaultValue);
}

} // namespace

// ---- The driver.

bool OrvoDeviceManager::hasOrvoDevice() const {
    // Only the bundle folder on disk is tested. The audio system may not have published the device
    // yet, which is why isSystemwideEnabled also asks orvoDevice(). An empty driverBundlePath_
    // stands for the default location, here and in the other bundle readers.
    return fnd::FileSystem::isDirectory(driverBundlePath_.empty() ? defaultDriverBundlePath() : driverBundlePath_);
}

std::optional<std::string> OrvoDeviceManager::installedDriverVersion() const {
    if (!hasOrvoDevice()) {
        return std::nullopt;
    }
    const std::string bundle = driverBundlePath_.empty() ? defaultDriverBundlePath() : driverBundlePath_;
    auto info = fnd::PropertyList::readFile(bundle + "/" + kInfoFile);
    if (!info || !info->isDictionary()) {
        return std::nullopt;
    }
    const fnd::Value* version = info->find(fnd::Bundle::kShortVersionKey);
    if (version == nullptr || !version->isString()) {
        return std::nullopt;
    }
    return version->stringValue();
}

int64_t OrvoDeviceManager::driverChannelCount() const {
    return channelCountOf(driverBundlePath_.empty() ? defaultDriverBundlePath() : driverBundlePath_).value_or(2);
}

int OrvoDeviceManager::compareVersions(const std::string& a, const std::string& b) {
    return compareVersionStrings(a, b);
}

// Asks whether the installed driver fits the user's current choice of channels. More than 5
// channels count as multi-channel and exactly 2 as stereo; another count, such as 4, never
// matches. With the setting unset, multi-channel is wanted, so version 1.2.0 with 8 channels gives
// true and with 2 channels gives false.
bool OrvoDeviceManager::doesDeviceVersionMatches() const {
    const auto version = installedDriverVersion();
    if (!version || compareVersions(*version, kMinimumDriverVersion) == 1) {
        return false;
    }
    const auto channels = channelCountOf(driverBundlePath_.empty() ? defaultDriverBundlePath() : driverBundlePath_);
    if (!channels) {
        return true;
    }
    const bool wantsMultiChannel = userWants(kIsMultiChannelDriver, true);
    if (*channels > 5) {
        return wantsMultiChannel;
    }
    return *channels == 2 ? !wantsMultiChannel : false;
}

// Takes the same steps as doesDeviceVersionMatches but reads a different setting with the opposite
// sense and default, so the two answers can differ. With 2 channels, multi-channel turned off and
// no stereo opt-in stored, the version matches yet the driver is not preferred.
bool OrvoDeviceManager::isInstalledDriverPreferred() const {
    const auto version = installedDriverVersion();
    if (!version || compareVersions(*version, kMinimumDriverVersion) == 1) {
        return false;
    }
    const auto channels = channelCountOf(driverBundlePath_.empty() ? defaultDriverBundlePath() : driverBundlePath_);
    if (!channels) {
        return true;
    }
    const bool optedForStereo = userWants(kHasOptedToDownloadStereoDriver, false);
    if (*channels > 5) {
        return !optedForStereo;
    }
    return *channels == 2 ? optedForStereo : false;
}

// ---- Access state.

namespace {

OVDeviceAccessState accessOfPermission() {
    switch (sys::CapturePermission::shared().status()) {
    case sys::CapturePermission::Status::Authorized:
        return OVDeviceAccessState::enabled;
    case sys::CapturePermission::Status::Denied:
    case sys::CapturePermission::Status::Restricted:
        return OVDeviceAccessState::microphoneDenied;
    case sys::CapturePermission::Status::NotDetermined:
        return OVDeviceAccessState::microphoneNotDetermined;
    }
    // Reached only if the status holds a value outside the four cases; it is then treated as a
    // question not yet answered, not as a refusal.
    return OVDeviceAccessState::microphoneNotDetermined;
}

} // namespace

// The order of the checks decides the answer. Tap playthrough comes first because it needs no
// driver, and it returns enabled without looking at the permission. Then the bundle must be
// present and matching and the device published; only after that does the capture permission
// decide.
OVDeviceAccessState OrvoDeviceManager::isSystemwideEnabled() {
    if (userWants(kShouldUseTapPlaythrough, false)) {
        return OVDeviceAccessState::enabled;
    }
    if (!hasOrvoDevice() || !doesDeviceVersionMatches()) {
        return OVDeviceAccessState::driverUnavailable;
    }
    if (orvoDevice() == kAudioObjectUnknown) {
        return OVDeviceAccessState::driverUnavailable;
    }
    return accessOfPermission();
}

// Leaves out the tap setting and the lookup of the published device. With a matching bundle and
// permission granted but no device published, this gives enabled where isSystemwideEnabled gives
// driverUnavailable.
OVSystemwideState OrvoDeviceManager::orvoDevicesystemwideState() const {
    if (!hasOrvoDevice() || !doesDeviceVersionMatches()) {
        return OVDeviceAccessState::driverUnavailable;
    }
    return accessOfPermission();
}

// The answer arrives on the main queue, after this call may have returned, so the completion is
// moved into the handler. An empty completion is skipped, but the notification still goes out.
void OrvoDeviceManager::requestMicrophoneAccess(std::function<void(bool denied)> completion) {
    sys::CapturePermission::shared().requestAccess(
        fnd::DispatchQueue::main(), [completion = std::move(completion)](bool granted) {
            if (completion) {
                completion(!granted);
            }
            fnd::NotificationCenter::defaultCenter().post(kOrvoDeviceStateChangeNotification);
        });
}

void OrvoDeviceManager::relaunch() {
    if (relaunch_) {
        relaunch_();
    } else {
        OVAppState::sharedAppState().relaunchApp();
    }
}

// Works only on an id already stored and does not look one up. Hiding clears that id, so
// orvoDevice() has to run between a hide and the next show, or the show returns at once.
void OrvoDeviceManager::setOrvoDeviceHidden(bool hide) {
    if (orvoDeviceId_ == kAudioObjectUnknown) {
        return;
    }
    auto& system = System::shared();
    const bool written =
        system.setPropertyValue(orvoDeviceId_, global(kVisible), fnd::Value(hide ? "0" : "1")) == kAudioHardwareNoError;
    // The count lives in the user defaults so that it survives the relaunch it limits. It is read
    // here through OVDefaults and written below through the standard defaults, so both must reach
    // the same store.
    auto defaults = OVDefaults::sharedDefaults();
    const int64_t attempts = defaults->integerForKey(kHideDeviceAttempt, 0);
    if (hide) {
        // The hidden device stays the default output, so the sound still reaches the product while it is hidden.
        system.setProperty(kAudioObjectSystemObject, PropertyAddress{kAudioHardwarePropertyDefaultOutputDevice},
                           orvoDeviceId_);
        // Forgetting the id makes the next orvoDevice() call look the device up again. This
        // happens whether or not the hide was accepted, since only a show looks at the result of
        // the write.
        orvoDeviceId_ = kAudioObjectUnknown;
        return;
    }
    // A device that will not show itself again is only mended by a fresh start of the program; the count keeps a
    // driver that never answers from relaunching it without end.
    if (!written && attempts <= kMaximumRelaunches) {
        // Must be stored before relaunch(), because nothing after that call can be relied on to
        // run.
        fnd::UserDefaults::standardUserDefaults()->setObject(kHideDeviceAttempt, fnd::Value(attempts + 1));
        relaunch();
    } else {
        // Reached after a show that worked or once the relaunches are used up. Either way the next
        // failure starts again from 0.
        fnd::UserDefaults::standardUserDefaults()->setObject(kHideDeviceAttempt, fnd::Value(int64_t{0}));
    }
}

void OrvoDeviceManager::notifyDriverOnBalanceSet() {
    if (orvoDeviceId_ != kAudioObjectUnknown && System::shared().hasProperty(orvoDeviceId_, global(kBalanceSet))) {
        System::shared().setPropertyValue(orvoDeviceId_, global(kBalanceSet), fnd::Value("1"));
    }
}

// Writes the present setting as "1" or "0", unlike notifyDriverOnBalanceSet, which sends a fixed
// "1" as a signal. The property check also covers an unknown device id.
void OrvoDeviceManager::notifyDriverOnBalanceIssueStatus() {
    if (hasBalanceShiftFixProperty()) {
        const bool issue = userWants(kIsBalanceIssueExist, false);
        System::shared().setPropertyValue(orvoDeviceId_, global(kBalanceShiftFix), fnd::Value(issue ? "1" : "0"));
    }
}

bool OrvoDeviceManager::hasBalanceShiftFixProperty() const {
    return orvoDeviceId_ != kAudioObjectUnknown &&
           System::shared().hasProperty(orvoDeviceId_, global(kBalanceShiftFix));
}

std::vector<std::string> OrvoDeviceManager::driverChannelVolumes() const {
    std::vector<std::string> volumes;
    if (orvoDeviceId_ == kAudioObjectUnknown || !System::shared().hasProperty(orvoDeviceId_, global(kChannelVolumes))) {
        return volumes;
    }
    fnd::Value levels;
    if (System::shared().getPropertyValue(orvoDeviceId_, global(kChannelVolumes), levels) != kAudioHardwareNoError ||
        !levels.isArray()) {
        return volumes;
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", levels[i].doubleValue());
        volumes.emplace_back(text);
    }
    return volumes;
}

// Removing first keeps a second call from registering the callbacks twice. The callbacks hold the
// manager weakly because it owns the helper that keeps them; a strong pointer would tie the two in
// a cycle.
void OrvoDeviceManager::installDriverStateListeners() {
    removeDriverStateListeners();
    audioUtility_ = std::make_unique<OVAudioHelperUtility>();
    const ObjectID device = orvoDevice();
    std::weak_ptr<OrvoDeviceManager> weak = weak_from_this();
    audioUtility_->addHideStateChangeCallback(
        [weak](bool hidden) {
            auto self = weak.lock();
            if (!self || !hidden || !self->updateCallBack_) {
                return;
            }
            // Event 1 reaches the callback given to startOutputDeviceMonitoring, and only for a
            // device that became hidden; showing it again sends nothing.
            self->updateCallBack_(1, self->orvoDevice());
        },
        device);
    audioUtility_->addRunningStateChangeListeners(
        [weak](bool alive) {
            auto self = weak.lock();
            if (!self || alive) {
                return;
            }
            // The relaunch is queued on the main queue, as the manager belongs to the main thread,
            // and the weak pointer is locked again there because the manager may be gone by then.
            fnd::DispatchQueue::main()->async([weak] {
                if (auto manager = weak.lock()) {
                    manager->relaunch();
                }
            });
        },
        device);
}

// Does nothing without a helper, so the first install passes straight through. The callbacks are
// taken off the device before the helper that registered them is destroyed.
void OrvoDeviceManager::removeDriverStateListeners() {
    if (!audioUtility_) {
        return;
    }
    const ObjectID device = orvoDevice();
    audioUtility_->removeHideStateChangeCallback(device);
    audioUtility_->removeRunningStateChangeListeners(device);
    audioUtility_.reset();
}
