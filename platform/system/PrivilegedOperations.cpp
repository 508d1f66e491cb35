#include "platform/system/PrivilegedOperations.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

constexpr const char* kDomain = "sys.privileged";

fnd::Error refused(const std::string& why) {
    return fnd::Error::make(kDomain, PrivilegedOperations::kRefused, why);
}

fnd::Error failed(const std::string& what, const std::string& path, int code = errno) {
    return fnd::Error::make(kDomain, PrivilegedOperations::kFailed, what + " " + path + ": " + std::strerror(code));
}

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Absolute, and with no empty, "." or ".." part, so that the text names the one path it appears to.
bool isPlainAbsolute(const std::string& path) {
    if (path.size() < 2 || path.front() != '/' || path.find('\0') != std::string::npos) {
        return false;
    }
    size_t at = 1;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string_view part(path.data() + at, end - at);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        at = end + 1;
    }
    return true;
}

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

struct DirectoryCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The names in an open folder; the descriptor stays the caller's.
fnd::Expected<std::vector<std::string>> entries(int folder, const std::string& path) {
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 3);
    std::unique_ptr<DIR, DirectoryCloser> dir(copy >= 0 ? fdopendir(copy) : nullptr);
    if (!dir) {
        if (copy >= 0) {
            close(copy);
        }
        return failed("could not list", path);
    }
    // A duplicate shares the read position with the original: start over, whoever listed the folder before.
    rewinddir(dir.get());
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    return names;
}

fnd::Status copyFile(int from, int toFolder, const std::string& name, mode_t mode, const std::string& path) {
    Descriptor out(openat(toFolder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.fd < 0) {
        return failed("could not create", path);
    }
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0) {
            return failed("could not read", path);
        }
        if (got == 0) {
            break;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t now = write(out.fd, buffer + written, static_cast<size_t>(got - written));
            if (now < 0) {
                return failed("could not write", path);
            }
            written += now;
        }
    }
    if (fchmod(out.fd, mode) != 0 || fsync(out.fd) != 0) {
        return failed("could not finish", path);
    }
    return {};
}

// Copies a checked tree; set-id bits and write rights for others are never carried over.
fnd::Status copyTree(int from, int to, const std::string& path) {
    auto names = entries(from, path);
    if (!names) {
        return names.error();
    }
    for (const std::string& name : *names) {
        const std::string child = path + "/" + name;
        struct stat info {};
        if (fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return failed("could not examine", child);
        }
        const mode_t mode = info.st_mode & 0755;
        if (S_ISDIR(info.st_mode)) {
            if (mkdirat(to, name.c_str(), 0700) != 0) {
                return failed("could not create", child);
            }
            Descriptor source(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            Descriptor target(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (source.fd < 0 || target.fd < 0) {
                return failed("could not open", child);
            }
            if (fnd::Status copied = copyTree(source.fd, target.fd, child); !copied) {
                return copied;
            }
            fchmod(target.fd, mode);
        } else if (S_ISREG(info.st_mode)) {
            Descriptor source(openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (source.fd < 0) {
                return failed("could not open", child);
            }
            if (fnd::Status copied = copyFile(source.fd, to, name, mode, child); !copied) {
                return copied;
            }
        } else {
            return refused(child + " is neither a file nor a folder");
        }
    }
    return {};
}

} // namespace

PrivilegedOperations::PrivilegedOperations(PrivilegedLocations locations) : locations_(std::move(locations)) {}

fnd::Status PrivilegedOperations::checkedTree(int folder, const std::string& path) const {
    struct stat info {};
    if (fstat(folder, &info) != 0) {
        return failed("could not examine", path);
    }
    if (info.st_uid != locations_.trustedOwner || (info.st_mode & 022) != 0) {
        return refused(path + " is not owned by the system or others can change it");
    }
    auto names = entries(folder, path);
    if (!names) {
        return names.error();
    }
    for (const std::string& name : *names) {
        const std::string child = path + "/" + name;
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return failed("could not examine", child);
        }
        if (S_ISLNK(info.st_mode)) {
            return refused(child + " is a symbolic link");
        }
        if (S_ISDIR(info.st_mode)) {
            Descriptor inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.fd < 0) {
                return failed("could not open", child);
            }
            if (fnd::Status checked = checkedTree(inner.fd, child); !checked) {
                return checked;
            }
        } else if (!S_ISREG(info.st_mode)) {
            return refused(child + " is neither a file nor a folder");
        } else if (info.st_uid != locations_.trustedOwner || (info.st_mode & 022) != 0) {
            return refused(child + " is not owned by the system or others can change it");
        }
    }
    return {};
}

fnd::Expected<int> PrivilegedOperations::openCheckedSource(const std::string& path,
                                                           const std::string& bundleName) const {
    if (!isPlainAbsolute(path)) {
        return refused("not an absolute, plain path: " + path);
    }
    if (canonical(path) != path) {
        return refused("not a canonical path (a symbolic link, or missing): " + path);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string sourceFolder = canonical(locations_.sourceFolder);
    if (sourceFolder.empty() || folder != sourceFolder || path.substr(slash + 1) != bundleName) {
        return refused("not the product's own " + bundleName + " in " + locations_.sourceFolder + ": " + path);
    }
    struct stat info {};
    if (lstat(sourceFolder.c_str(), &info) != 0 || info.st_uid != locations_.trustedOwner ||
        (info.st_mode & 022) != 0) {
        return refused(sourceFolder + " is not owned by the system or others can change it");
    }
    Descriptor bundle(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (bundle.fd < 0) {
        return refused("not a bundle folder: " + path);
    }
    if (fnd::Status checked = checkedTree(bundle.fd, path); !checked) {
        return checked.error();
    }
    const int open = bundle.fd;
    bundle.fd = -1;
    return open;
}

fnd::Status PrivilegedOperations::checkedTargetFolder(const std::string& folder) const {
    struct stat info {};
    if (!isPlainAbsolute(folder) || canonical(folder) != folder || lstat(folder.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != locations_.trustedOwner || (info.st_mode & 022) != 0) {
        return refused("the target folder " + folder + " is missing or not safely the system's");
    }
    return {};
}

fnd::Status PrivilegedOperations::install(int source, const std::string& sourcePath, const std::string& bundleName,
                                          const std::string& folder) const {
    if (fnd::Status checked = checkedTargetFolder(folder); !checked) {
        return checked;
    }
    std::string staging = folder + "/." + bundleName + ".new-XXXXXX";
    if (!mkdtemp(staging.data())) {
        return failed("could not create a folder in", folder);
    }
    Descriptor to(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    fnd::Status copied =
        to.fd < 0 ? fnd::Status(failed("could not open", staging)) : copyTree(source, to.fd, sourcePath);
    if (copied) {
        fchmod(to.fd, 0755);
    }
    if (!copied) {
        fnd::FileSystem::remove(staging);
        return copied;
    }
    // The old bundle steps aside and comes back if the new one cannot take its place.
    const std::string target = folder + "/" + bundleName;
    std::string previous;
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0) {
        previous = folder + "/." + bundleName + ".old-XXXXXX";
        if (!mkdtemp(previous.data()) || rename(target.c_str(), previous.c_str()) != 0) {
            const int error = errno;
            fnd::FileSystem::remove(staging);
            if (!previous.empty()) {
                rmdir(previous.c_str());
            }
            return failed("could not move aside", target, error);
        }
    }
    if (rename(staging.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (!previous.empty()) {
            rename(previous.c_str(), target.c_str());
        }
        fnd::FileSystem::remove(staging);
        return failed("could not put in place", target, error);
    }
    if (!previous.empty()) {
        fnd::FileSystem::remove(previous);
    }
    return {};
}

fnd::Status PrivilegedOperations::remove(const std::string& bundleName, const std::string& folder) const {
    if (fnd::Status checked = checkedTargetFolder(folder); !checked) {
        return checked;
    }
    const std::string target = folder + "/" + bundleName;
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) {
        return errno == ENOENT ? fnd::Status() : fnd::Status(failed("could not examine", target));
    }
    // A symbolic link is removed itself, never followed.
    if (fnd::Status removed = fnd::FileSystem::remove(target); !removed) {
        return failed("could not remove", target, static_cast<int>(removed.error().code()));
    }
    return {};
}

int PrivilegedOperations::run(const std::vector<std::string>& arguments, std::string* message) const {
    auto fail = [&](const fnd::Error& error) {
        if (message) {
            *message = error.localizedDescription();
        }
        return error.domain() == kDomain ? static_cast<int>(error.code()) : kFailed;
    };
    auto usage = [&] {
        if (message) {
            *message = "usage: install-driver <bundle> | remove-driver | install-plugins <bundle>... | "
                       "remove-plugins | restart-audio-host";
        }
        return kUsage;
    };
    if (arguments.empty()) {
        return usage();
    }
    const std::string& operation = arguments[0];
    const size_t count = arguments.size() - 1;
    if (operation == kInstallDriver && count == 1) {
        auto source = openCheckedSource(arguments[1], locations_.driverBundleName);
        if (!source) {
            return fail(source.error());
        }
        const Descriptor bundle(*source);
        fnd::Status done = install(bundle.fd, arguments[1], locations_.driverBundleName, locations_.driverFolder);
        return done ? kSucceeded : fail(done.error());
    }
    if (operation == kRemoveDriver && count == 0) {
        fnd::Status done = remove(locations_.driverBundleName, locations_.driverFolder);
        return done ? kSucceeded : fail(done.error());
    }
    if (operation == kInstallPlugins && count >= 1) {
        // Every source is checked before anything is written.
        std::vector<std::unique_ptr<Descriptor>> bundles;
        std::vector<std::pair<std::string, std::string>> sources;
        for (size_t i = 1; i <= count; ++i) {
            const std::string& path = arguments[i];
            const std::string name = path.substr(path.rfind('/') + 1);
            const auto& names = locations_.pluginBundleNames;
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                return fail(refused("not one of the product's plug-ins: " + path));
            }
            auto source = openCheckedSource(path, name);
            if (!source) {
                return fail(source.error());
            }
            bundles.push_back(std::make_unique<Descriptor>(*source));
            sources.emplace_back(path, name);
        }
        for (size_t i = 0; i < sources.size(); ++i) {
            const auto& [path, name] = sources[i];
            if (fnd::Status done = install(bundles[i]->fd, path, name, locations_.pluginFolder); !done) {
                return fail(done.error());
            }
        }
        return kSucceeded;
    }
    if (operation == kRemovePlugins && count == 0) {
        for (const std::string& name : locations_.pluginBundleNames) {
            if (fnd::Status done = remove(name, locations_.pluginFolder); !done) {
                return fail(done.error());
            }
        }
        return kSucceeded;
    }
    if (operation == kRestartAudioHost && count == 0) {
        if (locations_.restartAudioHost.empty()) {
            return fail(refused("no way to restart the audio host is configured"));
        }
        fnd::Process::Options options;
        options.arguments = locations_.restartAudioHost;
        options.timeout = 60;
        fnd::Expected<fnd::Process::Result> result = fnd::Process::run(options);
        if (!result) {
            return fail(result.error());
        }
        if (!result->succeeded()) {
            return fail(fnd::Error::make(kDomain, kFailed, "the audio host did not restart: " + result->standardError));
        }
        return kSucceeded;
    }
    return usage();
}

} // namespace sys
