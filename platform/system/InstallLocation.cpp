#include "platform/system/InstallLocation.h"

#include "platform/foundation/FileSystem.h"
#include "platform/system/PrivilegedLocations.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

// The folders an update writes into, relative to the prefix; each that exists must be the user's for the update to
// go in without authorisation.
constexpr const char* kProductFolders[] = {"bin", "lib", "lib/orvo3d", "share", "share/orvo3d", "share/applications"};

// What root owns is the system's even when root runs the program: a system-wide install goes through the helper and
// its signature check, never around it.
bool ownedAndWritable(const struct stat& info, uid_t user) {
    return user != 0 && S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & S_IWUSR) != 0;
}

} // namespace

fnd::Expected<InstallLocation> InstallLocation::classify(const std::string& prefix, const PackageDatabase& packages,
                                                         uid_t user) {
    if (prefix.empty() || prefix.front() != '/') {
        return fnd::FileSystem::posixError(EINVAL, "Cannot classify the relative prefix", prefix);
    }
    char resolved[PATH_MAX];
    if (realpath(prefix.c_str(), resolved) == nullptr) {
        return fnd::FileSystem::posixError(errno, "Cannot classify the prefix", prefix);
    }
    InstallLocation location;
    location.prefix_ = resolved;
    struct stat info {};
    if (::lstat(location.prefix_.c_str(), &info) != 0) {
        return fnd::FileSystem::posixError(errno, "Cannot classify the prefix", prefix);
    }
    if (!S_ISDIR(info.st_mode)) {
        return fnd::FileSystem::posixError(ENOTDIR, "Cannot classify the prefix", prefix);
    }
    location.buildTree_ = fnd::FileSystem::exists(location.prefix_ + "/CMakeCache.txt");

    // The package manager's claim comes first: a package's files are never written by anyone else, whoever owns
    // them. dpkg may list them under the path as given or as resolved (a merged /usr).
    const PrivilegedLocations layout = PrivilegedLocations::forPrefix(location.prefix_, user);
    std::vector<std::string> paths;
    for (const std::string& base : {prefix, location.prefix_}) {
        for (const std::string& program : layout.programs) {
            paths.push_back(base + "/bin/" + program);
        }
        paths.push_back(base + "/lib/orvo3d");
        paths.push_back(base + "/share/orvo3d");
        for (const std::string& entry : layout.desktopEntries) {
            paths.push_back(base + "/share/applications/" + entry);
        }
    }
    location.package_ = packages.owningPackage(paths);
    if (!location.package_.empty()) {
        location.kind_ = Kind::PackageManaged;
        return location;
    }

    bool owned = ownedAndWritable(info, user);
    for (const char* folder : kProductFolders) {
        struct stat inner {};
        if (owned && ::lstat((location.prefix_ + "/" + folder).c_str(), &inner) == 0) {
            owned = ownedAndWritable(inner, user);
        }
    }
    location.kind_ = owned ? Kind::UserOwned : Kind::RootOwned;
    return location;
}

fnd::Expected<InstallLocation> InstallLocation::classify(const std::string& prefix) {
    return classify(prefix, PackageDatabase::fromBuild(), getuid());
}

fnd::Expected<InstallLocation> InstallLocation::ofRunningProgram() {
    return classify(PrivilegedLocations::runningPrefix());
}

} // namespace sys
