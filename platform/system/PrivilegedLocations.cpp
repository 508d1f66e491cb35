#include "platform/system/PrivilegedLocations.h"

#include <string_view>

namespace sys {
namespace {

// The build joins list values with the unit separator, which no path or argument contains.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const size_t at = text.find('\x1f');
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + 1);
    }
    return parts;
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
    return locations;
}

} // namespace sys
