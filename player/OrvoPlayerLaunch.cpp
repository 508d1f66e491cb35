/*
 * Reads the player's command line into an optional owner program and derives two peer policies
 * from it, one for callers and one for the receiver of reports.
 */
#include "player/OrvoPlayerLaunch.h"

#include "frameworks/helperlink/HelperLinkPolicy.h"

std::optional<OrvoPlayerLaunch> OrvoPlayerLaunch::parse(const std::vector<std::string>& arguments,
                                                        std::string* error) {
    OrvoPlayerLaunch launch;
    for (size_t i = 1; i < arguments.size(); ++i) {
        // The bound is tested before arguments[i + 1] is read, and emptiness before front(); a
        // repeated option overwrites the earlier path.
        if (arguments[i] == kOwnerProgramOption && i + 1 < arguments.size() && !arguments[i + 1].empty() &&
            arguments[i + 1].front() == '/') {
            launch.ownerProgram_ = arguments[++i];
            continue;
        }
        if (error) {
            *error = "unexpected argument \"" + arguments[i] + "\" (takes only " + kOwnerProgramOption +
                     " <absolute path>)";
        }
        return std::nullopt;
    }
    return launch;
}

ipc::PeerPolicy OrvoPlayerLaunch::requestPolicy() const {
    std::vector<std::string> programs = HelperLinkPolicy::installPrograms().executables();
    // Added to the install's programs here, whereas in ownerPolicy() it takes the default's place.
    if (ownerProgram_) {
        programs.push_back(*ownerProgram_);
    }
    return ipc::PeerPolicy(std::move(programs));
}

ipc::PeerPolicy OrvoPlayerLaunch::ownerPolicy() const {
    return ownerProgram_ ? ipc::PeerPolicy({*ownerProgram_}) : HelperLinkPolicy::ownerProgram();
}
