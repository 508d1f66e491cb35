#pragma once

namespace sys {

// The names of the notifications the system layer posts on fnd::NotificationCenter::workspaceCenter(), and the
// keys of their user info.
inline constexpr const char* kWorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline constexpr const char* kWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";
inline constexpr const char* kWorkspaceWillPowerOffNotification = "NSWorkspaceWillPowerOffNotification";
inline constexpr const char* kWorkspaceSessionDidResignActiveNotification =
    "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* kWorkspaceSessionDidBecomeActiveNotification =
    "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* kWorkspaceDidLaunchApplicationNotification = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* kWorkspaceDidTerminateApplicationNotification =
    "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* kWorkspaceDidDeactivateApplicationNotification =
    "NSWorkspaceDidDeactivateApplicationNotification";
// The application a launch, termination or deactivation is about: a dictionary of the keys below.
inline constexpr const char* kWorkspaceApplicationKey = "NSWorkspaceApplicationKey";
inline constexpr const char* kApplicationProcessIdentifierKey = "processIdentifier";
inline constexpr const char* kApplicationBundleIdentifierKey = "bundleIdentifier";
inline constexpr const char* kApplicationLocalizedNameKey = "localizedName";
inline constexpr const char* kApplicationExecutablePathKey = "executablePath";

} // namespace sys
