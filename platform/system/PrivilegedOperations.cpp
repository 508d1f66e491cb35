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

// The same error, its message led by the step that failed.
fnd::Error inStep(const std::string& step, const fnd::Error& error) {
    return fnd::Error::make(error.domain(), error.code(), step + ": " + error.localizedDescription());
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

// Removes `name` in an open folder and everything below it; a symbolic link is removed itself, never followed, and
// every folder is entered through a descriptor, so nothing outside the item can be reached by swapping a path.
fnd::Status removeAt(int folder, const std::string& name, const std::string& path) {
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? fnd::Status() : fnd::Status(failed("could not examine", path));
    }
    if (S_ISDIR(info.st_mode)) {
        Descriptor inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.fd < 0) {
            return failed("could not open", path);
        }
        auto names = entries(inner.fd, path);
        if (!names) {
            return names.error();
        }
        for (const std::string& child : *names) {
            if (fnd::Status removed = removeAt(inner.fd, child, path + "/" + child); !removed) {
                return removed;
            }
        }
        if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            return failed("could not remove", path);
        }
        return {};
    }
    if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        return failed("could not remove", path);
    }
    return {};
}

std::string channelsPlist(int channels) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n\t<key>channelCount</key>\n\t<integer>" +
           std::to_string(channels) + "</integer>\n</dict>\n</plist>\n";
}

// Replaces Resources/Channels.plist in a bundle being staged.
fnd::Status writeChannels(int bundle, int channels, const std::string& path) {
    const std::string resources = path + "/Resources";
    if (mkdirat(bundle, "Resources", 0755) != 0 && errno != EEXIST) {
        return failed("could not create", resources);
    }
    Descriptor folder(openat(bundle, "Resources", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0) {
        return failed("could not open", resources);
    }
    const std::string file = path + "/" + PrivilegedOperations::kChannelsFile;
    if (unlinkat(folder.fd, "Channels.plist", 0) != 0 && errno != ENOENT) {
        return failed("could not replace", file);
    }
    Descriptor out(openat(folder.fd, "Channels.plist", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0) {
        return failed("could not create", file);
    }
    const std::string text = channelsPlist(channels);
    if (write(out.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fchmod(out.fd, 0644) != 0 ||
        fsync(out.fd) != 0) {
        return failed("could not write", file);
    }
    return {};
}

} // namespace

int PrivilegedOperations::channelCountOfVariant(const std::string& variant) {
    if (variant == kMultichannelVariant) {
        return 6;
    }
    if (variant == kStereoVariant) {
        return 2;
    }
    return 0;
}

PrivilegedOperations::PrivilegedOperations(PrivilegedLocations locations) : locations_(std::move(locations)) {}

bool PrivilegedOperations::trusts(uid_t owner) const {
    // What the system owns only the system can change, so it is as safe to read as the trusted owner's own.
    return owner == locations_.trustedOwner || owner == 0;
}

fnd::Status PrivilegedOperations::checkedTree(int folder, const std::string& path) const {
    struct stat info {};
    if (fstat(folder, &info) != 0) {
        return failed("could not examine", path);
    }
    if (!trusts(info.st_uid) || (info.st_mode & 022) != 0) {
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
        } else if (!trusts(info.st_uid) || (info.st_mode & 022) != 0) {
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
    if (lstat(sourceFolder.c_str(), &info) != 0 || !trusts(info.st_uid) || (info.st_mode & 022) != 0) {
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
        !S_ISDIR(info.st_mode) || !trusts(info.st_uid) || (info.st_mode & 022) != 0) {
        return refused("the target folder " + folder + " is missing or not safely the system's");
    }
    return {};
}

fnd::Status PrivilegedOperations::install(int source, const std::string& sourcePath, const std::string& bundleName,
                                          const std::string& folder, int channels) const {
    if (fnd::Status checked = checkedTargetFolder(folder); !checked) {
        return inStep("checking the target folder", checked.error());
    }
    std::string staging = folder + "/." + bundleName + ".new-XXXXXX";
    if (!mkdtemp(staging.data())) {
        return inStep("copying the bundle", failed("could not create a folder in", folder));
    }
    Descriptor to(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    fnd::Status copied =
        to.fd < 0 ? fnd::Status(failed("could not open", staging)) : copyTree(source, to.fd, sourcePath);
    if (!copied) {
        copied = inStep("copying the bundle", copied.error());
    } else if (channels > 0) {
        if (fnd::Status written = writeChannels(to.fd, channels, staging); !written) {
            copied = inStep("writing the channel count", written.error());
        }
    }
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
            return inStep("putting the bundle in place", failed("could not move aside", target, error));
        }
    }
    if (rename(staging.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (!previous.empty()) {
            rename(previous.c_str(), target.c_str());
        }
        fnd::FileSystem::remove(staging);
        return inStep("putting the bundle in place", failed("could not put in place", target, error));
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

std::string PrivilegedOperations::owningPackage(const std::vector<std::string>& paths) const {
    if (locations_.packageDatabase.empty()) {
        return {};
    }
    auto names = fnd::FileSystem::list(locations_.packageDatabase);
    if (!names) {
        return {};
    }
    for (const std::string& name : *names) {
        constexpr std::string_view kList = ".list";
        if (name.size() <= kList.size() || name.compare(name.size() - kList.size(), kList.size(), kList) != 0) {
            continue;
        }
        auto text = fnd::FileSystem::readText(locations_.packageDatabase + "/" + name);
        if (!text) {
            continue;
        }
        size_t at = 0;
        while (at < text->size()) {
            size_t end = text->find('\n', at);
            if (end == std::string::npos) {
                end = text->size();
            }
            const std::string_view line(text->data() + at, end - at);
            for (const std::string& path : paths) {
                if (line == path ||
                    (line.size() > path.size() && line.substr(0, path.size()) == path && line[path.size()] == '/')) {
                    return name.substr(0, name.size() - kList.size());
                }
            }
            at = end + 1;
        }
    }
    return {};
}

fnd::Status PrivilegedOperations::removeProduct() const {
    const std::string& prefix = locations_.prefix;
    struct stat info {};
    if (!isPlainAbsolute(prefix) || canonical(prefix) != prefix || lstat(prefix.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || !trusts(info.st_uid) || (info.st_mode & 022) != 0) {
        return inStep("checking the prefix", refused("the prefix " + prefix +
                                                     " is missing, not canonical or not "
                                                     "safely its owner's"));
    }
    // A build tree holds the product as its build left it; it goes with the build folder, never item by item (and a
    // test that reached for the product it runs from would take its own build with it).
    if (lstat((prefix + "/CMakeCache.txt").c_str(), &info) == 0) {
        return inStep("checking the prefix", refused(prefix + " is a build tree; remove the build folder instead"));
    }
    // Each item: the folder it lies in, relative to the prefix, and its name there.
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& program : locations_.programs) {
        items.emplace_back("bin", program);
    }
    items.emplace_back("lib", "orvo3d");
    items.emplace_back("share", "orvo3d");
    for (const std::string& entry : locations_.desktopEntries) {
        items.emplace_back("share/applications", entry);
    }
    for (const std::string& action : locations_.polkitActions) {
        items.emplace_back("share/polkit-1/actions", action);
    }
    std::vector<std::string> paths;
    for (const auto& [folder, name] : items) {
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            return inStep("listing the product", refused("not a plain name: " + name));
        }
        paths.push_back(prefix + "/" + folder + "/" + name);
    }
    if (const std::string package = owningPackage(paths); !package.empty()) {
        return inStep("checking the package database",
                      refused("the files of the product belong to the package \"" + package +
                              "\" of dpkg; remove it with the package manager (apt remove " + package + ")"));
    }
    // Every folder holding an item must be the one its path names and safe from others, so that the removal cannot
    // be steered anywhere else; all are checked before anything goes.
    std::vector<bool> present(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string parent = prefix + "/" + items[i].first;
        if (lstat(parent.c_str(), &info) != 0) {
            continue;
        }
        if (canonical(parent) != parent || !S_ISDIR(info.st_mode) || !trusts(info.st_uid) ||
            (info.st_mode & 022) != 0) {
            return inStep("checking " + parent, refused(parent + " is not canonical or others can change it"));
        }
        present[i] = true;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!present[i]) {
            continue;
        }
        const std::string parent = prefix + "/" + items[i].first;
        Descriptor folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.fd < 0) {
            return inStep("removing " + paths[i], failed("could not open", parent));
        }
        if (fnd::Status removed = removeAt(folder.fd, items[i].second, paths[i]); !removed) {
            return inStep("removing " + paths[i], removed.error());
        }
    }
    return {};
}

int PrivilegedOperations::run(const std::vector<std::string>& arguments, std::string* message) const {
    const std::string operation = arguments.empty() ? std::string() : arguments[0];
    auto fail = [&](const fnd::Error& error) {
        if (message) {
            *message = operation + ": " + error.localizedDescription();
        }
        return error.domain() == kDomain ? static_cast<int>(error.code()) : kFailed;
    };
    auto usage = [&] {
        if (message) {
            *message = "usage: install-driver <bundle> multichannel|stereo | remove-driver | "
                       "install-plugins <bundle>... | remove-plugins | remove-product | restart-audio-host";
        }
        return kUsage;
    };
    if (arguments.empty()) {
        return usage();
    }
    const size_t count = arguments.size() - 1;
    if (operation == kInstallDriver && count == 2) {
        // The variant first: an unknown one gets nothing read or written.
        const int channels = channelCountOfVariant(arguments[2]);
        if (channels == 0) {
            return fail(inStep("choosing the variant", refused("not a driver variant: " + arguments[2])));
        }
        auto source = openCheckedSource(arguments[1], locations_.driverBundleName);
        if (!source) {
            return fail(inStep("checking the source", source.error()));
        }
        const Descriptor bundle(*source);
        fnd::Status done =
            install(bundle.fd, arguments[1], locations_.driverBundleName, locations_.driverFolder, channels);
        return done ? kSucceeded : fail(done.error());
    }
    if (operation == kRemoveDriver && count == 0) {
        fnd::Status done = remove(locations_.driverBundleName, locations_.driverFolder);
        return done ? kSucceeded : fail(inStep("removing the bundle", done.error()));
    }
    if (operation == kRemoveProduct && count == 0) {
        fnd::Status done = removeProduct();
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
                return fail(inStep("checking the source", refused("not one of the product's plug-ins: " + path)));
            }
            auto source = openCheckedSource(path, name);
            if (!source) {
                return fail(inStep("checking the source", source.error()));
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
                return fail(inStep("removing the plug-ins", done.error()));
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
            return fail(inStep("starting the restart", result.error()));
        }
        if (!result->succeeded()) {
            return fail(fnd::Error::make(kDomain, kFailed, "the audio host did not restart: " + result->standardError));
        }
        return kSucceeded;
    }
    return usage();
}

} // namespace sys
