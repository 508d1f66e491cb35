#pragma once

#include "app/settings/OVConfig.h"

#include "platform/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bundle's identity and version, the helper program's identifiers per edition, default intervals and how long
// the application has been running and in use. Class-level only.
class OVAppInfo {
public:
    static constexpr const char* kFirstLaunchDateKey = "FirstLaunchDate";

    OVAppInfo() = delete;

    static std::string applicationName() { return "Orvo 3D"; }
    // The main bundle's "CFBundleShortVersionString", "CFBundleVersion" and "CFBundleSignature".
    static std::string applicationVersionString();
    static std::string applicationBundleVersionString();
    static std::string applicationIdentifierString();
    static std::optional<std::string> applicationBundleIdentifierString();
    static bool isSandboxed() { return OVConfig::isSandboxed(); }

    static std::string helperBunleId(const OVConfig::Build& build = OVConfig::currentBuild());
    static std::string helperOldBunleId(const OVConfig::Build& build = OVConfig::currentBuild());
    // Regular, platform-store, subscription-store, game-store.
    static std::vector<std::string> helperBunleIds();

    static int64_t defaultAlertTimeInterval(const OVConfig::Build& build = OVConfig::currentBuild());
    static int64_t defaultNotificationTimeInterval() { return 120; }
    static int64_t defaultNotificationGapTimeInterval(const OVConfig::Build& build = OVConfig::currentBuild());

    // The launch date: the moment it was first read, until setLaunchDate moves it to now.
    static fnd::Date launchDate();
    static void setLaunchDate();
    // Whole seconds since the launch date.
    static int64_t appSessionDuration(fnd::Date now = fnd::Date::now());
    // Days since the date stored under "FirstLaunchDate", rounded up; 0 without a stored date.
    static int64_t appLaunchSessionDuration(fnd::Date now = fnd::Date::now());
};
