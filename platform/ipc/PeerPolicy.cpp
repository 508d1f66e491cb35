/*
 * Decides whether a peer may stay connected, by its user id and, when programs are named, by its
 * executable path. The constructor turns the names into real paths, and refusal makes the whole
 * decision against that list.
 */
#include "platform/ipc/PeerPolicy.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace ipc {

namespace {

// A path that cannot be resolved is kept as given rather than dropped, since an empty list would
// mean any program of this user.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

} // namespace

PeerPolicy::PeerPolicy(std::vector<std::string> executables) {
    for (const std::string& executable : executables) {
        executables_.push_back(resolved(executable));
    }
}

PeerPolicy PeerPolicy::programsBeside(const std::vector<std::string>& fileNames) {
    const std::string folder = fnd::Paths::deletingLastComponent(fnd::Process::executablePath());
    std::vector<std::string> executables;
    for (const std::string& fileName : fileNames) {
        executables.push_back(folder + "/" + fileName);
    }
    return PeerPolicy(std::move(executables));
}

PeerPolicy PeerPolicy::thisProgram() {
    return PeerPolicy({fnd::Process::executablePath()});
}

bool PeerPolicy::allows(const PeerCredentials& peer) const {
    return refusal(peer).empty();
}

// allows takes an empty text as consent, so each ground for refusal has to return some words. The
// user check comes first and holds even when no programs are named.
std::string PeerPolicy::refusal(const PeerCredentials& peer) const {
    if (peer.uid != getuid()) {
        return "process " + std::to_string(peer.pid) + " of user " + std::to_string(peer.uid);
    }
    // An executable we could not resolve is never one of the programs named.
    if (namesPrograms() && (peer.executable.empty() || std::find(executables_.begin(), executables_.end(),
                                                                 peer.executable) == executables_.end())) {
        return "process " + std::to_string(peer.pid) + " running \"" +
               (peer.executable.empty() ? std::string("an unknown program") : peer.executable) + "\"";
    }
    return {};
}

} // namespace ipc
