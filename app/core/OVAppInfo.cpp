/*
 * Answers questions about the bundle, the helper program and the time since launch. The version
 * and identifier strings are read from the main bundle at each call, while the helper identifiers
 * and intervals follow from the build passed in. The launch date is the one piece of state held
 * here, shared by the whole process and guarded by a mutex; the date of the first launch is read
 * from the user defaults instead.
 */
#include "app/core/OVAppInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <mutex>

namespace {

constexpr const char* kRegularHelper = "com.lumentide.Orvo3DHelper";
constexpr const char* kPlatformStoreHelper = "com.lumentide.Orvo3DXASHelper";
constexpr const char* kSubscriptionStoreHelper = "com.lumentide.Orvo3DSuitelyHelper";
constexpr const char* kGameStoreHelper = "com.lumentide.Orvo3DPlaydockHelper";

std::string mainBundleString(std::string_view key) {
    // Without a main bundle the answer is an empty string, so callers cannot tell that case from
    // an empty entry.
    const auto bundle = fnd::Bundle::main();
    return bundle ? bundle->objectForInfoDictionaryKey(key).stringValue() : std::string();
}

struct LaunchDate {
    std::mutex mutex;
    std::optional<fnd::Date> date;
};

LaunchDate& launchDateState() {
    static LaunchDate state;
    return state;
}

} // namespace

std::string OVAppInfo::applicationVersionString() {
    return mainBundleString(fnd::Bundle::kShortVersionKey);
}

std::string OVAppInfo::applicationBundleVersionString() {
    return mainBundleString(fnd::Bundle::kVersionKey);
}

std::string OVAppInfo::applicationIdentifierString() {
    return mainBundleString(fnd::Bundle::kSignatureKey);
}

std::optional<std::string> OVAppInfo::applicationBundleIdentifierString() {
    // A missing bundle and an empty identifier both give nothing, so a returned string is never
    // empty.
    const auto bundle = fnd::Bundle::main();
    if (!bundle || bundle->bundleIdentifier().empty()) {
        return std::nullopt;
    }
    return bundle->bundleIdentifier();
}

std::string OVAppInfo::helperBunleId(const OVConfig::Build& build) {
    switch (build.edition) {
    case OVConfig::Edition::PlatformStore:
        return kPlatformStoreHelper;
    case OVConfig::Edition::SubscriptionStore:
        return kSubscriptionStoreHelper;
    case OVConfig::Edition::GameStore:
        return kGameStoreHelper;
    case OVConfig::Edition::Standard:
        break;
    }
    // The standard edition gets here through its break, as would a value outside the enumeration.
    return kRegularHelper;
}

std::string OVAppInfo::helperOldBunleId(const OVConfig::Build& build) {
    // Only the platform store has its own identifier here; the subscription and game stores get
    // the regular one, unlike in helperBunleId.
    return build.edition == OVConfig::Edition::PlatformStore ? kPlatformStoreHelper : kRegularHelper;
}

std::vector<std::string> OVAppInfo::helperBunleIds() {
    return {kRegularHelper, kPlatformStoreHelper, kSubscriptionStoreHelper, kGameStoreHelper};
}

int64_t OVAppInfo::defaultAlertTimeInterval(const OVConfig::Build& build) {
    return build.isTestBuild ? 60 : 600;
}

int64_t OVAppInfo::defaultNotificationGapTimeInterval(const OVConfig::Build& build) {
    return build.isTestBuild ? 180 : 900;
}

fnd::Date OVAppInfo::launchDate() {
    LaunchDate& state = launchDateState();
    std::lock_guard lock(state.mutex);
    // The check and the assignment share one lock, so threads that read first at the same moment
    // agree on one date.
    if (!state.date) {
        state.date = fnd::Date::now();
    }
    return *state.date;
}

void OVAppInfo::setLaunchDate() {
    LaunchDate& state = launchDateState();
    std::lock_guard lock(state.mutex);
    state.date = fnd::Date::now();
}

int64_t OVAppInfo::appSessionDuration(fnd::Date now) {
    // Reading the launch date sets it if nothing has yet, so the duration counts from that moment.
    // The cast cuts off the fraction: 59.9 seconds give 59.
    return static_cast<int64_t>(now.timeIntervalSince(launchDate()));
}

int64_t OVAppInfo::appLaunchSessionDuration(fnd::Date now) {
    const std::optional<fnd::Date> firstLaunch =
        fnd::UserDefaults::standardUserDefaults()->dateForKey(kFirstLaunchDateKey);
    if (!firstLaunch) {
        return 0;
    }
    // 86400 is the number of seconds in a day. With 129600 seconds passed, 1.5 days round up to 2;
    // exactly one day stays 1.
    return static_cast<int64_t>(std::ceil(now.timeIntervalSince(*firstLaunch) / 86400.0));
}
