/*
 * Finds the package that owns a path by reading the lists in the database folder one after another
 * and comparing each line with the paths asked for. The first match ends the search, and nothing
 * is cached between calls.
 */
#include "platform/system/PackageDatabase.h"

#include "platform/foundation/FileSystem.h"

#include <string_view>

namespace sys {

PackageDatabase::PackageDatabase(std::string folder) : folder_(std::move(folder)) {}

PackageDatabase PackageDatabase::fromBuild() {
    return PackageDatabase(ORVO_PACKAGE_DATABASE);
}

std::string PackageDatabase::owningPackage(const std::vector<std::string>& paths) const {
    if (folder_.empty()) {
        return {};
    }
    auto names = fnd::FileSystem::list(folder_);
    if (!names) {
        return {};
    }
    constexpr std::string_view kList = ".list";
    for (const std::string& name : *names) {
        // A file called just ".list" is passed over too, as it would give an empty package name,
        // which means no owner.
        if (name.size() <= kList.size() || name.compare(name.size() - kList.size(), kList.size(), kList) != 0) {
            continue;
        }
        auto text = fnd::FileSystem::readText(folder_ + "/" + name);
        if (!text) {
            continue;
        }
        std::string_view rest = *text;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            // The last line may lack its newline; then the rest is used up and the loop ends.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            for (const std::string& path : paths) {
                if (path.empty()) {
                    continue;
                }
                // The slash keeps out look-alikes: for /usr/lib/a, the line /usr/lib/a/b matches
                // and /usr/lib/ab does not.
                if (line == path ||
                    (line.size() > path.size() && line.substr(0, path.size()) == path && line[path.size()] == '/')) {
                    return name.substr(0, name.size() - kList.size());
                }
            }
        }
    }
    return {};
}

} // namespace sys
