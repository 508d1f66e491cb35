#pragma once

#include "platform/ipc/PeerPolicy.h"

#include <string>
#include <string_view>

// Who may speak on the helper links: only the install's three programs (the main program and its two helpers, side
// by side in one bin/ folder), each a process of this user. Any other local process could otherwise end the helper,
// hide the virtual device, move the default output or make the player load any address.
class HelperLinkPolicy {
public:
    // How long any request on a helper link may take; a peer that does not answer in time counts as dead.
    static constexpr double kRequestTimeout = 2.0;

    // The main program, the helper and the player beside this program.
    static ipc::PeerPolicy installPrograms();
    // The main program beside this program alone: the peer whose end counts as the owner's end.
    static ipc::PeerPolicy ownerProgram();
    // The path of one of the install's programs beside this program, with links resolved.
    static std::string programPath(std::string_view fileName);
    // Whether `executable` (a resolved path, as the kernel reports a peer's) is the main program beside this one.
    static bool isOwnerProgram(const std::string& executable);
};
