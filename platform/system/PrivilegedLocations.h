#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace sys {

// Where the privileged helper may read from and write to. The installed helper takes these from the build and
// nothing else; only the tests' build of the helper reads them from its environment.
struct PrivilegedLocations {
    // The folder of bundles the package installed for the helper to put in place; it and everything in it must be
    // owned by `trustedOwner` and writable by no one else.
    std::string sourceFolder;
    // Where the virtual device's bundle goes (the folder the plug-in host loads it from).
    std::string driverFolder;
    // Where the audio-unit plug-ins go.
    std::string pluginFolder;
    std::string driverBundleName;
    std::vector<std::string> pluginBundleNames;
    uid_t trustedOwner = 0;
    // The argument vector that restarts the audio host; arguments[0] is an absolute path in the installed helper.
    std::vector<std::string> restartAudioHost;

    static PrivilegedLocations fromBuild();
};

} // namespace sys
