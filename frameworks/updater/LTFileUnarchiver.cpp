/*
 * Builds the list of path prefixes a downloaded build may contain and has ArchiveExtractor unpack
 * the archive under that list and the class's size limits. Failures are logged and reduced to
 * false.
 */
#include "frameworks/updater/LTFileUnarchiver.h"

#include "platform/foundation/Log.h"
#include "platform/system/ArchiveExtractor.h"
#include "platform/system/PrivilegedLocations.h"

namespace {
constexpr const char* kComponent = "LTAppUpdater";
}

bool LTFileUnarchiver::unarhiveFile(const std::string& archivePath, const std::string& destination) const {
    const sys::PrivilegedLocations locations = sys::PrivilegedLocations::fromBuild();
    std::vector<std::string> allowed;
    // Programs are allowed by name, not the whole of bin: a program "orvo3d" admits "bin/orvo3d",
    // while "bin/sh" stays refused.
    for (const std::string& program : locations.programs) {
        allowed.push_back("bin/" + program);
    }
    allowed.emplace_back("lib/orvo3d");
    allowed.emplace_back("share/orvo3d");
    for (const std::string& entry : locations.desktopEntries) {
        allowed.push_back("share/applications/" + entry);
    }
    const sys::ArchiveExtractor extractor({kMaxEntries, kMaxBytes},
                                          sys::ArchiveExtractor::allowPrefixes(std::move(allowed)));
    if (fnd::Status done = extractor.extract(archivePath, destination); !done) {
        fnd::Log::error(kComponent, "App Update Error unarhiveFile: " + done.error().localizedDescription());
        return false;
    }
    return true;
}
