#pragma once

#include "platform/ipc/PeerCredentials.h"

#include <string>
#include <vector>

namespace ipc {

// Which programs may be at the other end of a connection. The peer is always a process of this user; when the
// policy names programs, the executable the kernel resolved for the peer when it connected must be one of them.
class PeerPolicy {
public:
    // Any program of this user.
    PeerPolicy() = default;
    // Only these programs; each path is resolved now, so a link in the list names the program it points at.
    explicit PeerPolicy(std::vector<std::string> executables);

    // The product's programs of these file names in this program's own folder: the install's bin/, or the build
    // tree's, where the programs are built side by side.
    static PeerPolicy programsBeside(const std::vector<std::string>& fileNames);
    // Only this very program: for a second start of it.
    static PeerPolicy thisProgram();

    bool namesPrograms() const { return !executables_.empty(); }
    const std::vector<std::string>& executables() const { return executables_; }

    bool allows(const PeerCredentials& peer) const;
    // Why `peer` is refused, for the one log line a refusal gets; empty when it is allowed.
    std::string refusal(const PeerCredentials& peer) const;

private:
    std::vector<std::string> executables_;
};

} // namespace ipc
