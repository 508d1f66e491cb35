#pragma once

#include "platform/foundation/Expected.h"
#include "platform/system/PackageDatabase.h"

#include <string>
#include <sys/types.h>

namespace sys {

// Who may change the product where it is installed, which decides how an update may reach it:
// - PackageManaged: a dpkg package lists the product's files; only the package manager changes them.
// - UserOwned: a user other than root owns the prefix and every folder of the product in it and can write them (a
//   build tree, ~/.local, a prefix of the user's own): the update is put in place in this process.
// - RootOwned: anything else, root's own prefixes even for root; only the privileged helper may change it, after
//   the user's authorisation.
class InstallLocation {
public:
    enum class Kind { PackageManaged, UserOwned, RootOwned };

    // Examines `prefix` (the folder above the product's bin/), canonicalised, for the user `user`. A prefix that is
    // relative, missing or not a folder is an error: nothing can be said about installing there.
    static fnd::Expected<InstallLocation> classify(const std::string& prefix, const PackageDatabase& packages,
                                                   uid_t user);
    // The same with the build's package database and this process's user.
    static fnd::Expected<InstallLocation> classify(const std::string& prefix);
    // The prefix of the running program.
    static fnd::Expected<InstallLocation> ofRunningProgram();

    Kind kind() const { return kind_; }
    // Canonical.
    const std::string& prefix() const { return prefix_; }
    // The owning package's name (PackageManaged only), for telling the user which package manager to use.
    const std::string& package() const { return package_; }
    // The prefix is a build folder (it holds CMakeCache.txt).
    bool isBuildTree() const { return buildTree_; }

private:
    Kind kind_ = Kind::RootOwned;
    std::string prefix_;
    std::string package_;
    bool buildTree_ = false;
};

} // namespace sys
