#include "platform/foundation/FileSystem.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the close error, which is where some file systems report failed writes.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// One walk of FileSystem::enumerate. Folders are opened relative to their parent's descriptor with O_NOFOLLOW, so
// a folder swapped for a symlink during the walk is not entered either.
class FolderWalk {
public:
    FolderWalk(const FileSystem::EnumerationLimits& limits, FileSystem::Enumeration& out)
        : limits_(limits), out_(out) {}

    // Takes ownership of `fd`; `prefix` is "" or ends in "/".
    void walk(int fd, const std::string& prefix, size_t depth) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        std::vector<std::pair<std::string, unsigned char>> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." || (limits_.skipsHiddenEntries && name.front() == '.')) {
                continue;
            }
            if (depth > limits_.maximumDepth) {
                // A folder below the depth limit is not entered; it truncates the walk only if it holds something.
                out_.truncated = true;
                break;
            }
            // A folder of millions of names must not be held whole when the walk may list only a few of them.
            if (out_.entries.size() + names.size() >= limits_.maximumEntries) {
                out_.truncated = true;
                break;
            }
            names.emplace_back(name, entry->d_type);
        }
        std::sort(names.begin(), names.end());
        const int dirFd = ::dirfd(dir);
        for (const auto& [name, type] : names) {
            if (stopped_) {
                break;
            }
            if (out_.entries.size() >= limits_.maximumEntries) {
                out_.truncated = true;
                stopped_ = true;
                break;
            }
            const FileSystem::EntryKind kind = kindOf(dirFd, name, type);
            out_.entries.push_back({prefix + name, kind});
            if (kind != FileSystem::EntryKind::Folder) {
                continue;
            }
            const int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                walk(child, prefix + name + "/", depth + 1);
            }
        }
        ::closedir(dir);
    }

private:
    static FileSystem::EntryKind kindOf(int dirFd, const std::string& name, unsigned char type) {
        struct stat info {};
        switch (type) {
        case DT_REG:
            return FileSystem::EntryKind::RegularFile;
        case DT_DIR:
            return FileSystem::EntryKind::Folder;
        case DT_LNK:
            // A link to a file is that file; a link to a folder is never followed (loops, trees outside the walk).
            return ::fstatat(dirFd, name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode)
                       ? FileSystem::EntryKind::RegularFile
                       : FileSystem::EntryKind::Other;
        case DT_UNKNOWN:
            if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                return FileSystem::EntryKind::Other;
            }
            if (S_ISLNK(info.st_mode)) {
                return kindOf(dirFd, name, DT_LNK);
            }
            return S_ISREG(info.st_mode)   ? FileSystem::EntryKind::RegularFile
                   : S_ISDIR(info.st_mode) ? FileSystem::EntryKind::Folder
                                           : FileSystem::EntryKind::Other;
        default:
            return FileSystem::EntryKind::Other;
        }
    }

    const FileSystem::EnumerationLimits& limits_;
    FileSystem::Enumeration& out_;
    bool stopped_ = false;
};

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A new file beside `path` under a name of the same shape mkstemp gives ("path.XXXXXX"), unique per writer: two
// processes may save the same file at once. It is made by open(2) with the caller's mode, so the umask narrows it as
// it narrows any new file; a mode set afterwards would widen what the user asked to keep private.
int createTemporary(const std::string& path, mode_t mode, std::string& outName) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> fallback{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
            // Without the kernel's randomness the name need only differ; O_EXCL keeps it ours.
            bits = (static_cast<uint64_t>(::getpid()) << 32) ^ fallback.fetch_add(0x9E3779B97F4A7C15ULL) ^
                   static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        outName = path + ".";
        for (int i = 0; i < 6; ++i) {
            outName += kLetters[bits % (sizeof kLetters - 1)];
            bits /= sizeof kLetters - 1;
        }
        const int fd = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

Status writeBytes(const std::string& path, const void* bytes, size_t size, mode_t mode) {
    std::string temporary;
    FileDescriptor fd(createTemporary(path, mode, temporary));
    if (fd.get() < 0) {
        return FileSystem::posixError(errno, "Cannot create a temporary file for", path);
    }
    auto fail = [&](const char* action) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return Status(FileSystem::posixError(code, action, path));
    };
    const char* cursor = static_cast<const char*>(bytes);
    size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), cursor, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("Cannot write");
        }
        cursor += written;
        left -= static_cast<size_t>(written);
    }
    if (fsync(fd.get()) != 0) {
        return fail("Cannot flush");
    }
    if (fd.close() != 0) {
        return fail("Cannot close");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail("Cannot replace");
    }
    // Make the rename itself durable; failure here loses nothing already visible, so it is not reported.
    const int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return Status::success();
}

} // namespace

Error FileSystem::posixError(int code, std::string_view action, const std::string& path) {
    Value info = Value::dictionary();
    info.set(Error::kLocalizedDescriptionKey, Value(std::string(action) + " " + path + ": " + std::strerror(code)));
    info.set(Error::kFilePathKey, Value(path));
    return Error(kErrorDomain, code, std::move(info));
}

Status FileSystem::createDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return posixError(ENOENT, "Cannot create the folder", path);
    }
    // Walk from the root so that each missing level gets the requested mode.
    size_t position = 0;
    while (position != std::string::npos) {
        position = path.find('/', position + 1);
        const std::string prefix = path.substr(0, position);
        if (prefix.empty() || prefix == "/") {
            continue;
        }
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            return posixError(errno, "Cannot create the folder", prefix);
        }
    }
    if (!isDirectory(path)) {
        return posixError(ENOTDIR, "Cannot create the folder", path);
    }
    return Status::success();
}

Status FileSystem::writeAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    return writeBytes(path, bytes.data(), bytes.size(), mode);
}

Status FileSystem::writeAtomically(const std::string& path, const Data& bytes, mode_t mode) {
    return writeBytes(path, bytes.data(), bytes.size(), mode);
}

Expected<Data> FileSystem::read(const std::string& path, size_t limit) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return posixError(errno, "Cannot open", path);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        return posixError(errno, "Cannot inspect", path);
    }
    if (S_ISDIR(info.st_mode)) {
        return posixError(EISDIR, "Cannot read", path);
    }
    if (info.st_size > 0 && static_cast<uint64_t>(info.st_size) > limit) {
        return posixError(EFBIG, "Cannot read", path);
    }
    Data data;
    data.reserve(static_cast<size_t>(info.st_size));
    // Read to the end rather than trusting the size: files in /proc and pipes report none.
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return posixError(errno, "Cannot read", path);
        }
        if (got == 0) {
            break;
        }
        if (data.size() + static_cast<size_t>(got) > limit) {
            return posixError(EFBIG, "Cannot read", path);
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    return data;
}

Expected<Data> FileSystem::readPlacedFile(const std::string& path, size_t limit) {
    // O_NONBLOCK keeps the open itself from waiting for a writer on a FIFO; the type check then refuses it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        return posixError(errno, "Cannot open", path);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        return posixError(errno, "Cannot inspect", path);
    }
    if (!S_ISREG(info.st_mode)) {
        return posixError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "Cannot read", path);
    }
    if (static_cast<uint64_t>(info.st_size) > limit) {
        return posixError(EFBIG, "Cannot read", path);
    }
    Data data(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    // Only the size seen at open is read, so a writer appending all the while cannot keep us reading.
    while (filled < data.size()) {
        const ssize_t got = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return posixError(errno, "Cannot read", path);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    data.resize(filled);
    return data;
}

Expected<std::string> FileSystem::readText(const std::string& path, size_t limit) {
    Expected<Data> data = read(path, limit);
    if (!data) {
        return data.error();
    }
    return std::string(data->begin(), data->end());
}

bool FileSystem::exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool FileSystem::isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status FileSystem::remove(const std::string& path) {
    if (!exists(path)) {
        return posixError(ENOENT, "Cannot remove", path);
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) {
        return posixError(error.value(), "Cannot remove", path);
    }
    return Status::success();
}

Status FileSystem::move(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int code = errno;
        return posixError(code, "Cannot move " + from + " to", to);
    }
    return Status::success();
}

Expected<std::vector<std::string>> FileSystem::list(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        return posixError(errno, "Cannot list", path);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

Expected<FileSystem::Enumeration> FileSystem::enumerate(const std::string& folder, const EnumerationLimits& limits) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return posixError(errno, "Cannot walk the folder", folder);
    }
    Enumeration enumeration;
    FolderWalk(limits, enumeration).walk(fd, "", 1);
    return enumeration;
}

Expected<FileSystem::Enumeration> FileSystem::enumerate(const std::string& folder) {
    return enumerate(folder, EnumerationLimits{});
}

Expected<Date> FileSystem::modificationDate(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return posixError(errno, "Cannot inspect", path);
    }
    return Date::fromUnixTime(static_cast<double>(info.st_mtim.tv_sec) +
                              static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

} // namespace fnd
