#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/ValueFwd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace fnd {

// File operations that report failures as fnd::Error (domain kErrorDomain, code errno, the path under
// Error::kFilePathKey) instead of throwing.
class FileSystem {
public:
    static constexpr const char* kErrorDomain = "NSPOSIXErrorDomain";
    // Reads larger than this fail unless the caller asks for more.
    static constexpr size_t kDefaultReadLimit = size_t{256} << 20;

    // Creates the folder and any missing parents with the given mode; an existing folder is success.
    static Status createDirectories(const std::string& path, mode_t mode = 0755);
    // Replaces the file in one step: the bytes go to a temporary file in the same folder, are flushed to disk and
    // renamed over the target, so readers see the old or the new contents, never a mixture.
    static Status writeAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0644);
    static Status writeAtomically(const std::string& path, const Data& bytes, mode_t mode = 0644);
    static Expected<Data> read(const std::string& path, size_t limit = kDefaultReadLimit);
    static Expected<std::string> readText(const std::string& path, size_t limit = kDefaultReadLimit);
    // Reads a file that other users or programs may have put in place (preferences, stores, anything in a folder
    // we do not solely control): a symlink is not followed (ELOOP), anything but a regular file is refused
    // (EINVAL; a FIFO or a device never blocks the read), and a file longer than the limit fails with EFBIG.
    static Expected<Data> readPlacedFile(const std::string& path, size_t limit);

    static bool exists(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Removes a file, or a folder with everything in it; symlinks are removed, not followed.
    static Status remove(const std::string& path);
    // Renames within a file system; fails when the target exists and is a non-empty folder.
    static Status move(const std::string& from, const std::string& to);
    // The names in a folder (no "." or ".."), sorted.
    static Expected<std::vector<std::string>> list(const std::string& path);
    static Expected<Date> modificationDate(const std::string& path);

    enum class EntryKind { RegularFile, Folder, Other };
    struct Entry {
        std::string relativePath; // below the walked folder, "/"-separated, never starting with "/"
        EntryKind kind = EntryKind::Other;

        bool operator==(const Entry&) const = default;
    };
    struct EnumerationLimits {
        size_t maximumDepth = 32; // a top-level entry is at depth 1; deeper folders are listed but not entered
        size_t maximumEntries = 200'000;
        bool skipsHiddenEntries = false; // names starting with "." (a hidden folder is not entered)
    };
    struct Enumeration {
        std::vector<Entry> entries;
        bool truncated = false; // a limit was reached: entries are missing (which ones is not specified)
    };
    // Walks a folder tree: each folder's entries in name order, a folder followed at once by its contents.
    // Symlinks are never followed into folders: a symlink to a folder, or one that leads nowhere, is Other; one to
    // a regular file counts as a regular file. A subfolder that cannot be read is listed but left empty. Fails only
    // when the folder itself cannot be opened as a folder. Blocks on I/O: never on the main thread for user trees.
    static Expected<Enumeration> enumerate(const std::string& folder, const EnumerationLimits& limits);
    // With the default limits.
    static Expected<Enumeration> enumerate(const std::string& folder);

    // The error for a failed system call, with errno text: "<action> <path>: <strerror>".
    static Error posixError(int code, std::string_view action, const std::string& path);
};

} // namespace fnd
