#pragma once

#include "platform/system/RunningApplication.h"
#include "platform/system/RunningApplications.h"

#include <optional>
#include <string>
#include <vector>

// The other programs of the maker that use the virtual device (the helper of Framly and Orvo 2, from the releases
// that share the device on), which must not run while the device is replaced or removed. Class-level operations
// only; main thread.
class OVOwnerAppsHandler {
public:
    static constexpr const char* kFramlyMinimumVersion = "1.2.23";
    static constexpr const char* kOrvo2MinimumVersion = "1.6.13";
    static constexpr const char* kFramlyName = "Framly";
    static constexpr const char* kOrvo2Name = "Orvo 2";
    static constexpr const char* kOrvo3DName = "Orvo 3D";

    OVOwnerAppsHandler() = delete;

    // When true, running copies of this product's own editions count as owners too (nothing sets it).
    static bool considerOrvo3D();
    static void setConsiderOrvo3D(bool consider);

    // The owner programs that run now, in search order: own editions (only with considerOrvo3D), then at most one
    // Framly helper and at most one Orvo 2 whose version is at least the group's minimum. The argument is unused.
    static std::vector<sys::RunningApplication> runningOwnerAppsWithIsOSDependent(bool isOSDependent = false);
    // One display name for all of them, in the fixed order Framly, Orvo 2, Orvo 3D; "" for none.
    static std::string
    generateCombinedOwnerAppNameWithRunningOwnerApps(const std::vector<sys::RunningApplication>& apps);
    // Asks each to quit and returns at once; callers look again after a delay.
    static void quitOwnerAppsWithRunningApps(const std::vector<sys::RunningApplication>& apps);

    // A running program's "CFBundleShortVersionString": its Info lies in share/<program>/ beside its bin/ folder,
    // as ours does. None when the executable cannot be read or the Info has no such string.
    static std::optional<std::string> shortVersionOf(const sys::RunningApplication& application);

    // Where the running programs are read (the machine's by default; a fixture tree in tests). Nullopt goes back to
    // the machine's.
    static void setRunningApplications(std::optional<sys::RunningApplications> running);
};
