/*
 * Carries out the privileged operations on the product: placing and removing the driver and
 * plug-in bundles, removing the product, updating it from an archive and restarting the audio
 * host. run() picks the operation from the arguments and turns its status into an exit code and a
 * message. Operations that change files first check path form, owner and write permissions against
 * locations_, then work through open descriptors or on a staged copy that renames put in place. An
 * update also follows policy_ for signatures and shares the rename counter between installUpdate()
 * and renameChecked().
 */
#include "platform/system/PrivilegedOperations.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/security/Digest.h"
#include "platform/security/Encoding.h"
#include "platform/security/Signature.h"
#include "platform/system/ArchiveExtractor.h"

#include <algorithm>
#include <cctype>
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

// A refusal means a check said no, as opposed to failed(), where a system call did not work. run()
// returns the two codes as different exit codes.
fnd::Error refused(const std::string& why) {
    return fnd::Error::make(kDomain, PrivilegedOperations::kRefused, why);
}

// The default argument reads errno at the moment of each call, so failed() has to be called before
// any cleanup. Callers that must clean up first save errno and pass it as `code`.
fnd::Error failed(const std::string& what, const std::string& path, int code = errno) {
    return fnd::Error::make(kDomain, PrivilegedOperations::kFailed, what + " " + path + ": " + std::strerror(code));
}

// The same error, its message led by the step that failed.
fnd::Error inStep(const std::string& step, const fnd::Error& error) {
    // Domain and code are kept, so a refusal is still a refusal for run() however many steps are
    // put in front of its message.
    return fnd::Error::make(error.domain(), error.code(), step + ": " + error.localizedDescription());
}

// Resolves links and dots through realpath and gives an empty string when that fails. Callers
// compare the result with the input: a missing path and one that passes through a link both come
// out different, so one comparison rejects both.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Absolute, and with no empty, "." or ".." part, so that the text names the one path it appears to.
bool isPlainAbsolute(const std::string& path) {
    // The length test also refuses "/" itself, so the root folder can be neither a prefix nor a
    // target. A zero byte would end the path early for the system calls while the string compared
    // as a longer one.
    if (path.size() < 2 || path.front() != '/' || path.find('\0') != std::string::npos) {
        return false;
    }
    size_t at = 1;
    // The bound includes size() so that a trailing slash is seen: for "/a/" the second round
    // starts at 3, finds an empty part and refuses the path. Without a trailing slash the last
    // round leaves `at` one past size() and the loop ends.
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

// Owns a file descriptor and closes it on scope exit, which covers the many early returns below. A
// negative value means there is nothing to close. It cannot be copied, as two owners would close
// the same number twice.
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
    // closedir() also closes the descriptor under the stream, so the listing runs on a duplicate
    // and the caller's stays open. The duplicate gets a number of 3 or more, clear of the standard
    // streams.
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 3);
    std::unique_ptr<DIR, DirectoryCloser> dir(copy >= 0 ? fdopendir(copy) : nullptr);
    if (!dir) {
        // fdopendir() takes the descriptor over only when it succeeds; after a failure the
        // duplicate still has to be closed here.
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

// Copies from the current read position of `from` into a new file called `name` in the open
// folder; `path` serves only the error messages. After a failure the partial file stays, and the
// callers in this file discard the staging folder that holds it.
fnd::Status copyFile(int from, int toFolder, const std::string& name, mode_t mode, const std::string& path) {
    // O_EXCL makes an existing name an error, be it a file or a link, so the data goes into a file
    // made by this call. Callers that replace a file unlink the old one first.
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
        // write() may take less than it was given. If 65536 bytes were read and 40000 written, the
        // next round writes the remaining 25536 from offset 40000.
        for (ssize_t written = 0; written < got;) {
            const ssize_t now = write(out.fd, buffer + written, static_cast<size_t>(got - written));
            if (now < 0) {
                return failed("could not write", path);
            }
            written += now;
        }
    }
    // The mode given to openat() is cut by the umask, so fchmod() sets the exact one. fsync()
    // reports write errors that surface late, before a caller renames the copy into place.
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
        // The mask keeps at most rwxr-xr-x: 04775 becomes 0755, and 0666 becomes 0644.
        const mode_t mode = info.st_mode & 0755;
        if (S_ISDIR(info.st_mode)) {
            // The new folder stays at 0700 while it is being filled. A source folder of mode 0555
            // would otherwise give its copy no write permission for an ordinary owner; the real
            // mode follows once the contents are in.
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
            // The examination does not follow links, so a symbolic link ends up here too, as do
            // sockets, pipes and devices.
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
        // An item that is already gone counts as removed, so a removal that stopped halfway can be
        // run again.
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
        // Children go first because AT_REMOVEDIR works on an empty folder only. The names were
        // collected before the first removal, so deleting does not disturb the listing. An error
        // stops the walk, with the earlier children already gone.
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

// The whole plist holds one integer, channelCount; the multichannel variant, for instance, writes
// 6.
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
    // The bundle may or may not bring a Resources folder, so EEXIST is fine here. If the name is
    // taken by a file or a link, the openat() below fails on it.
    if (mkdirat(bundle, "Resources", 0755) != 0 && errno != EEXIST) {
        return failed("could not create", resources);
    }
    Descriptor folder(openat(bundle, "Resources", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0) {
        return failed("could not open", resources);
    }
    const std::string file = path + "/" + PrivilegedOperations::kChannelsFile;
    // The copied file is unlinked, not overwritten, because the create below insists on a name
    // that is free.
    if (unlinkat(folder.fd, "Channels.plist", 0) != 0 && errno != ENOENT) {
        return failed("could not replace", file);
    }
    Descriptor out(openat(folder.fd, "Channels.plist", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0) {
        return failed("could not create", file);
    }
    const std::string text = channelsPlist(channels);
    // A short write counts as a failure here, since the file is small and a truncated plist would
    // be of no use.
    if (write(out.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fchmod(out.fd, 0644) != 0 ||
        fsync(out.fd) != 0) {
        return failed("could not write", file);
    }
    return {};
}

// ---- Updates.

constexpr size_t kInfoReadLimit = size_t{1} << 20;

// Accepts both letter cases; installUpdate() lowers the digest before comparing it. The cast to
// unsigned char is needed because isxdigit() is undefined for negative char values.
bool isHexDigits(std::string_view text, size_t count) {
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text;
}

// Build numbers compare part by part ("1.2.10" after "1.2.9"); a part that is not a number compares as text, and a
// missing part counts as 0.
int compareVersions(const std::string& a, const std::string& b) {
    auto parts = [](const std::string& text) {
        // Splits at every dot and keeps empty parts: "1.2.10" gives "1", "2" and "10", while "1."
        // gives "1" and an empty part, which then compares as text.
        std::vector<std::string> list;
        size_t at = 0;
        while (true) {
            const size_t dot = text.find('.', at);
            list.push_back(text.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
            if (dot == std::string::npos) {
                return list;
            }
            at = dot + 1;
        }
    };
    auto numeric = [](const std::string& part) {
        // At most nine digits, so that std::stoll cannot overflow or throw. Longer runs of digits
        // compare as text.
        return !part.empty() && part.size() < 10 &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto left = parts(a);
    const auto right = parts(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Padding makes "1.2" equal to "1.2.0". Leading zeros do not matter between numbers, so
        // "1.02" equals "1.2" as well.
        const std::string x = i < left.size() ? left[i] : "0";
        const std::string y = i < right.size() ? right[i] : "0";
        if (numeric(x) && numeric(y)) {
            const long long u = std::stoll(x);
            const long long v = std::stoll(y);
            if (u != v) {
                return u < v ? -1 : 1;
            }
        } else if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

struct BuildIdentity {
    std::string identifier;
    std::string version;
};

// The identifier and build number in a product tree's share/orvo3d/Info.plist (a regular file, never a link).
fnd::Expected<BuildIdentity> readIdentity(const std::string& tree) {
    const std::string path = tree + "/share/orvo3d/Info.plist";
    auto bytes = fnd::FileSystem::readPlacedFile(path, kInfoReadLimit);
    if (!bytes) {
        return refused(path + " cannot be read");
    }
    auto info = fnd::PropertyList::decode(*bytes);
    // A plist that does not decode leaves both pointers null, so the one test below covers a
    // broken file, a missing key, a value of another type and an empty string.
    const fnd::Value* identifier = info ? info->find(fnd::Bundle::kIdentifierKey) : nullptr;
    const fnd::Value* version = info ? info->find(fnd::Bundle::kVersionKey) : nullptr;
    if (!identifier || !identifier->isString() || !version || !version->isString() || identifier->asString()->empty() ||
        version->asString()->empty()) {
        return refused(path + " does not name the build's identifier and version");
    }
    return BuildIdentity{*identifier->asString(), *version->asString()};
}

// Creates `relative` below the prefix folder by folder (each new one 0755), reporting the ones it made, outermost
// first; every folder on the way must be a real folder of the prefix, never a link.
fnd::Status makeFoldersBelow(const std::string& prefix, const std::string& relative, std::vector<std::string>* made) {
    // For "share/applications" this looks at prefix/share first, then prefix/share/applications.
    // The prefix itself has to exist already, as it is neither examined nor made here.
    std::string path = prefix;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t slash = relative.find('/', at);
        if (slash == std::string::npos) {
            slash = relative.size();
        }
        path += "/" + relative.substr(at, slash - at);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT || mkdir(path.c_str(), 0755) != 0) {
                return failed("could not create", path);
            }
            // Recorded as soon as it exists, so that if a later part fails, the caller still knows
            // which folders to take away again.
            made->push_back(path);
        } else if (!S_ISDIR(info.st_mode)) {
            return refused(path + " is not a folder");
        }
        at = slash + 1;
    }
    return {};
}

} // namespace

// Gives 0 for an unknown name, which run() treats as a refusal before it opens the source.
int PrivilegedOperations::channelCountOfVariant(const std::string& variant) {
    if (variant == kMultichannelVariant) {
        return 6;
    }
    if (variant == kStereoVariant) {
        return 2;
    }
    return 0;
}

// Takes the key from the build and does not insist on a signature. installUpdate() then verifies a
// signature when one is given and the build has a key, and compares the SHA-256 in either case.
PrivilegedOperations::PrivilegedOperations(PrivilegedLocations locations)
    : PrivilegedOperations(std::move(locations), UpdatePolicy{buildSigningKey(), false}) {}

PrivilegedOperations::PrivilegedOperations(PrivilegedLocations locations, UpdatePolicy policy)
    : locations_(std::move(locations)), policy_(std::move(policy)) {}

// Gives an empty key when the build defines none, when the text is not valid hex, or when it
// decodes to another length than an Ed25519 public key has. installUpdate() reads an empty key as
// "no key in this build".
fnd::Data PrivilegedOperations::buildSigningKey() {
#ifdef ORVO_UPDATE_SIGNING_PUBLIC_KEY
    auto key = sec::Encoding::fromHex(ORVO_UPDATE_SIGNING_PUBLIC_KEY);
    if (key && key->size() == sec::Signature::kEd25519PublicKeyBytes) {
        return *key;
    }
#endif
    return {};
}

// With a trusted owner of 1000, files of user 1000 and of root pass and those of user 1001 do not;
// with 0, root alone passes.
bool PrivilegedOperations::trusts(uid_t owner) const {
    // What the system owns only the system can change, so it is as safe to read as the trusted owner's own.
    return owner == locations_.trustedOwner || owner == 0;
}

// Walks the tree depth first and stops at the first entry that breaks a rule: a trusted owner, no
// write permission for group or others, and nothing but files and folders. `path` is used for
// messages; the walk itself goes through descriptors.
fnd::Status PrivilegedOperations::checkedTree(int folder, const std::string& path) const {
    struct stat info {};
    if (fstat(folder, &info) != 0) {
        return failed("could not examine", path);
    }
    // 022 covers the write bits of group and others: 0644 & 022 is 0 and passes, 0664 & 022 is 020
    // and is refused.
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
        // Owner and mode of a subfolder are not tested here but at the start of the recursive
        // call, with fstat() on the very descriptor that is then listed.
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

// Returns an open descriptor of a bundle that passed every check, and the caller has to close it.
// Copying from this descriptor, not from the path, means the folder that was checked is the one
// that gets installed, even if the path is given to another folder in between.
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
    // The configured folder is resolved before the comparison, because `path` is known to be
    // canonical by now. The bundle must lie directly in that folder, under exactly the expected
    // name.
    if (sourceFolder.empty() || folder != sourceFolder || path.substr(slash + 1) != bundleName) {
        return refused("not the product's own " + bundleName + " in " + locations_.sourceFolder + ": " + path);
    }
    struct stat info {};
    // Write access to the folder would be enough to exchange the bundle in it, so the folder has
    // to meet the same rules as the contents.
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
    // Hands the descriptor over: with fd at -1 the destructor closes nothing. On each earlier
    // return it closes the bundle.
    const int open = bundle.fd;
    bundle.fd = -1;
    return open;
}

fnd::Status PrivilegedOperations::checkedTargetFolder(const std::string& folder) const {
    struct stat info {};
    // The order matters: lstat() fills `info`, and the tests after it run only if it succeeded.
    // The folder is not created here, so a missing one is refused.
    if (!isPlainAbsolute(folder) || canonical(folder) != folder || lstat(folder.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || !trusts(info.st_uid) || (info.st_mode & 022) != 0) {
        return refused("the target folder " + folder + " is missing or not safely the system's");
    }
    return {};
}

// Copies the bundle into a hidden folder beside the target, then swaps it in by renames, so a
// half-copied bundle is not seen under the real name. `source` stays the caller's and must come
// from openCheckedSource(). With `channels` at 0 the bundle's own channel file is left alone.
fnd::Status PrivilegedOperations::install(int source, const std::string& sourcePath, const std::string& bundleName,
                                          const std::string& folder, int channels) const {
    if (fnd::Status checked = checkedTargetFolder(folder); !checked) {
        return inStep("checking the target folder", checked.error());
    }
    std::string staging = folder + "/." + bundleName + ".new-XXXXXX";
    // mkdtemp() writes the chosen name over the X's in the string and makes the folder with mode
    // 0700. Lying in the target's folder, it is normally on the same file system, which rename()
    // requires.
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
        // Opens the bundle to other users only after its contents are complete.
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
        // mkdtemp() reserves a free name by making an empty folder, and rename() may put a folder
        // in the place of an empty one.
        previous = folder + "/." + bundleName + ".old-XXXXXX";
        if (!mkdtemp(previous.data()) || rename(target.c_str(), previous.c_str()) != 0) {
            // The cleanup calls below can change errno, so the cause is saved for the message.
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
        // The new bundle is in place by now, so the outcome of this cleanup does not change the
        // result.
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
        // Nothing to remove counts as success, so removing twice gives the same result as removing
        // once.
        return errno == ENOENT ? fnd::Status() : fnd::Status(failed("could not examine", target));
    }
    // A symbolic link is removed itself, never followed.
    if (fnd::Status removed = fnd::FileSystem::remove(target); !removed) {
        // Uses the code inside the returned error, since errno may have changed by the time that
        // call returned.
        return failed("could not remove", target, static_cast<int>(removed.error().code()));
    }
    return {};
}

// Reads the package lists until one names any of `paths`, or something below one of them, and
// returns that package's name. An empty result means no list did, which includes having no package
// database to look in.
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
        // A file called just ".list" is skipped too, since it would leave an empty package name,
        // which callers read as "no owner".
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
                // The slash test keeps neighbours apart: for /usr/lib/orvo3d the line
                // /usr/lib/orvo3d/a matches, but /usr/lib/orvo3d-extra does not.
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

// Runs in two phases: prefix, names, package ownership and parent folders are all checked first,
// and deleting starts only after that. An error while deleting stops the run without restoring
// what is gone, but a second run skips the missing items and goes on with the rest.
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
        // Names are joined to a folder and deleted recursively, so each must be a single path
        // part. An empty name would stand for the folder itself, and ".." for the one above it.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            return inStep("listing the product", refused("not a plain name: " + name));
        }
        paths.push_back(prefix + "/" + folder + "/" + name);
    }
    // Deleting files that dpkg lists would leave its records claiming files that no longer exist,
    // so the user is sent to the package manager.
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
            // A parent folder that is missing has nothing in it to remove. The item stays marked
            // as absent and the second loop passes over it.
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
        // Opened once more for the removal itself; from here removeAt() works relative to this
        // descriptor and not by path.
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

// Carries no step name in its errors, because installUpdate() adds one. The CMakeCache.txt test
// keeps an update from overwriting the output of a build.
fnd::Status PrivilegedOperations::checkedPrefix() const {
    const std::string& prefix = locations_.prefix;
    struct stat info {};
    if (!isPlainAbsolute(prefix) || canonical(prefix) != prefix || lstat(prefix.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || !trusts(info.st_uid) || (info.st_mode & 022) != 0) {
        return refused("the prefix " + prefix + " is missing, not canonical or not safely its owner's");
    }
    if (lstat((prefix + "/CMakeCache.txt").c_str(), &info) == 0) {
        return refused(prefix + " is a build tree; it is changed by building, not by installing");
    }
    return {};
}

// The items an update replaces, as pairs of a folder relative to the prefix and a name in it.
// installUpdate() uses the list for the package check and for the extractor's allowed prefixes,
// swapIn() for the renames. Polkit actions are not in it, so an update leaves them as they are,
// while removeProduct() takes them away.
std::vector<std::pair<std::string, std::string>> PrivilegedOperations::productItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& program : locations_.programs) {
        items.emplace_back("bin", program);
    }
    items.emplace_back("lib", "orvo3d");
    items.emplace_back("share", "orvo3d");
    for (const std::string& entry : locations_.desktopEntries) {
        items.emplace_back("share/applications", entry);
    }
    return items;
}

// Accepts a staged tree only if it names the same product as the installed one, contains the main
// program as a regular file and is not older. The first entry of `programs` counts as the main
// program, with "orvo3d" when the list is empty.
fnd::Status PrivilegedOperations::checkUpdateIdentity(const std::string& staged) const {
    auto incoming = readIdentity(staged);
    if (!incoming) {
        return refused("the archive is not a build of the product: " + incoming.error().localizedDescription());
    }
    struct stat info {};
    const std::string program = locations_.programs.empty() ? "orvo3d" : locations_.programs.front();
    if (lstat((staged + "/bin/" + program).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return refused("the archive is not a build of the product: it has no bin/" + program);
    }
    auto installed = readIdentity(locations_.prefix);
    if (!installed) {
        return refused("the installed product cannot be identified: " + installed.error().localizedDescription());
    }
    if (incoming->identifier != installed->identifier) {
        return refused("the archive holds " + incoming->identifier + ", not " + installed->identifier);
    }
    // An equal version passes, so the same build can be installed again over itself; a lower one,
    // such as 1.2.9 over 1.2.10, is refused.
    if (compareVersions(incoming->version, installed->version) < 0) {
        return refused("the archive's version " + incoming->version + " is lower than the installed " +
                       installed->version);
    }
    return {};
}

// Copies into the staged tree what must outlive the update. It has to run before swapIn(), which
// exchanges lib/orvo3d and share/orvo3d as whole folders, so whatever is missing from the staged
// ones would be gone afterwards. The installed tree is only read.
fnd::Status PrivilegedOperations::carryOver(const std::string& staged) const {
    const std::string& prefix = locations_.prefix;
    // The deployment's own files (its secrets and service addresses) are not the build's: the installed ones stay.
    const std::string share = staged + "/share/orvo3d";
    Descriptor to(open(share.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (to.fd < 0) {
        return failed("could not open", share);
    }
    for (const char* name : kDeploymentFiles) {
        const std::string installed = prefix + "/share/orvo3d/" + name;
        Descriptor from(open(installed.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (from.fd < 0 || fstat(from.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            // A deployment file that is not installed, or is no regular file, is passed over, and
            // the archive's own copy, if there is one, stays.
            continue;
        }
        // The archive's file has to go first, as copyFile() refuses a name that exists.
        if (unlinkat(to.fd, name, 0) != 0 && errno != ENOENT) {
            return failed("could not replace", share + "/" + name);
        }
        if (fnd::Status copied = copyFile(from.fd, to.fd, name, info.st_mode & 0755, share + "/" + name); !copied) {
            return copied;
        }
    }
    // The driver and plug-ins the user installed live in lib/orvo3d: a build that does not bring its own keeps them,
    // so that an update never takes the sound device away.
    std::vector<std::pair<std::string, std::string>> bundles;
    // Only bundles inside the prefix's own lib/orvo3d are affected by the swap. A driver or
    // plug-in folder elsewhere is not touched by it, so there is nothing to carry over.
    if (locations_.driverFolder == prefix + "/lib/orvo3d" && !locations_.driverBundleName.empty()) {
        bundles.emplace_back("lib/orvo3d", locations_.driverBundleName);
    }
    if (locations_.pluginFolder == prefix + "/lib/orvo3d/Components") {
        for (const std::string& name : locations_.pluginBundleNames) {
            bundles.emplace_back("lib/orvo3d/Components", name);
        }
    }
    for (const auto& [folder, name] : bundles) {
        const std::string installed = prefix + "/" + folder + "/" + name;
        const std::string target = staged + "/" + folder + "/" + name;
        struct stat info {};
        // Skips a bundle that is not installed as a real folder, and one that the new build brings
        // itself; in that case the build's version wins.
        if (lstat(installed.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || lstat(target.c_str(), &info) == 0) {
            continue;
        }
        // The list of new folders is not needed afterwards: they lie in the staging folder, which
        // installUpdate() removes as a whole on failure.
        std::vector<std::string> made;
        if (fnd::Status folders = makeFoldersBelow(staged, folder, &made); !folders) {
            return folders;
        }
        Descriptor source(open(installed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (source.fd < 0 || mkdir(target.c_str(), 0700) != 0) {
            return failed("could not keep", installed);
        }
        Descriptor copy(open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (copy.fd < 0) {
            return failed("could not open", target);
        }
        if (fnd::Status copied = copyTree(source.fd, copy.fd, installed); !copied) {
            return copied;
        }
        // Made as 0700 above and opened up only after the copy is complete, as in install().
        fchmod(copy.fd, 0755);
    }
    return {};
}

int PrivilegedOperations::renameChecked(const std::string& from, const std::string& to) const {
    // Counts the forward renames of an update from 0, as installUpdate() resets the counter. The
    // one whose number equals failRenameAt_ fails with EIO and leaves the disk alone. Rolling back
    // calls rename() directly, so it is neither counted nor made to fail.
    if (renames_++ == failRenameAt_) {
        errno = EIO;
        return -1;
    }
    return rename(from.c_str(), to.c_str());
}

// Exchanges the product's items one by one: the installed copy moves into `aside`, the staged one
// takes its place. Both folders must be on the prefix's file system for the renames to work. On an
// error the moves so far are undone and that error is returned.
fnd::Status PrivilegedOperations::swapIn(const std::string& staged, const std::string& aside) const {
    const std::string& prefix = locations_.prefix;
    struct Placed {
        std::string target;
        std::string incoming;
        std::string previous; // empty when there was no old copy
    };
    std::vector<Placed> placed;
    std::vector<std::string> madeFolders;
    // Puts back, newest first, what was moved, so that the tree is as it was before the update began.
    auto rollBack = [&](const fnd::Error& error) {
        for (auto item = placed.rbegin(); item != placed.rend(); ++item) {
            struct stat info {};
            // If the staged path is empty, the new item had reached its target and is moved back,
            // which frees the target for the old copy. If it is still there, the second rename had
            // failed and the target is already free.
            if (lstat(item->incoming.c_str(), &info) != 0) {
                rename(item->target.c_str(), item->incoming.c_str());
            }
            if (!item->previous.empty()) {
                rename(item->previous.c_str(), item->target.c_str());
            }
        }
        for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder) {
            // Newest first, so share/applications goes before share. rmdir() removes empty folders
            // only, so one that has gained other contents stays.
            rmdir(folder->c_str());
        }
        return fnd::Status(error);
    };
    const auto items = productItems();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [folder, name] = items[i];
        const std::string incoming = staged + "/" + folder + "/" + name;
        struct stat info {};
        // The build does not bring this item, so the installed one, if any, stays where it is.
        if (lstat(incoming.c_str(), &info) != 0) {
            continue;
        }
        const std::string parent = prefix + "/" + folder;
        if (fnd::Status made = makeFoldersBelow(prefix, folder, &madeFolders); !made) {
            return rollBack(made.error());
        }
        // Tested after the folder is sure to exist, and before anything in it is moved.
        if (lstat(parent.c_str(), &info) != 0 || canonical(parent) != parent || !trusts(info.st_uid) ||
            (info.st_mode & 022) != 0) {
            return rollBack(refused(parent + " is not canonical or others can change it"));
        }
        Placed item{parent + "/" + name, incoming, {}};
        if (lstat(item.target.c_str(), &info) == 0) {
            // Named by index because names repeat: lib/orvo3d and share/orvo3d would both be
            // "orvo3d". With two programs they become old/2 and old/3.
            item.previous = aside + "/" + std::to_string(i);
            if (renameChecked(item.target, item.previous) != 0) {
                // The error takes its errno before rollBack() runs. The item is not in `placed`
                // yet, which is right, because nothing of it has moved.
                return rollBack(failed("could not move aside", item.target));
            }
        }
        // Recorded before the second rename, so that if that one fails, rollBack() brings the old
        // copy back.
        placed.push_back(item);
        if (renameChecked(incoming, item.target) != 0) {
            return rollBack(failed("could not put in place", item.target));
        }
    }
    return {};
}

// Works from cheap checks to lasting changes: arguments, prefix, package ownership and archive
// first, then a private copy, its signature and digest, unpacking, identity, carry-over and at
// last the swap. Up to the swap the installed items are untouched, and a failure merely removes
// the staging folder.
fnd::Status PrivilegedOperations::installUpdate(const std::string& archive, const std::string& sha256,
                                                const std::string& signature) const {
    renames_ = 0;
    if (!isHexDigits(sha256, 64)) {
        return inStep("reading the arguments", refused("the SHA-256 is not 64 hexadecimal digits"));
    }
    fnd::Data signatureBytes;
    // An empty signature means none was given. Whether that is acceptable is decided further down,
    // by the policy.
    if (!signature.empty()) {
        auto decoded = sec::Encoding::fromBase64(signature);
        if (!decoded || decoded->size() != sec::Signature::kEd25519SignatureBytes) {
            return inStep("reading the arguments", refused("the signature is not 64 bytes in base64"));
        }
        signatureBytes = std::move(*decoded);
    }
    if (fnd::Status checked = checkedPrefix(); !checked) {
        return inStep("checking the prefix", checked.error());
    }
    const std::string& prefix = locations_.prefix;
    std::vector<std::string> paths;
    for (const auto& [folder, name] : productItems()) {
        paths.push_back(prefix + "/" + folder + "/" + name);
    }
    // Files that dpkg lists are left to the package manager; otherwise its records would no longer
    // match what is installed.
    if (const std::string package = owningPackage(paths); !package.empty()) {
        return inStep("checking the package database",
                      refused("the files of the product belong to the package \"" + package +
                              "\" of dpkg; update it with the package manager (apt upgrade " + package + ")"));
    }

    if (!isPlainAbsolute(archive)) {
        return inStep("opening the archive", refused("not an absolute, plain path: " + archive));
    }
    Descriptor given(open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // fstat() examines the file that was opened, not whatever the path names by then.
    if (given.fd < 0 || fstat(given.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return inStep("opening the archive", refused("not a readable regular file: " + archive));
    }
    if (static_cast<uint64_t>(info.st_size) > kUpdateMaxArchiveBytes) {
        return inStep("opening the archive", refused("larger than any download of a build: " + archive));
    }

    // Staged inside the prefix, so that every swap is a rename on one file system; the folder is this process's
    // alone (0700).
    std::string staging = prefix + "/.orvo3d-update-XXXXXX";
    if (!mkdtemp(staging.data())) {
        return inStep("copying the archive", failed("could not create a folder in", prefix));
    }
    // Three places in the staging folder: the private copy of the archive, the unpacked build and
    // the old items that swapIn() moves out of the way.
    const std::string copyPath = staging + "/download";
    const std::string staged = staging + "/new";
    const std::string aside = staging + "/old";
    // For every failure once the staging folder exists. The error is built before the call, so
    // removing the folder cannot change the errno in its message.
    auto abandon = [&](const std::string& step, const fnd::Error& error) {
        fnd::FileSystem::remove(staging);
        return inStep(step, error);
    };
    // Whoever handed the archive over may still write to it: everything below reads a copy only this process can
    // change, so that what was checked is what gets unpacked.
    {
        Descriptor folder(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.fd < 0) {
            return abandon("copying the archive", failed("could not open", staging));
        }
        if (fnd::Status copied = copyFile(given.fd, folder.fd, "download", 0600, copyPath); !copied) {
            return abandon("copying the archive", copied.error());
        }
    }
    Descriptor file(open(copyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) {
        return abandon("copying the archive", failed("could not open", copyPath));
    }
    // The signature first: the hash is only ever compared for content the publisher signed, so that the helper
    // cannot be asked whether a file the caller may not read has a given digest.
    if (policy_.requireSignature || (!signatureBytes.empty() && !policy_.signingKey.empty())) {
        if (policy_.signingKey.empty()) {
            return abandon("checking the signature", refused("this build carries no key to check updates with"));
        }
        if (signatureBytes.empty()) {
            return abandon("checking the signature", refused("the update is not signed"));
        }
        if (!sec::Signature::verifyEd25519(file.fd, signatureBytes, policy_.signingKey)) {
            return abandon("checking the signature", refused("the signature does not verify with the build's key"));
        }
    }
    auto digest = sec::Digest::sha256(file.fd);
    if (!digest) {
        return abandon("checking the archive", failed("could not read", copyPath));
    }
    // Lowered because the argument may be written in capitals. The comparison takes the same time
    // wherever the two differ.
    if (!sec::Encoding::constantTimeEquals(sec::Encoding::hex(*digest), lowercased(sha256))) {
        return abandon("checking the archive",
                       refused("its SHA-256 is not the one the update service gave; it was not unpacked"));
    }
    if (mkdir(aside.c_str(), 0700) != 0) {
        return abandon("unpacking the archive", failed("could not create", aside));
    }
    // Entries look like "lib/orvo3d" or "bin/" with a program's name, the same items that swapIn()
    // moves later.
    std::vector<std::string> allowed;
    for (const auto& [folder, name] : productItems()) {
        allowed.push_back(folder + "/" + name);
    }
    const ArchiveExtractor extractor({kUpdateMaxEntries, kUpdateMaxBytes},
                                     ArchiveExtractor::allowPrefixes(std::move(allowed)));
    if (fnd::Status unpacked = extractor.extract(file.fd, staged); !unpacked) {
        const fnd::Error& error = unpacked.error();
        // Translates the extractor's error into this domain: its kFailed stays a failure and all
        // else becomes a refusal. Under a foreign domain run() would report every one of them as
        // kFailed.
        return abandon("unpacking the archive", error.code() == ArchiveExtractor::kFailed
                                                    ? fnd::Error::make(kDomain, kFailed, error.localizedDescription())
                                                    : refused(error.localizedDescription()));
    }
    if (fnd::Status identified = checkUpdateIdentity(staged); !identified) {
        return abandon("checking the build", identified.error());
    }
    if (fnd::Status kept = carryOver(staged); !kept) {
        return abandon("keeping the deployment's files", kept.error());
    }
    // When this fails, swapIn() has already moved the old items out of the staging folder again.
    // That has to happen first, because abandon() deletes the folder with everything in it.
    if (fnd::Status swapped = swapIn(staged, aside); !swapped) {
        return abandon("putting the build in place", swapped.error());
    }
    // The old copies go only now that every new item is in place.
    fnd::FileSystem::remove(staging);
    return {};
}

// Returns the exit code of the helper and, if `message` is not null, a text for the user when
// something goes wrong; on success the message is left as it was. An operation matches only
// together with its number of arguments, so a known name with too many or too few gets the usage
// text.
int PrivilegedOperations::run(const std::vector<std::string>& arguments, std::string* message) const {
    const std::string operation = arguments.empty() ? std::string() : arguments[0];
    auto fail = [&](const fnd::Error& error) {
        if (message) {
            *message = operation + ": " + error.localizedDescription();
        }
        // Codes of other domains have their own meaning and could be mistaken for one of the exit
        // codes here, so they all become kFailed.
        return error.domain() == kDomain ? static_cast<int>(error.code()) : kFailed;
    };
    auto usage = [&] {
        if (message) {
            *message = "usage: install-driver <bundle> multichannel|stereo | remove-driver | "
                       "install-plugins <bundle>... | remove-plugins | remove-product | restart-audio-host | "
                       "install-update <archive> <sha256> [<signature>]";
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
        // Takes over the descriptor that openCheckedSource() released, and keeps it open until
        // install() has finished copying.
        const Descriptor bundle(*source);
        fnd::Status done =
            install(bundle.fd, arguments[1], locations_.driverBundleName, locations_.driverFolder, channels);
        return done ? kSucceeded : fail(done.error());
    }
    if (operation == kInstallUpdate && (count == 2 || count == 3)) {
        fnd::Status done = installUpdate(arguments[1], arguments[2], count == 3 ? arguments[3] : std::string());
        return done ? kSucceeded : fail(done.error());
    }
    if (operation == kRemoveDriver && count == 0) {
        fnd::Status done = remove(locations_.driverBundleName, locations_.driverFolder);
        // The step is added here because remove() does not name one, whereas install() and
        // removeProduct() label their own errors.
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
            // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole text is
            // the name. openCheckedSource() then refuses the path because it is not absolute.
            const std::string name = path.substr(path.rfind('/') + 1);
            const auto& names = locations_.pluginBundleNames;
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                return fail(inStep("checking the source", refused("not one of the product's plug-ins: " + path)));
            }
            auto source = openCheckedSource(path, name);
            if (!source) {
                return fail(inStep("checking the source", source.error()));
            }
            // Every bundle stays open from its check to its copy. Descriptor cannot be copied or
            // moved, hence the pointers in the vector. Entry i here belongs to entry i in
            // `sources`.
            bundles.push_back(std::make_unique<Descriptor>(*source));
            sources.emplace_back(path, name);
        }
        for (size_t i = 0; i < sources.size(); ++i) {
            const auto& [path, name] = sources[i];
            if (fnd::Status done = install(bundles[i]->fd, path, name, locations_.pluginFolder); !done) {
                // Stops at the first failure; plug-ins installed before it stay in place.
                return fail(done.error());
            }
        }
        return kSucceeded;
    }
    if (operation == kRemovePlugins && count == 0) {
        for (const std::string& name : locations_.pluginBundleNames) {
            // A plug-in that is not installed counts as removed, so a partly installed set is no
            // error.
            if (fnd::Status done = remove(name, locations_.pluginFolder); !done) {
                return fail(inStep("removing the plug-ins", done.error()));
            }
        }
        return kSucceeded;
    }
    if (operation == kRestartAudioHost && count == 0) {
        // This is the normal case for locations made by forPrefix(), which clears the command.
        if (locations_.restartAudioHost.empty()) {
            return fail(refused("no way to restart the audio host is configured"));
        }
        fnd::Process::Options options;
        options.arguments = locations_.restartAudioHost;
        options.timeout = 60;
        fnd::Expected<fnd::Process::Result> result = fnd::Process::run(options);
        // Two different failures: here the process could not be run to a result, below it ran but
        // did not succeed, and its error output goes into the message.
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
