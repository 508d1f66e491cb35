#pragma once

#include "platform/ipc/PeerPolicy.h"

#include <optional>
#include <string>
#include <vector>

// How the player program was started: the owner program its launcher names ("--owner-program <path>"), else the
// main program beside it. The owner alone receives reports; the install's programs and that owner may call.
class OrvoPlayerLaunch {
public:
    static constexpr const char* kOwnerProgramOption = "--owner-program";

    // Nullopt, with the reason in `error`, for arguments the program does not take.
    static std::optional<OrvoPlayerLaunch> parse(const std::vector<std::string>& arguments, std::string* error);

    const std::optional<std::string>& ownerProgram() const { return ownerProgram_; }
    ipc::PeerPolicy requestPolicy() const;
    ipc::PeerPolicy ownerPolicy() const;

private:
    std::optional<std::string> ownerProgram_;
};
