/*
 * Builds the set of paths and names that the privileged code works with. fromBuild() fills it from
 * build-time macros, and forPrefix() starts from that result and replaces the folders, the prefix
 * and the owner, so names and lists stay those of the build. The other functions answer single
 * questions from the build, /proc/self/exe or the environment, with an empty string where there is
 * no usable answer.
 */
#include "platform/system/PrivilegedLocations.h"

#include <climits>
#include <cstdlib>
#include <string_view>

namespace sys {
namespace {

// The build joins list values with the unit separator, which no path or argument contains.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const size_t at = text.find('\x1f');
        // An empty text gives no parts, "a", separator, "b" gives two, and a separator at the very
        // end adds no empty last part.
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + 1);
    }
    return parts;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // "/bin" has the parent "/", not an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

PrivilegedLocations PrivilegedLocations::fromBuild() {
    PrivilegedLocations locations;
    locations.sourceFolder = ORVO_PRIVILEGED_SOURCE_DIR;
    locations.driverFolder = ORVO_PRIVILEGED_DRIVER_DIR;
    locations.pluginFolder = ORVO_PRIVILEGED_PLUGIN_DIR;
    locations.driverBundleName = ORVO_DRIVER_BUNDLE_NAME;
    locations.pluginBundleNames = splitList(ORVO_PLUGIN_BUNDLE_NAMES);
    locations.trustedOwner = 0;
    locations.restartAudioHost = splitList(ORVO_AUDIO_HOST_RESTART);
    locations.prefix = ORVO_PRIVILEGED_PREFIX;
    locations.programs = splitList(ORVO_PRODUCT_PROGRAMS);
    locations.desktopEntries = splitList(ORVO_PRODUCT_DESKTOP_ENTRIES);
    locations.polkitActions = splitList(ORVO_PRODUCT_POLKIT_ACTIONS);
    locations.packageDatabase = ORVO_PACKAGE_DATABASE;
    return locations;
}

PrivilegedLocations PrivilegedLocations::forPrefix(const std::string& prefix, uid_t owner) {
    PrivilegedLocations locations = fromBuild();
    locations.prefix = prefix;
    locations.sourceFolder = prefix + "/share/orvo3d/Install";
    locations.driverFolder = prefix + "/lib/orvo3d";
    locations.pluginFolder = prefix + "/lib/orvo3d/Components";
    locations.trustedOwner = owner;
    // The audio host of a user's tree is the program itself; nothing restarts it from here.
    locations.restartAudioHost.clear();
    return locations;
}

std::string PrivilegedLocations::configuredPrefix() {
    return ORVO_PRIVILEGED_PREFIX;
}

std::string PrivilegedLocations::runningPrefix() {
    char resolved[PATH_MAX];
    if (!realpath("/proc/self/exe", resolved)) {
        return {};
    }
    // Two steps up from the resolved program: "/opt/x/bin/p" gives "/opt/x/bin", then "/opt/x".
    return parentOf(parentOf(resolved));
}

std::string PrivilegedLocations::driverFolderOverride() {
    const char* folder = std::getenv(kDriverFolderVariable);
    if (folder == nullptr || folder[0] != '/') {
        return {};
    }
    std::string path = folder;
    // The size test keeps "/" itself: "/tmp/driver//" becomes "/tmp/driver", "/" stays.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace sys
