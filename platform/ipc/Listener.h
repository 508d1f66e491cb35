#pragma once

#include "platform/foundation/Expected.h"
#include "platform/ipc/AcceptedSocket.h"
#include "platform/ipc/PeerPolicy.h"

#include <memory>
#include <optional>
#include <string>

namespace ipc {

// A name registered on this host for the user: a listening socket in a private folder of the user's runtime
// folder. The name belongs to this listener until it is destroyed; a per-name lock held for that whole time keeps
// a second process from taking it, and a socket left behind by a process that died is replaced.
//
// Only peers of the same user are accepted, and of those only the programs the policy names: any other local
// process could otherwise reach the programs' requests.
class Listener {
public:
    static constexpr const char* kErrorDomain = "ipc.Listener";
    enum ErrorCode : int64_t {
        kInvalidNameError = 1,
        kUnsafeFolderError = 2,
        kNameInUseError = 3,
        kSocketError = 4,
        kPeerRefusedError = 5,
    };

    // Registers `name` in `folder`, creating the folder (0700) when it is missing; its parent must exist. An
    // existing folder must be a real directory of ours that nobody else may enter.
    static fnd::Expected<std::unique_ptr<Listener>> listen(const std::string& folder, const std::string& name,
                                                           PeerPolicy policy = {});

    // The product's folder of names: "orvo3d" in the user's runtime folder.
    static fnd::Expected<std::string> productFolder();

    // Where `name` lives in `folder`: the name itself, or a fixed-length digest of it when the path would not fit
    // a socket address. Fails for names that could escape the folder or hide among its private files.
    static fnd::Expected<std::string> socketPath(const std::string& folder, const std::string& name);
    // The folder is private to the user: a directory (not a link) owned by us with no access for anyone else.
    static fnd::Status checkFolder(const std::string& folder);

    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    // Readable when a connection waits; for the run loop's descriptor source.
    int fd() const { return fd_; }

    // Accepts one waiting connection without blocking: nullopt when none waits. A peer the policy refuses is closed
    // before anything is read from it, logged once, and answered as an error; the listener stays usable.
    fnd::Expected<std::optional<AcceptedSocket>> accept();

private:
    Listener(std::string name, std::string path, PeerPolicy policy, int fd, int lockFd, dev_t device, ino_t inode);

    std::string name_;
    std::string path_;
    PeerPolicy policy_;
    int fd_;
    int lockFd_;
    // The socket file we bound, so destruction never removes a socket someone else put there since.
    dev_t device_;
    ino_t inode_;
};

} // namespace ipc
