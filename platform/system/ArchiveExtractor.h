#pragma once

#include "platform/foundation/Expected.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sys {

// Unpacks a downloaded tar (any compression libarchive reads) or zip archive into a new folder, all or nothing. The
// archive is written into a staging folder beside the destination that takes the destination's name only once every
// entry passed; on any refusal or failure the staging folder is removed and nothing is left behind.
//
// Refused, for the whole archive: a path that is absolute or has a ".." component; a hard link; a device, FIFO or
// socket; a set-user-id or set-group-id bit; a symbolic link that is absolute or does not resolve, inside the
// unpacked tree, to one of its entries (links through links included); an entry that would be written through a
// symbolic link or over an earlier entry; more entries or more unpacked bytes than the caller's limits; and every entry
// the caller's allow rule rejects. Files and folders get their archived permissions without write access for group
// and others (the owner can always read them, and enter and change folders), never an owner or time from the archive.
class ArchiveExtractor {
public:
    static constexpr const char* kErrorDomain = "OrvoArchiveErrorDomain";
    // The archive cannot be read (not an archive, damaged, encrypted).
    static constexpr int64_t kUnreadable = 1;
    // An entry breaks a rule; the error's description and kEntryKey name it.
    static constexpr int64_t kRefused = 2;
    // Writing locally failed (the destination exists, no space, no permission).
    static constexpr int64_t kFailed = 3;
    // The user-info key of the refused entry's path, as the archive spells it.
    static constexpr const char* kEntryKey = "ArchiveEntry";

    enum class EntryKind { File, Folder, SymbolicLink };
    // Called with each entry's path, relative and without "./" or empty components ("bin/orvo3d").
    using AllowRule = std::function<bool(const std::string& path, EntryKind kind)>;

    struct Limits {
        size_t maxEntries = 0;
        // Unpacked bytes of all files together, counted as they are written.
        uint64_t maxTotalBytes = 0;
    };

    // A rule that allows the given paths and everything under them, and the folders above them ("bin" for
    // "bin/orvo3d") as folders only.
    static AllowRule allowPrefixes(std::vector<std::string> prefixes);

    // Without an allow rule every entry that keeps the other rules is allowed.
    explicit ArchiveExtractor(Limits limits, AllowRule allow = {});

    // `destination` must not exist; the folder it would be in must. The descriptor is read from its start.
    fnd::Status extract(const std::string& archivePath, const std::string& destination) const;
    fnd::Status extract(int descriptor, const std::string& destination) const;

private:
    Limits limits_;
    AllowRule allow_;
};

} // namespace sys
