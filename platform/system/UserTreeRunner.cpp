/*
 * Runs the privileged operations inside the calling process when the user owns the product's tree
 * or the overriding driver folder, and otherwise picks the pkexec runner. The choice and the
 * folders are settled when the runner is made; each run then turns the operation's status and
 * message into a process result.
 */
#include "platform/system/UserTreeRunner.h"

#include "platform/system/PrivilegedOperations.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

UserTreeRunner::UserTreeRunner(PrivilegedLocations locations) : locations_(std::move(locations)) {}

fnd::Expected<fnd::Process::Result> UserTreeRunner::run(const std::vector<std::string>& helperArguments) {
    std::string message;
    fnd::Process::Result result;
    result.exitStatus = PrivilegedOperations(locations_).run(helperArguments, &message);
    // A refused or failed operation is still a value, not an error of Expected: callers must look
    // at exitStatus.
    if (result.exitStatus != PrivilegedOperations::kSucceeded) {
        result.standardError = message + "\n";
    }
    return result;
}

PrivilegedLocations UserTreeRunner::locationsForPrefix(const std::string& prefix) {
    PrivilegedLocations locations = PrivilegedLocations::forPrefix(prefix, getuid());
    if (std::string folder = PrivilegedLocations::driverFolderOverride(); !folder.empty()) {
        locations.driverFolder = std::move(folder);
    }
    return locations;
}

bool UserTreeRunner::userOwns(const std::string& prefix) {
    char resolved[PATH_MAX];
    struct stat info {};
    // The path must equal its canonical form, so a symbolic link, a trailing slash or a ".."
    // disqualifies it even when the user owns the target.
    return !prefix.empty() && realpath(prefix.c_str(), resolved) && prefix == resolved &&
           lstat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

std::shared_ptr<PrivilegedRunner> UserTreeRunner::forPrefix(const std::string& prefix) {
    // A driver folder of the user's own (the program's tests) takes the driver without authorisation too, from the
    // tree's source folder even where the system owns that.
    const std::string overridden = PrivilegedLocations::driverFolderOverride();
    if (userOwns(prefix) || (!overridden.empty() && userOwns(overridden))) {
        return std::make_shared<UserTreeRunner>(locationsForPrefix(prefix));
    }
    return std::make_shared<PkexecRunner>();
}

} // namespace sys
