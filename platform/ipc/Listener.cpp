#include "platform/ipc/Listener.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/security/Digest.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ipc {

namespace {

constexpr const char* kLogComponent = "ipc";
// Digest names start with a dot, which no registered name may, so they never meet a real name.
constexpr const char* kDigestPrefix = ".d-";
constexpr const char* kLockPrefix = "/.lock-";
constexpr int kBacklog = 16;

fnd::Error makeError(int64_t code, std::string description) {
    return fnd::Error::make(Listener::kErrorDomain, code, std::move(description));
}

fnd::Error systemError(int64_t code, const std::string& what, int error) {
    return makeError(code, what + ": " + std::strerror(error));
}

bool fitsSocketAddress(const std::string& path) {
    return path.size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A name no registered name can take (it starts with a dot) and no other registration in this or another process
// uses at the same moment.
std::string stagingPath(const std::string& folder) {
    static std::atomic<uint64_t> counter{0};
    return folder + "/.new-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// True when something accepts connections on the socket at `path`.
bool answers(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address = addressOf(path);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

} // namespace

fnd::Expected<std::string> Listener::socketPath(const std::string& folder, const std::string& name) {
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return makeError(kInvalidNameError, "The name \"" + name + "\" cannot be registered.");
    }
    std::string path = folder + "/" + name;
    if (fitsSocketAddress(path)) {
        return path;
    }
    path = folder + "/" + kDigestPrefix + sec::Digest::sha256Hex(fnd::Data(name.begin(), name.end()));
    if (!fitsSocketAddress(path)) {
        return makeError(kUnsafeFolderError, "The folder \"" + folder + "\" is too long to hold sockets.");
    }
    return path;
}

fnd::Status Listener::checkFolder(const std::string& folder) {
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        return systemError(kUnsafeFolderError, "The folder \"" + folder + "\" cannot be examined", errno);
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077) != 0) {
        return makeError(kUnsafeFolderError, "The folder \"" + folder + "\" is not a private directory of this user.");
    }
    return fnd::Status::success();
}

fnd::Expected<std::string> Listener::productFolder() {
    fnd::Expected<std::string> runtime = fnd::Paths::runtime();
    if (!runtime) {
        return runtime.error();
    }
    return *runtime + "/orvo3d";
}

fnd::Expected<std::unique_ptr<Listener>> Listener::listen(const std::string& folder, const std::string& name,
                                                          PeerPolicy policy) {
    fnd::Expected<std::string> path = socketPath(folder, name);
    if (!path) {
        return path.error();
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return systemError(kUnsafeFolderError, "The folder \"" + folder + "\" cannot be made", errno);
    }
    if (fnd::Status folderStatus = checkFolder(folder); !folderStatus) {
        return folderStatus.error();
    }

    // The lock serialises registrations of one name and stays held while we own it, so a live owner is found
    // without racing on the socket file itself.
    const std::string lockPath = folder + kLockPrefix + path->substr(folder.size() + 1);
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        return systemError(kSocketError, "The lock for \"" + name + "\" cannot be opened", errno);
    }
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(lockFd);
        if (error == EWOULDBLOCK) {
            return makeError(kNameInUseError, "The name \"" + name + "\" is already registered by a running program.");
        }
        return systemError(kSocketError, "The lock for \"" + name + "\" cannot be taken", error);
    }
    auto failWith = [lockFd](fnd::Error error) {
        close(lockFd);
        return error;
    };

    struct stat existing {};
    if (lstat(path->c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            return failWith(makeError(kNameInUseError, "\"" + *path + "\" is in the way and is not a socket."));
        }
        // A program that registers without our lock could still own it; only a socket nobody answers on is stale.
        if (answers(*path)) {
            return failWith(
                makeError(kNameInUseError, "The name \"" + name + "\" is already registered by a running program."));
        }
        if (unlink(path->c_str()) != 0 && errno != ENOENT) {
            return failWith(systemError(kSocketError, "The stale socket \"" + *path + "\" cannot be removed", errno));
        }
    }

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return failWith(systemError(kSocketError, "A socket cannot be made", errno));
    }
    // Bound under a private name and moved into place once listening: between bind and listen a connection is
    // refused, and a client looking the name up then would take the owner for gone.
    std::string staging = stagingPath(folder);
    if (!fitsSocketAddress(staging)) {
        staging = *path;
    } else {
        unlink(staging.c_str()); // left by a process of this id that died while registering
    }
    sockaddr_un address = addressOf(staging);
    struct stat bound {};
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(staging.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0 ||
        (staging != *path && rename(staging.c_str(), path->c_str()) != 0) || lstat(path->c_str(), &bound) != 0) {
        const int error = errno;
        close(fd);
        if (staging != *path) {
            unlink(staging.c_str());
        }
        return failWith(systemError(kSocketError, "The name \"" + name + "\" cannot be registered", error));
    }
    return std::unique_ptr<Listener>(
        new Listener(name, *path, std::move(policy), fd, lockFd, bound.st_dev, bound.st_ino));
}

Listener::Listener(std::string name, std::string path, PeerPolicy policy, int fd, int lockFd, dev_t device, ino_t inode)
    : name_(std::move(name)), path_(std::move(path)), policy_(std::move(policy)), fd_(fd), lockFd_(lockFd),
      device_(device), inode_(inode) {}

Listener::~Listener() {
    struct stat current {};
    if (lstat(path_.c_str(), &current) == 0 && current.st_dev == device_ && current.st_ino == inode_) {
        unlink(path_.c_str());
    }
    close(fd_);
    // The lock file stays: removing it would let a waiter and a newcomer each lock a different file.
    close(lockFd_);
}

fnd::Expected<std::optional<AcceptedSocket>> Listener::accept() {
    int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
            return std::optional<AcceptedSocket>();
        }
        return systemError(kSocketError, "A connection to \"" + name_ + "\" cannot be accepted", errno);
    }
    fnd::Expected<PeerCredentials> peer = PeerCredentials::read(fd);
    if (!peer) {
        close(fd);
        return peer.error();
    }
    if (std::string refusal = policy_.refusal(*peer); !refusal.empty()) {
        close(fd);
        const std::string message = "Refused a connection to \"" + name_ + "\" from " + refusal + ".";
        fnd::Log::error(kLogComponent, message);
        return makeError(kPeerRefusedError, message);
    }
    return std::optional<AcceptedSocket>(AcceptedSocket(fd, std::move(peer).value()));
}

} // namespace ipc
