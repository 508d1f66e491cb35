/*
 * Watches the balance of the active output device and helps to bring it back when it drifts from
 * the centre. capture() records the device and its balance as a baseline; balance notifications
 * are then measured against it, and a shift leads to an alert, a toggled fix or an entry in a
 * cache kept in the user defaults. applyPendingBalanceResets() later matches that cache against
 * the listed devices and centres those it finds. Centring goes through the leveller while the
 * virtual device is the default output, otherwise through the device monitor. The handlers rely on
 * capture() having run first, and hooks in services_ can replace the real device calls.
 */
#include "app/volume/OVBalanceMonitorService.h"

#include "app/core/OVAppInfo.h"
#include "app/core/OVAppState.h"
#include "app/devices/AudioDeviceList.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "frameworks/devicekit/LTDeviceInfo.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/UrlOpener.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace {

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// A Boolean read with its default, which is stored when the key is absent.
bool boolForKey(const char* key, bool defaultValue) {
    const auto store = defaults();
    const fnd::Value value = store->object(key);
    if (value.isNull()) {
        store->setBool(key, defaultValue);
        return defaultValue;
    }
    return value.boolValue(defaultValue);
}

// Hands out a copy, so callers may change it or loop over it while the stored cache is rewritten;
// changes last only after storeCachedDevices(). Empty when the key is absent or holds something
// other than a dictionary.
std::optional<fnd::Dictionary> cachedDevices() {
    const fnd::Value value = defaults()->object(OVBalanceMonitorService::kCachedDeviceInfoOnBalanceShiftKey);
    if (const fnd::Dictionary* dictionary = value.asDictionary()) {
        return *dictionary;
    }
    return std::nullopt;
}

void storeCachedDevices(const fnd::Dictionary& cache) {
    defaults()->setObject(OVBalanceMonitorService::kCachedDeviceInfoOnBalanceShiftKey, fnd::Value(cache));
}

// Cached names are stored without NUL characters, so a name from the device list must pass through
// here before it is compared with a cache key.
std::string withoutNuls(std::string name) {
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    return name;
}

std::string lowercased(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 could give. Conversion is byte by byte.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Balances compared in whole thousandths, each product taken at single precision and cut toward zero.
int32_t thousandths(float balance) {
    // 0.5 gives 500, and 0.5004 gives 500 as well, so a change below one thousandth can go
    // unnoticed. The cut also decides the window's edge: 0.4749 becomes 474 and falls outside it.
    return static_cast<int32_t>(std::trunc(balance * 1000.0f));
}

// The recorded balance must lie this close to the centre (in thousandths) for a change to count as a shift.
constexpr int32_t kShiftWindowLow = 475;
// Both ends belong to the window: 475 and 525 still count as centred.
constexpr int32_t kShiftWindowHigh = 525;
// Compared with a strict "greater than" on whole seconds, so 86400 seconds must have passed: an
// alert shown at second 1000 blocks the next one at 87399 but not at 87400.
constexpr int64_t kSecondsBetweenAlerts = 86399;

// Fills each "%@" of the format with the next field, in order.
std::string formatted(std::string_view format, std::initializer_list<std::string> fields) {
    std::string text;
    auto field = fields.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // When the fields run out, further "%@" pairs stay in the text as they are. At the last
        // character compare() sees one character and cannot match.
        if (format.compare(i, 2, "%@") == 0 && field != fields.end()) {
            text += *field++;
            // Steps over the "@"; the loop's own increment steps over the "%". Inserted fields are
            // not scanned again, so a "%@" inside one stays literal.
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace

std::shared_ptr<OVBalanceMonitorService> OVBalanceMonitorService::shared() {
    static const auto service = std::make_shared<OVBalanceMonitorService>();
    return service;
}

OVBalanceMonitorService::OVBalanceMonitorService(Services services) : services_(std::move(services)) {}

// The notification observers capture this, so they have to be gone before the object is. A reset
// completion still waiting holds a weak reference to alive_ instead.
OVBalanceMonitorService::~OVBalanceMonitorService() {
    *alive_ = false;
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- Facts

hal::ObjectID OVBalanceMonitorService::activeDeviceId() const {
    return services_.activeDeviceId ? services_.activeDeviceId() : OrvoDeviceManager::shared()->activeDeviceId();
}

hal::ObjectID OVBalanceMonitorService::orvoDeviceId() const {
    return services_.orvoDeviceId ? services_.orvoDeviceId() : OrvoDeviceManager::shared()->orvoDeviceId();
}

bool OVBalanceMonitorService::defaultOutputIsVirtualDevice() const {
    const hal::ObjectID output =
        services_.defaultOutputDevice ? services_.defaultOutputDevice() : ::defaultOutputDevice();
    return output == orvoDeviceId();
}

std::optional<float> OVBalanceMonitorService::balanceOf(hal::ObjectID device) const {
    // 0 stands for no device and gives no balance, without asking the hook or the device layer.
    if (device == 0) {
        return std::nullopt;
    }
    return services_.balanceOfDevice ? services_.balanceOfDevice(device) : ::readBalanceOfDevice(device);
}

std::vector<std::pair<std::string, hal::ObjectID>> OVBalanceMonitorService::devices() const {
    if (services_.devices) {
        return services_.devices();
    }
    std::vector<std::pair<std::string, hal::ObjectID>> listed;
    for (const Device& device : OrvoDeviceManager::shared()->devicelist().devices()) {
        listed.emplace_back(device.name(), device.id());
    }
    return listed;
}

int64_t OVBalanceMonitorService::outputTypeOf(hal::ObjectID device) const {
    return services_.outputTypeOfDevice ? services_.outputTypeOfDevice(device)
                                        : static_cast<int64_t>(::outputTypeOfDevice(device));
}

std::optional<std::string> OVBalanceMonitorService::nameOf(hal::ObjectID device) const {
    for (const auto& [name, id] : devices()) {
        if (id == device) {
            return withoutNuls(name);
        }
    }
    return std::nullopt;
}

// An empty result means there is no device monitor, and callers then skip the reset. The returned
// function looks the monitor up again when it runs; if the monitor has gone by then, the
// completion is not called.
std::optional<std::function<void(hal::ObjectID, std::function<void(bool)>)>>
OVBalanceMonitorService::deviceMonitorReset() const {
    if (services_.resetBalanceToCenter) {
        return services_.resetBalanceToCenter();
    }
    if (!OrvoDeviceManager::shared()->deviceMonitor()) {
        return std::nullopt;
    }
    return [](hal::ObjectID device, std::function<void(bool)> completion) {
        if (OVOutputDeviceMonitor* monitor = OrvoDeviceManager::shared()->deviceMonitor()) {
            monitor->ResetBalanceToCenter(device, completion);
        }
    };
}

bool OVBalanceMonitorService::hasBalanceFixProperty() const {
    // Without a virtual device there is nothing to carry the property, so a shift takes the driver
    // update path whatever the hook would answer.
    if (orvoDeviceId() == 0) {
        return false;
    }
    return services_.hasBalanceFixProperty ? services_.hasBalanceFixProperty()
                                           : OrvoDeviceManager::shared()->hasBalanceShiftFixProperty();
}

std::string OVBalanceMonitorService::shortVersion() const {
    return services_.applicationShortVersion ? services_.applicationShortVersion()
                                             : OVAppInfo::applicationVersionString();
}

void OVBalanceMonitorService::resetLeveller() const {
    if (services_.resetLevellerBalance) {
        services_.resetLevellerBalance();
    }
}

// ---- Launch and device switches

void OVBalanceMonitorService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    // Has to come first: the resets below work on activeDevice_ and overwrite the baseline
    // recorded here.
    capture();
    const int64_t launchType =
        services_.launchType ? services_.launchType() : OVAppState::sharedAppState().launchType();
    if (launchType == kFirstLaunch || shouldResetBalance_) {
        if (activeDevice_) {
            resetDeviceBalance(*activeDevice_);
        }
        shouldResetBalance_ = false;
    }
    resetBalanceOnAppUpdate();

    auto& center = fnd::NotificationCenter::defaultCenter();
    // Drops earlier registrations, so a second launch call does not make each notification arrive
    // twice.
    center.removeObserver(this);
    center.addObserver(this, kOutputDeviceSwitchNotification, nullptr,
                       [this](const Notification&) { didSwitchActiveOutputDevice(); });
    center.addObserver(this, kDeviceBalanceShiftNotification, nullptr,
                       [this](const Notification& n) { didShiftActiveDeviceBalanceWithNotification(n); });
    center.addObserver(this, kBalanceFixStatusChangeNotification, nullptr,
                       [this](const Notification& n) { didChangeBalanceFixStatusWithNotification(n); });
    if (completion) {
        completion();
    }
}

// Starts a new watch: later reports are measured against this balance, and a shift noted for the
// previous device is forgotten.
void OVBalanceMonitorService::capture() {
    activeDevice_ = activeDeviceId();
    deviceInitialBalance_ = balanceOf(*activeDevice_);
    didActiveDeviceBalanceShift_ = false;
}

void OVBalanceMonitorService::setupMonitorServiceForActiveOutputDevice() {
    capture();
}

void OVBalanceMonitorService::didSwitchActiveOutputDevice() {
    capture();
    // A remembered device that comes back is centred whatever version runs.
    applyPendingBalanceResets();
}

// Behind the virtual device the leveller is centred and the baseline is set to 0.5 without reading
// it back. Otherwise the monitor centres the device and the baseline is read from activeDevice_,
// which both callers pass as the argument.
void OVBalanceMonitorService::resetDeviceBalance(hal::ObjectID device) {
    if (defaultOutputIsVirtualDevice()) {
        resetLeveller();
        deviceInitialBalance_ = 0.5f;
        return;
    }
    if (auto reset = deviceMonitorReset()) {
        (*reset)(device, [](bool) {});
    }
    deviceInitialBalance_ = balanceOf(activeDevice_.value_or(0));
}

void OVBalanceMonitorService::resetBalanceOnAppUpdate() {
    // The version is tested first, so other versions neither read the key nor store its default.
    // Once the key is true, this reset is not repeated.
    if (shortVersion() == kBalanceResetVersion && !boolForKey(kBalanceResetOnAppUpdateKey, false) && activeDevice_) {
        if (defaultOutputIsVirtualDevice()) {
            resetLeveller();
            deviceInitialBalance_ = 0.5f;
            defaults()->setBool(kBalanceResetOnAppUpdateKey, true);
        } else if (auto reset = deviceMonitorReset()) {
            // Without a device monitor the key stays false, so the next launch tries again.
            (*reset)(*activeDevice_, [this, alive = std::weak_ptr<bool>(alive_)](bool success) {
                // A failed reset leaves the key false, so the next launch of this version tries
                // again.
                if (!success) {
                    return;
                }
                // The completion may run after the service is gone, so members are touched only
                // while alive_ still exists. The key below lives in the user defaults and is
                // written either way.
                if (alive.lock()) {
                    removeActiveDeviceFromBalanceCache();
                    deviceInitialBalance_ = balanceOf(activeDevice_.value_or(0));
                }
                defaults()->setBool(kBalanceResetOnAppUpdateKey, true);
            });
        }
    }
    applyPendingBalanceResets();
}

void OVBalanceMonitorService::applyPendingBalanceResets() {
    const auto cache = cachedDevices();
    if (!cache) {
        return;
    }
    const auto listed = devices();
    // Loops over a copy of the cache, so entries can be erased from the stored one along the way.
    // Entries whose device is not listed now stay for a later switch or launch.
    for (const auto& [name, info] : *cache) {
        const fnd::Value* profile = info.find(kDeviceProfileKey);
        if (!profile || !profile->isInteger()) {
            continue;
        }
        const std::string wanted = lowercased(name);
        hal::ObjectID found = 0;
        bool matched = false;
        for (const auto& [deviceName, id] : listed) {
            // Name and output type must both agree, the name regardless of case: an entry
            // "Speakers" matches a listed "SPEAKERS" of the same type but not one of another type.
            // The first match wins.
            if (lowercased(withoutNuls(deviceName)) == wanted && outputTypeOf(id) == profile->intValue()) {
                found = id;
                matched = true;
                break;
            }
        }
        if (!matched || found == 0) {
            continue;
        }
        // The leveller acts for the active device behind the virtual one; other remembered devices
        // are centred through the monitor.
        if (activeDevice_ && found == *activeDevice_ && defaultOutputIsVirtualDevice()) {
            resetLeveller();
            deviceInitialBalance_ = 0.5f;
            removeCachedEntry(name);
        } else if (auto reset = deviceMonitorReset()) {
            (*reset)(found, [name = name](bool success) {
                if (!success) {
                    return;
                }
                // Reads the cache afresh, since it may have changed since the reset began; writing
                // back the loop's copy would undo such changes. After a failure the entry stays
                // for another attempt.
                if (auto current = cachedDevices(); current && current->erase(name)) {
                    storeCachedDevices(*current);
                }
            });
        }
    }
}

// ---- The shift rule

void OVBalanceMonitorService::didShiftActiveDeviceBalanceWithNotification(const Notification& notification) {
    const fnd::Value* deviceId = notification.userInfo.find(kDeviceIdKey);
    const fnd::Value* balance = notification.userInfo.find(kDeviceBalanceKey);
    // Reports without both numbers say nothing about the watched device.
    if (!deviceId || !balance || !deviceId->isInteger() || !balance->isNumber() || balance->isBool()) {
        return;
    }
    if (!activeDevice_ || static_cast<int64_t>(*activeDevice_) != deviceId->intValue()) {
        return;
    }
    // An unknown baseline counts as 0, which lies outside the window, so no shift is reported for
    // it.
    const int32_t recorded = thousandths(deviceInitialBalance_.value_or(0.0f));
    const int32_t reported = thousandths(static_cast<float>(balance->doubleValue()));
    // With a baseline of 0.5 (500), a report of 0.75 (750) is a shift, while 0.5 again clears the
    // flag. A baseline of 0.25 (250) was off-centre from the start, so its changes are ignored.
    // The baseline is not moved by a report.
    if (recorded < kShiftWindowLow || recorded > kShiftWindowHigh || reported == recorded) {
        didActiveDeviceBalanceShift_ = false;
        return;
    }

    if (hasBalanceFixProperty()) {
        // When no alert may be shown now, the shift is noted and the device remembered, so that it
        // can be centred later without asking.
        if (!shouldShowBalanceShiftAlert()) {
            didActiveDeviceBalanceShift_ = true;
            cacheActiveDeviceForBalanceReset();
            return;
        }
        // Without an installed alert the answer is "Cancel" but nobody saw it, so the next shift may still ask.
        const bool windowShown = static_cast<bool>(OVVolumeEnvironment::current().showBalanceShiftAlert);
        const int64_t answer = OVVolumeEnvironment::runBalanceShiftAlert(boolForKey(kIsBalanceIssueExistKey, false));
        // Answer 0 switches the fix; other answers leave it alone and remember the device.
        if (answer == 0) {
            toggleBalanceFix();
        } else {
            didActiveDeviceBalanceShift_ = true;
            cacheActiveDeviceForBalanceReset();
        }
        if (windowShown) {
            recordAlertShown();
        }
        return;
    }

    if (!shouldShowBalanceShiftAlert()) {
        cacheActiveDeviceForBalanceReset();
        return;
    }
    if (showUpdateDriverAlert(false)) {
        recordAlertShown();
    }
}

// The new state is stored before the driver is notified, because the notice carries no argument.
// The device is then centred and dropped from the cache, as nothing is left to reset for it.
void OVBalanceMonitorService::toggleBalanceFix() {
    defaults()->setBool(kIsBalanceIssueExistKey, !boolForKey(kIsBalanceIssueExistKey, false));
    if (services_.notifyDriverOnBalanceIssueStatus) {
        services_.notifyDriverOnBalanceIssueStatus();
    } else {
        OrvoDeviceManager::shared()->notifyDriverOnBalanceIssueStatus();
    }
    if (activeDevice_) {
        resetDeviceBalance(*activeDevice_);
    }
    removeActiveDeviceFromBalanceCache();
    didActiveDeviceBalanceShift_ = false;
}

bool OVBalanceMonitorService::shouldShowBalanceShiftAlert() {
    if (!boolForKey(kShowBalanceShiftAlertKey, true)) {
        return false;
    }
    const fnd::Value shown = defaults()->object(kBalanceShiftAlertShownDateKey);
    // No stored date means that no alert has been recorded yet, so one may be shown.
    if (!shown.isDate()) {
        return true;
    }
    const fnd::Date now = services_.now ? services_.now() : fnd::Date::now();
    const auto nowSeconds = static_cast<int64_t>(std::trunc(now.unixTime()));
    const auto shownSeconds = static_cast<int64_t>(std::trunc(shown.dateValue().unixTime()));
    // If the clock is set back, the difference turns negative and the alert waits until the clock
    // has caught up.
    return nowSeconds - shownSeconds > kSecondsBetweenAlerts;
}

void OVBalanceMonitorService::recordAlertShown() {
    defaults()->setDate(kBalanceShiftAlertShownDateKey, services_.now ? services_.now() : fnd::Date::now());
}

// ---- Remembered devices

void OVBalanceMonitorService::cacheActiveDeviceForBalanceReset() {
    if (!activeDevice_) {
        return;
    }
    const auto name = nameOf(*activeDevice_);
    if (!name) {
        return;
    }
    fnd::Dictionary cache = cachedDevices().value_or(fnd::Dictionary{});
    // Entries are keyed by name alone, so a second device of the same name but another output type
    // replaces the first one's entry.
    cache[*name] = fnd::Value{{kDeviceProfileKey, outputTypeOf(*activeDevice_)},
                              {kShouldApplyBalanceFixKey, !boolForKey(kIsBalanceIssueExistKey, false)}};
    storeCachedDevices(cache);
}

void OVBalanceMonitorService::removeActiveDeviceFromBalanceCache() {
    auto cache = cachedDevices();
    if (!cache || !activeDevice_) {
        return;
    }
    const auto name = nameOf(*activeDevice_);
    const int64_t profile = outputTypeOf(*activeDevice_);
    for (auto entry = cache->begin(); entry != cache->end(); ++entry) {
        const fnd::Value* cachedProfile = entry->second.find(kDeviceProfileKey);
        // Requires the same output type too, so an entry left by a device of the same name but
        // another type survives. The name must match exactly here, including case.
        if (cachedProfile && cachedProfile->isInteger() && cachedProfile->intValue() == profile && name &&
            entry->first == *name) {
            // Erasing invalidates the iterator, so the loop must end here.
            cache->erase(entry);
            storeCachedDevices(*cache);
            return;
        }
    }
}

void OVBalanceMonitorService::removeCachedEntry(const std::string& name) {
    if (auto cache = cachedDevices(); cache && cache->erase(name)) {
        storeCachedDevices(*cache);
    }
}

// ---- Driver update and balance fix

bool OVBalanceMonitorService::showUpdateDriverAlert(bool fromSettings) {
    const bool windowShown = static_cast<bool>(OVVolumeEnvironment::current().showBalanceShiftUpdateDriverAlert);
    const int64_t answer = OVVolumeEnvironment::runBalanceShiftUpdateDriverAlert(fromSettings);
    if (answer == 0 && activeDevice_) {
        // Going to the installer records the device under a separate key that holds a single
        // device, instead of adding it to the cache. A device missing from the list is stored with
        // an empty name.
        defaults()->setObject(kCachedDeviceInfoForBalanceResetKey,
                              fnd::Value{{kDeviceNameKey, nameOf(*activeDevice_).value_or(std::string())},
                                         {kDeviceProfileKey, outputTypeOf(*activeDevice_)}});
        if (services_.recordInstalledDriverVersion) {
            services_.recordInstalledDriverVersion();
        } else {
            const auto manager = OrvoDeviceManager::shared();
            manager->setInstalledDriverVersion();
            OVDefaults::sharedDefaults()->setPreviousInstalledDriverVersion(manager->existingDriverVersion());
        }
        openDeviceInstallerPage();
        return windowShown;
    }
    cacheActiveDeviceForBalanceReset();
    return windowShown;
}

void OVBalanceMonitorService::openDeviceInstallerPage() {
    const std::string language = services_.localizationLanguageCode ? services_.localizationLanguageCode()
                                                                    : LTDeviceInfo::localizationLanguageCode();
    const char* type = boolForKey(kIsMultiChannelDriverKey, true) ? "surround" : "stereo";
    const std::string url =
        formatted(kDeviceInstallerURLFormat, {kDeviceInstallerPage, language, shortVersion(), type});
    if (services_.openURL) {
        services_.openURL(url);
        return;
    }
    sys::UrlOpener opener;
    (void)opener.openURL(url);
}

void OVBalanceMonitorService::didChangeBalanceFixStatusWithNotification(const Notification&) {
    if (!hasBalanceFixProperty()) {
        // The result is dropped, so an alert opened this way does not delay the next one for a
        // shift.
        showUpdateDriverAlert(true);
        return;
    }
    if (services_.notifyDriverOnBalanceIssueStatus) {
        services_.notifyDriverOnBalanceIssueStatus();
    } else {
        OrvoDeviceManager::shared()->notifyDriverOnBalanceIssueStatus();
    }
    // The stored fix setting is not flipped here, unlike in toggleBalanceFix(). A noted shift is
    // settled through the leveller before the remaining cached devices are handled.
    if (didActiveDeviceBalanceShift_) {
        resetLeveller();
        deviceInitialBalance_ = 0.5f;
        removeActiveDeviceFromBalanceCache();
        didActiveDeviceBalanceShift_ = false;
    }
    applyPendingBalanceResets();
}

// Takes up the active device again and centres it through the monitor, without the leveller path
// of resetDeviceBalance(). The shift flag keeps its value, unlike in capture().
void OVBalanceMonitorService::didCalibrationEndWithNotification(const Notification&) {
    activeDevice_ = activeDeviceId();
    if (auto reset = deviceMonitorReset()) {
        (*reset)(*activeDevice_, [](bool) {});
    }
    deviceInitialBalance_ = balanceOf(*activeDevice_);
}
