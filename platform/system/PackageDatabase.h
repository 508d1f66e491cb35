#pragma once

#include <string>
#include <vector>

namespace sys {

// dpkg's record of which package installed which file: a folder of "<package>.list" files (ORVO_PACKAGE_DATABASE in
// the build), one absolute path a line. What a package lists belongs to the package manager and is never changed by
// the product itself.
class PackageDatabase {
public:
    explicit PackageDatabase(std::string folder);
    // The build's database.
    static PackageDatabase fromBuild();

    // The package ("orvo3d", "orvo3d:amd64") whose list names one of `paths` or something inside one of them; empty
    // when none does or the database cannot be read.
    std::string owningPackage(const std::vector<std::string>& paths) const;

private:
    std::string folder_;
};

} // namespace sys
