/*
 * Unpacks an archive into a staging folder next to the destination and renames it into place at
 * the end. The path form of extract() opens the file and hands over to the descriptor form, which
 * makes the staging folder, sets up the libarchive reader and gives both to an Unpacking. That
 * object takes the entries in archive order, checks each one before creating anything for it, and
 * creates it relative to an open folder descriptor. Symbolic links are collected on the way and
 * followed after the last entry. The first error ends the run, and the staging folder is then
 * removed.
 */
#include "platform/system/ArchiveExtractor.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Value.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

// How many links one path may pass through before it counts as a loop (the kernel's own bound).
constexpr int kMaxLinkHops = 40;

// Sole owner of a file descriptor, closed on destruction; -1 means it holds none. Declaring the
// moves rules out copies, which would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The source is left at -1, so its destructor does not close the descriptor that has moved
    // here.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            // The old descriptor is closed before the new one is taken over; openParent() relies
            // on this to release each folder as it steps down.
            if (fd_ >= 0) {
                ::close(fd_);
            }
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// An empty entry name means the error concerns the archive as a whole, and kEntryKey is then left
// out of the user info.
fnd::Error archiveError(int64_t code, const std::string& entry, const std::string& description) {
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::Error::kLocalizedDescriptionKey, fnd::Value(description));
    if (!entry.empty()) {
        info.set(ArchiveExtractor::kEntryKey, fnd::Value(entry));
    }
    return fnd::Error(ArchiveExtractor::kErrorDomain, code, std::move(info));
}

// The reason has to read on from the quoted name, as in: entry "bin/x" is a hard link.
fnd::Error refused(const std::string& entry, const std::string& why) {
    return archiveError(ArchiveExtractor::kRefused, entry, "The archive was refused: entry \"" + entry + "\" " + why);
}

// The code is an errno value, taken by the caller right after the failing call.
fnd::Error failed(const std::string& entry, const std::string& what, int code) {
    return archiveError(ArchiveExtractor::kFailed, entry,
                        "Unpacking failed at entry \"" + entry + "\": " + what + ": " + std::strerror(code));
}

// Empty components are kept, except after a trailing slash: "a//b" gives "a", "", "b", while "a/"
// gives just "a". Callers skip the empty ones themselves.
std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Joins the first `count` parts, so a caller can name a folder on the way to an entry; a count of
// 0 gives an empty string.
std::string join(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            path += '/';
        }
        path += parts[i];
    }
    return path;
}

// "/work/unpacked" gives "/work", "/unpacked" gives "/", and a bare "unpacked" gives ".".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which extract() turns down.
std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lets a unique_ptr free the libarchive reader on each way out of extract().
struct ArchiveReader {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// One run of the extractor over one archive, into one staging folder.
class Unpacking {
public:
    // Limits and rule are held by reference and the root descriptor is borrowed, so all three have
    // to outlive this object.
    Unpacking(const ArchiveExtractor::Limits& limits, const ArchiveExtractor::AllowRule& allow, int root)
        : limits_(limits), allow_(allow), root_(root) {}

    fnd::Status run(archive* reader) {
        archive_entry* entry = nullptr;
        for (;;) {
            const int status = archive_read_next_header(reader, &entry);
            if (status == ARCHIVE_EOF) {
                break;
            }
            // A warning still delivers a usable header, so only statuses below ARCHIVE_WARN stop
            // the run. No new header was read in that case, so the error names the entry before
            // it.
            if (status < ARCHIVE_WARN) {
                return unreadable(reader, lastEntry_);
            }
            if (fnd::Status written = unpack(reader, entry); !written) {
                return written;
            }
        }
        // Links are judged once the whole tree stands: a link may name an entry that comes later, or pass through
        // another link that does.
        for (const std::vector<std::string>& link : links_) {
            if (fnd::Status kept = resolvesInside(link); !kept) {
                return kept;
            }
        }
        return {};
    }

private:
    static fnd::Error unreadable(archive* reader, const std::string& entry) {
        const char* why = archive_error_string(reader);
        std::string description = "The archive cannot be read";
        if (!entry.empty()) {
            description += " after entry \"" + entry + "\"";
        }
        return archiveError(ArchiveExtractor::kUnreadable, entry,
                            description + ": " + (why != nullptr ? why : "unknown error"));
    }

    fnd::Status unpack(archive* reader, archive_entry* entry) {
        // The UTF-8 form is null when the stored name cannot be converted; the unconverted name
        // then stands in, so that the entry can still be checked and named.
        const char* raw = archive_entry_pathname_utf8(entry);
        if (raw == nullptr) {
            raw = archive_entry_pathname(entry);
        }
        const std::string name = raw != nullptr ? raw : "";
        // Set before any check, so that a read error at the next header can say how far the run
        // came.
        lastEntry_ = name;
        // The count includes the entry at hand: with 40 allowed, the 41st is refused. The
        // archive's own "./" counts as well.
        if (++entries_ > limits_.maxEntries) {
            return refused(name, "is one more than the " + std::to_string(limits_.maxEntries) + " entries allowed");
        }
        if (name.empty()) {
            return refused(name, "has no readable name");
        }
        if (name.front() == '/') {
            return refused(name, "has an absolute path");
        }
        std::vector<std::string> parts;
        // Reduces the name to its real components, so "./lib//orvo3d/" becomes "lib", "orvo3d". A
        // ".." is refused even where the path would stay inside the tree.
        for (std::string& part : split(name)) {
            if (part == "..") {
                return refused(name, "has a \"..\" component");
            }
            if (!part.empty() && part != ".") {
                parts.push_back(std::move(part));
            }
        }
        // Being a hard link is recorded apart from the file type, so the type check below would
        // not reveal it.
        if (archive_entry_hardlink(entry) != nullptr) {
            return refused(name, "is a hard link");
        }
        const mode_t type = archive_entry_filetype(entry);
        ArchiveExtractor::EntryKind kind;
        if (type == AE_IFREG) {
            kind = ArchiveExtractor::EntryKind::File;
        } else if (type == AE_IFDIR) {
            kind = ArchiveExtractor::EntryKind::Folder;
        } else if (type == AE_IFLNK) {
            kind = ArchiveExtractor::EntryKind::SymbolicLink;
        } else {
            return refused(name, "is a device, FIFO or socket");
        }
        const mode_t permissions = archive_entry_perm(entry);
        // The sticky bit is not refused; the 0755 masks further down drop it.
        if ((permissions & (S_ISUID | S_ISGID)) != 0) {
            return refused(name, "has a set-user-id or set-group-id bit");
        }
        if (parts.empty()) {
            // The archive's own top folder ("./"), which the staging folder already is.
            if (kind == ArchiveExtractor::EntryKind::Folder) {
                return {};
            }
            return refused(name, "has no name inside the archive");
        }
        const std::string path = join(parts, parts.size());
        // The rule sees the reduced path, while errors keep the archive's own spelling. An empty
        // rule lets everything through.
        if (allow_ && !allow_(path, kind)) {
            return refused(name, "is not among the entries allowed");
        }
        // A declared size that cannot fit is refused before the file is created. The size may be
        // absent or untrue, so writeFile() counts the real bytes again. A size of 0 or less skips
        // the cast, which would turn a negative one into a huge number. bytes_ never exceeds the
        // limit, so the subtraction cannot wrap, whereas adding the size to bytes_ could.
        if (kind == ArchiveExtractor::EntryKind::File && archive_entry_size_is_set(entry) &&
            archive_entry_size(entry) > 0 &&
            static_cast<uint64_t>(archive_entry_size(entry)) > limits_.maxTotalBytes - bytes_) {
            return tooLarge(name);
        }

        fnd::Expected<Descriptor> folder = openParent(name, parts);
        if (!folder) {
            return folder.error();
        }
        const std::string& leaf = parts.back();
        switch (kind) {
        case ArchiveExtractor::EntryKind::Folder:
            // The mask removes write access for group and others, and 0700 lets later entries be
            // put inside: 0777 becomes 0755, and 0 becomes 0700.
            return makeFolder(folder->get(), leaf, name, (permissions & 0755) | 0700);
        case ArchiveExtractor::EntryKind::SymbolicLink:
            return makeLink(folder->get(), leaf, name, parts, entry);
        case ArchiveExtractor::EntryKind::File:
            break;
        }
        // Here the owner is certain of read access only: 0666 becomes 0644, and 0 becomes 0400.
        return writeFile(reader, folder->get(), leaf, name, (permissions & 0755) | 0400);
    }

    fnd::Status tooLarge(const std::string& name) const {
        return refused(name, "takes the archive past the " + std::to_string(limits_.maxTotalBytes) +
                                 " unpacked bytes allowed");
    }

    // The folder an entry goes into, made where the archive implies it without an entry of its own, and never
    // reached through a symbolic link.
    fnd::Expected<Descriptor> openParent(const std::string& name, const std::vector<std::string>& parts) const {
        // A duplicate of the root descriptor, since the Descriptor returned closes what it holds
        // and root_ has to stay open for the entries that follow.
        Descriptor folder(::fcntl(root_, F_DUPFD_CLOEXEC, 0));
        if (folder.get() < 0) {
            return failed(name, "cannot open the staging folder", errno);
        }
        // Stops before the last part, which is the entry itself. For a name with one part the loop
        // does not run and the staging folder is returned.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const char* part = parts[i].c_str();
            // O_NOFOLLOW guards just the last component of a path, so the folders are opened one
            // by one, each relative to the one before. Opening "a/b/c" in one call would follow a
            // link at "a" or "b".
            int next = ::openat(folder.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT) {
                // The folder is implied by the entry's path; if the archive names it later,
                // makeFolder() gives it the archived permissions.
                if (::mkdirat(folder.get(), part, 0755) != 0 && errno != EEXIST) {
                    return failed(name, "cannot make the folder " + join(parts, i + 1), errno);
                }
                next = ::openat(folder.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (next < 0) {
                // These are the errors for a part that is a link or a plain file where a folder is
                // needed, so the archive is at fault and not the local disk.
                if (errno == ELOOP || errno == ENOTDIR) {
                    return refused(name, "would be written through the symbolic link or file " + join(parts, i + 1));
                }
                return failed(name, "cannot open the folder " + join(parts, i + 1), errno);
            }
            // The child is already open when the assignment closes its parent.
            folder = Descriptor(next);
        }
        return folder;
    }

    fnd::Status makeFolder(int folder, const std::string& leaf, const std::string& name, mode_t mode) const {
        if (::mkdirat(folder, leaf.c_str(), mode) == 0) {
            return {};
        }
        if (errno != EEXIST) {
            return failed(name, "cannot make the folder", errno);
        }
        // A folder an earlier entry implied may be named again; anything else in its place is a conflict.
        struct stat info {};
        // Without AT_SYMLINK_NOFOLLOW, a link to a folder would pass for a folder here.
        if (::fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
            return refused(name, "takes the place of an earlier entry");
        }
        // The mode is set through a descriptor opened without following links, so it lands on this
        // folder and not on a link's target.
        Descriptor existing(::openat(folder, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (existing.get() < 0 || ::fchmod(existing.get(), mode) != 0) {
            return failed(name, "cannot set the folder's permissions", errno);
        }
        return {};
    }

    fnd::Status makeLink(int folder, const std::string& leaf, const std::string& name,
                         const std::vector<std::string>& parts, archive_entry* entry) {
        const char* raw = archive_entry_symlink_utf8(entry);
        if (raw == nullptr) {
            raw = archive_entry_symlink(entry);
        }
        const std::string target = raw != nullptr ? raw : "";
        if (target.empty()) {
            return refused(name, "is a symbolic link without a target");
        }
        if (target.front() == '/') {
            return refused(name, "is a symbolic link to the absolute path " + target);
        }
        // A first, purely textual look gives the clearest message for the plain case; the walk after the last entry
        // catches the rest.
        size_t depth = parts.size() - 1;
        // Counts how deep the target's text leads, starting from the link's own folder. For
        // "lib/orvo3d/up" the depth starts at 2, so the third ".." of "../../.." finds 0 and is
        // refused. A component that is itself a link counts as one step down, whatever it points
        // to.
        for (const std::string& part : split(target)) {
            if (part == "..") {
                if (depth == 0) {
                    return refused(name, "is a symbolic link leaving the archive's tree (" + target + ")");
                }
                --depth;
            } else if (!part.empty() && part != ".") {
                ++depth;
            }
        }
        // The target does not have to exist yet. A taken name gives EEXIST, so an earlier entry is
        // not replaced.
        if (::symlinkat(target.c_str(), folder, leaf.c_str()) != 0) {
            if (errno == EEXIST) {
                return refused(name, "takes the place of an earlier entry");
            }
            return failed(name, "cannot make the symbolic link", errno);
        }
        links_.push_back(parts);
        return {};
    }

    fnd::Status writeFile(archive* reader, int folder, const std::string& leaf, const std::string& name, mode_t mode) {
        // O_EXCL fails on any existing item, a dangling link included, so no earlier entry is
        // overwritten. The mode starts at 0600 and the archived one follows after the last byte.
        Descriptor file(::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) {
            if (errno == EEXIST) {
                return refused(name, "takes the place of an earlier entry");
            }
            return failed(name, "cannot create the file", errno);
        }
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
            if (got < 0) {
                return unreadable(reader, name);
            }
            if (got == 0) {
                break;
            }
            // Checked before the block is written, so the files together never hold more than the
            // limit, whatever size the header declared.
            if (static_cast<uint64_t>(got) > limits_.maxTotalBytes - bytes_) {
                return tooLarge(name);
            }
            bytes_ += static_cast<uint64_t>(got);
            size_t at = 0;
            // write() may take fewer bytes than offered, so the rest is offered again from `at`.
            while (at < static_cast<size_t>(got)) {
                const ssize_t put = ::write(file.get(), buffer + at, static_cast<size_t>(got) - at);
                if (put < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return failed(name, "cannot write the file", errno);
                }
                at += static_cast<size_t>(put);
            }
        }
        // Unlike a mode given to openat(), this one is not narrowed by the process's umask.
        if (::fchmod(file.get(), mode) != 0) {
            return failed(name, "cannot set the file's permissions", errno);
        }
        return {};
    }

    // Follows the link at `link` through the staging tree the way the kernel would, links within links included,
    // and answers whether it ends on an entry of the tree without ever stepping above its top.
    fnd::Status resolvesInside(const std::vector<std::string>& link) const {
        const std::string name = join(link, link.size());
        // `pending` holds the components still to walk, `resolved` the place reached so far. Take
        // "share/orvo3d/out" pointing to "top/..", with "top" pointing to "../..": after
        // "share/orvo3d" the link leaves "top", ".." to walk, and "top" turns that into three ".."
        // steps. Two of them empty `resolved`, and the third is refused.
        std::deque<std::string> pending(link.begin(), link.end());
        std::vector<std::string> resolved;
        int hops = 0;
        while (!pending.empty()) {
            std::string part = std::move(pending.front());
            pending.pop_front();
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                // An empty `resolved` is the top of the staging tree, so one more step up would
                // leave it.
                if (resolved.empty()) {
                    return refused(name, "is a symbolic link leaving the archive's tree");
                }
                resolved.pop_back();
                continue;
            }
            resolved.push_back(std::move(part));
            const std::string path = join(resolved, resolved.size());
            struct stat info {};
            // Every folder in `resolved` before the last part is a real folder, so this looks at exactly that item.
            if (::fstatat(root_, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                // Any failure to look the item up counts as missing, including a path that goes on
                // below a plain file.
                return refused(name, "is a symbolic link to something the archive does not hold");
            }
            if (!S_ISLNK(info.st_mode)) {
                continue;
            }
            // The starting link is the first hop, so the 41st link is refused. Two links that name
            // each other end here.
            if (++hops > kMaxLinkHops) {
                return refused(name, "is a symbolic link in a loop");
            }
            char target[PATH_MAX];
            // readlinkat() adds no terminator, so the target is taken by the returned length.
            const ssize_t length = ::readlinkat(root_, path.c_str(), target, sizeof target - 1);
            if (length <= 0) {
                return failed(name, "cannot read the symbolic link " + path, errno);
            }
            if (target[0] == '/') {
                return refused(name, "is a symbolic link leaving the archive's tree");
            }
            // A target is relative to the folder holding the link, so the link's own name goes
            // first. The target's parts are then put ahead of whatever was still to come after the
            // link.
            resolved.pop_back();
            const std::vector<std::string> through = split(std::string_view(target, static_cast<size_t>(length)));
            pending.insert(pending.begin(), through.begin(), through.end());
        }
        return {};
    }

    const ArchiveExtractor::Limits& limits_;
    const ArchiveExtractor::AllowRule& allow_;
    int root_;
    size_t entries_ = 0;
    // At most limits_.maxTotalBytes, as writeFile() checks before adding; both size checks
    // subtract on that basis.
    uint64_t bytes_ = 0;
    std::string lastEntry_;
    // Reduced components of each link created, kept for the walk at the end of run().
    std::vector<std::vector<std::string>> links_;
};

} // namespace

ArchiveExtractor::AllowRule ArchiveExtractor::allowPrefixes(std::vector<std::string> prefixes) {
    // Trailing slashes go, so "lib/orvo3d/" and "lib/orvo3d" mean the same.
    for (std::string& prefix : prefixes) {
        while (!prefix.empty() && prefix.back() == '/') {
            prefix.pop_back();
        }
    }
    return [prefixes = std::move(prefixes)](const std::string& path, EntryKind kind) {
        for (const std::string& prefix : prefixes) {
            // A prefix that was empty or nothing but slashes allows nothing. An empty list
            // therefore refuses every path, whereas an empty rule allows them all.
            if (prefix.empty()) {
                continue;
            }
            // The slash after the prefix is required, so "bin/orvo3d" covers "bin/orvo3d/x" but
            // not "bin/orvo3d-evil".
            if (path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                                   path[prefix.size()] == '/')) {
                return true;
            }
            // The reverse case, for folders above a prefix: "bin" passes for "bin/orvo3d", but
            // "bin/orvo" does not, as the next character is "3" and not a slash. A link named
            // "bin" is not allowed this way.
            if (kind == EntryKind::Folder && prefix.size() > path.size() && prefix.compare(0, path.size(), path) == 0 &&
                prefix[path.size()] == '/') {
                return true;
            }
        }
        return false;
    };
}

ArchiveExtractor::ArchiveExtractor(Limits limits, AllowRule allow) : limits_(limits), allow_(std::move(allow)) {}

fnd::Status ArchiveExtractor::extract(const std::string& archivePath, const std::string& destination) const {
    Descriptor file(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return archiveError(kUnreadable, {},
                            "The archive " + archivePath + " cannot be opened: " + std::strerror(errno));
    }
    return extract(file.get(), destination);
}

fnd::Status ArchiveExtractor::extract(int descriptor, const std::string& destination) const {
    const std::string folder = parentOf(destination);
    const std::string leaf = nameOf(destination);
    // A trailing slash ends up here too: "/work/unpacked/" has an empty last name.
    if (leaf.empty() || leaf == "." || leaf == "..") {
        return archiveError(kFailed, {}, "Unpacking needs a new folder's path, not " + destination);
    }
    struct stat info {};
    // lstat() also finds a dangling link. The check is needed because rename() would silently
    // replace an existing empty folder.
    if (::lstat(destination.c_str(), &info) == 0) {
        return archiveError(kFailed, {}, "Unpacking needs a new folder, but " + destination + " exists");
    }
    // Descriptors of files are read from their start; a pipe is read as it stands.
    if (::lseek(descriptor, 0, SEEK_SET) < 0 && errno != ESPIPE) {
        return archiveError(kUnreadable, {}, std::string("The archive cannot be read: ") + std::strerror(errno));
    }

    // Being in the destination's own parent keeps the final rename within one folder.
    // "/work/unpacked" is staged as "/work/.unpacked.unpacking-" plus six characters from mkdtemp.
    std::string staging = folder + "/." + leaf + ".unpacking-XXXXXX";
    if (::mkdtemp(staging.data()) == nullptr) {
        return archiveError(kFailed, {},
                            "Unpacking cannot make a staging folder in " + folder + ": " + std::strerror(errno));
    }
    // From here on, each failure has to return through this, or the staging folder would stay
    // behind.
    auto discard = [&](fnd::Status status) {
        fnd::FileSystem::remove(staging);
        return status;
    };
    Descriptor root(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0) {
        return discard(archiveError(kFailed, {}, "Unpacking cannot open " + staging + ": " + std::strerror(errno)));
    }

    std::unique_ptr<archive, ArchiveReader> reader(archive_read_new());
    if (!reader) {
        std::abort();
    }
    // Compression filters are left open, but tar and zip are the only formats enabled.
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_zip(reader.get());
    // libarchive does not close a descriptor opened this way, so it stays the caller's.
    if (archive_read_open_fd(reader.get(), descriptor, 64 * 1024) != ARCHIVE_OK) {
        const char* why = archive_error_string(reader.get());
        return discard(
            archiveError(kUnreadable, {}, std::string("The archive cannot be read: ") + (why ? why : "unknown error")));
    }
    Unpacking unpacking(limits_, allow_, root.get());
    if (fnd::Status unpacked = unpacking.run(reader.get()); !unpacked) {
        return discard(unpacked);
    }
    // The staging folder is mkdtemp's 0700; the unpacked tree is for the others who run what it holds.
    if (::fchmod(root.get(), 0755) != 0 || ::rename(staging.c_str(), destination.c_str()) != 0) {
        // Saved first, since building the message could change errno.
        const int code = errno;
        return discard(archiveError(
            kFailed, {}, "Unpacking cannot move " + staging + " to " + destination + ": " + std::strerror(code)));
    }
    return {};
}

} // namespace sys
