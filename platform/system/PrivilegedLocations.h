#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace sys {

// Where the privileged helper may read from and write to. The installed helper takes these from the build and
// nothing else; only the tests' build of the helper reads them from its environment, and only the in-process runner
// of a user's own tree (UserTreeRunner) derives them from a prefix.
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

    // What removing the product takes away: under `prefix`, the programs in bin/, lib/orvo3d, share/orvo3d, the
    // desktop entries in share/applications and the polkit actions in share/polkit-1/actions; nothing else.
    std::string prefix;
    std::vector<std::string> programs;
    std::vector<std::string> desktopEntries;
    std::vector<std::string> polkitActions;
    // dpkg's folder of per-package file lists ("<package>.list"); a product whose files a package lists belongs to
    // the package manager and is never removed here.
    std::string packageDatabase;

    static PrivilegedLocations fromBuild();
    // The same layout under another prefix (a build tree, ~/.local), trusting `owner`; the rest as the build says.
    static PrivilegedLocations forPrefix(const std::string& prefix, uid_t owner);

    // The prefix the product was built to be installed in.
    static std::string configuredPrefix();
    // The prefix of the running program (the folder above its bin/), canonical; empty when it cannot be read.
    static std::string runningPrefix();

    // Tests point the program at a driver folder of their own (an empty one, to see the install screen); the
    // program's host, its device manager and the in-process runner follow it. The installed helper never reads it.
    static constexpr const char* kDriverFolderVariable = "ORVO_DRIVER_FOLDER";
    // The folder that variable names when it is set to an absolute path; empty otherwise.
    static std::string driverFolderOverride();
};

} // namespace sys
