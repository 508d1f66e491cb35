/*
 * Builds peer policies and paths from the folder of the running executable, so the programs
 * recognise each other wherever the install is placed.
 */
#include "frameworks/helperlink/HelperLinkPolicy.h"

#include "frameworks/helperlink/HelperLinkNames.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"

#include <climits>
#include <cstdlib>

ipc::PeerPolicy HelperLinkPolicy::installPrograms() {
    return ipc::PeerPolicy::programsBeside(
        {HelperLinkNames::kOwnerProgram, HelperLinkNames::kHelperProgram, HelperLinkNames::kPlayerProgram});
}

ipc::PeerPolicy HelperLinkPolicy::ownerProgram() {
    return ipc::PeerPolicy::programsBeside({HelperLinkNames::kOwnerProgram});
}

std::string HelperLinkPolicy::programPath(std::string_view fileName) {
    const std::string path =
        fnd::Paths::deletingLastComponent(fnd::Process::executablePath()) + "/" + std::string(fileName);
    char buffer[PATH_MAX];
    // realpath fails when the file does not exist; the joined path is then returned unresolved, so
    // callers get a non-empty string either way.
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// The comparison is exact text, so an unresolved link to the main program does not match.
bool HelperLinkPolicy::isOwnerProgram(const std::string& executable) {
    return !executable.empty() && executable == programPath(HelperLinkNames::kOwnerProgram);
}
